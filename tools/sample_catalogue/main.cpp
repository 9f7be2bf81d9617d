// Writes the sample catalogue into a folder: fichas.mdb, the card pictures in Fichas and the
// presentation, guide cover, guide and linked documents in Documentos. With --synthetic N it
// writes only a fichas.mdb of N generated cards, for benchmarks, every title distinct unless
// --repeated-titles is given. With --jet fichas.mdb is a Jet 4 (Access) file instead of SQLite.
#include "CardData.h"
#include "CatalogueWriter.h"
#include "Documents.h"
#include "Pictures.h"
#include "Synthetic.h"
#include "jetwriter/FromSqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

// Exit code 2 marks bad arguments, which keeps it apart from 1, the code main returns when writing
// throws.
int usage()
{
    std::fprintf(stderr,
                 "usage: sample_catalogue --out DIR [--synthetic COUNT "
                 "[--repeated-titles]] [--jet]\n");
    return 2;
}

qint64 folderSize(const QString &path)
{
    qint64 total = 0;
    // Sums only the regular files directly in the folder and skips subfolders.
    for (const QFileInfo &info : QDir(path).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

void writeSample(const QString &out)
{
    const QDir dir(out);
    // Both subfolders must exist before pictures and documents are saved into them.
    dir.mkpath(QStringLiteral("Fichas"));
    dir.mkpath(QStringLiteral("Documentos"));
    const QList<SampleCard> cards = sampleCards();

    CatalogueWriter writer(dir.filePath(QStringLiteral("fichas.mdb")));
    for (const SampleCard &card : cards) {
        writer.add(card);
        // Only cards with an image name get a picture, saved under Fichas with that name.
        if (card.imagen)
            saveIndexed(drawCardPicture(card),
                        dir.filePath(QStringLiteral("Fichas/") + *card.imagen), "PNG");
    }
    writer.commit();

    saveIndexed(drawPresentation(), dir.filePath(QStringLiteral("Documentos/Presentación.bmp")),
                "BMP");
    saveIndexed(drawGuideCover(), dir.filePath(QStringLiteral("Documentos/Orlaneva.bmp")), "BMP");
    // The guide is built from the in-memory card list, not read back from fichas.mdb.
    writeGuide(dir.filePath(QStringLiteral("Documentos/Orlaneva.pdf")), cards);
    for (const LinkedDocument &document : linkedDocuments())
        writeLinkedDocument(dir.filePath(QStringLiteral("Documentos/") + document.fileName),
                            document);
    std::printf("sample catalogue: %lld cards, pictures %.1f MB, documents %.1f MB in %s\n",
                qint64(cards.size()),
                double(folderSize(dir.filePath(QStringLiteral("Fichas")))) / 1e6,
                double(folderSize(dir.filePath(QStringLiteral("Documentos")))) / 1e6,
                qPrintable(QDir::toNativeSeparators(dir.absolutePath())));
}

// The same cards as a Jet 4 file in place of the SQLite one.
void convertToJet(const QString &path)
{
    // Writes the Jet copy beside the original, then removes the SQLite file so the rename can take
    // its name, since QFile::rename fails when the target already exists.
    const QString jet = path + QStringLiteral(".jet");
    jetwriter::copyFromSqlite(path, jet);
    QFile::remove(path);
    // A failed rename throws, and main reports the error and returns 1.
    if (!QFile::rename(jet, path))
        throw std::runtime_error("cannot move the Jet catalogue into place");
}

} // namespace

int main(int argc, char **argv)
{
    QString out;
    int synthetic = 0;
    bool jet = false;
    SyntheticTitles titles = SyntheticTitles::Distinct;
    for (int i = 1; i < argc; ++i) {
        // --out and --synthetic take the next argument only when one follows. Otherwise the flag
        // matches no branch and ends in usage.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--synthetic") == 0 && i + 1 < argc)
            synthetic = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (std::strcmp(argv[i], "--jet") == 0)
            jet = true;
        else if (std::strcmp(argv[i], "--repeated-titles") == 0)
            titles = SyntheticTitles::Repeated;
        else
            return usage();
    }
    // --repeated-titles only applies to a positive --synthetic count, so it is rejected on its
    // own. A negative count is rejected too.
    if (out.isEmpty() || synthetic < 0 || (titles == SyntheticTitles::Repeated && synthetic == 0))
        return usage();

    try {
        if (synthetic > 0) {
            // The synthetic path draws nothing, so a core application is enough.
            QCoreApplication app(argc, argv);
            QDir().mkpath(out);
            QElapsedTimer timer;
            // The timing covers the write and, with --jet, the conversion as well.
            timer.start();
            writeSynthetic(QDir(out).filePath(QStringLiteral("fichas.mdb")), synthetic, titles);
            if (jet)
                convertToJet(QDir(out).filePath(QStringLiteral("fichas.mdb")));
            std::printf("synthetic catalogue: %d cards, %s titles, in %.1f s\n", synthetic,
                        titles == SyntheticTitles::Distinct ? "distinct" : "repeated",
                        double(timer.elapsed()) / 1e3);
            return 0;
        }
        // Drawing text needs a GUI application, but never a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Created only after the platform variable is settled, because the platform is chosen when
        // the application is constructed. A value the user already set is kept.
        QGuiApplication app(argc, argv);
        writeSample(out);
        if (jet)
            convertToJet(QDir(out).filePath(QStringLiteral("fichas.mdb")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sample_catalogue: %s\n", e.what());
        return 1;
    }
    return 0;
}
