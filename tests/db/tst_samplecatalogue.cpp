/*
 * Runs the sample catalogue generator once in initTestCase into a temporary folder, opens the
 * fichas.mdb it writes, and checks that file and the folders written beside it. One
 * db::Connection, opened there, serves every query, and query sets a client cursor location before
 * each Execute. The slots check the file format, column positions and the spread of card values,
 * the pictures under Fichas and the documents under Documentos. They also run the generator again
 * with --synthetic into subfolders of the same temporary folder, each read through a connection of
 * its own.
 */
#include "CatalogueFixture.h"
#include "common/Paths.h"
#include "db/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// What the program relies on in the catalogue the build writes beside it, checked on a fresh
// run of the generator.
class TestSampleCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileIsPlainSqlite();
    void columnsByPosition();
    void everyDescriptorAndLevelIsFound_data();
    void everyDescriptorAndLevelIsFound();
    void cardsCoverTheEdgeCases();
    void picturesScrollInTheViewer();
    void linkedDocumentsExist();
    void guideAndPresentation();
    void syntheticCatalogue();
    void syntheticTitles();

private:
    std::unique_ptr<db::Recordset> query(const QString &sql);
    // The generator's output folder, which is the temporary folder's path itself; initTestCase
    // sets it before any other slot runs.
    QString m_folder;
    // Removed with all its contents when the test object is destroyed, synthetic subfolders
    // included.
    QTemporaryDir m_dir;
    // Opened once in initTestCase and shared by every slot through query.
    db::Connection m_connection;
};

namespace {

// Ends in a space and holds the four columns the searches read, so callers append a where or order
// by clause directly.
const QString kSelect
    = u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha "_qs;

// True only when the generator finishes within 120 seconds, exits normally and returns 0; its
// error output is forwarded to the test's own.
bool runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(SAMPLE_CATALOGUE_TOOL), arguments);
    return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit
        && tool.exitCode() == 0;
}

} // namespace

void TestSampleCatalogue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path();
    QVERIFY(runTool({u"--out"_qs, m_folder}));
    m_connection.ConnectionString = fixture::connectionText(m_folder + u"\\fichas.mdb"_qs);
    m_connection.Open();
}

std::unique_ptr<db::Recordset> TestSampleCatalogue::query(const QString &sql)
{
    m_connection.CursorLocation = db::adUseClient;
    return m_connection.Execute(sql);
}

void TestSampleCatalogue::fileIsPlainSqlite()
{
    QFile file(m_folder + u"/fichas.mdb"_qs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(100);
    // A SQLite file starts with this 16-byte header string, its trailing NUL included, hence the
    // explicit length.
    QVERIFY(head.startsWith(QByteArray("SQLite format 3\0", 16)));
    // Write and read versions 1: a rollback journal, never WAL, so reading needs no side files.
    QCOMPARE(int(head.at(18)), 1);
    QCOMPARE(int(head.at(19)), 1);
    // QDir::Files lists files only, so the Fichas and Documentos folders are not counted, but a
    // journal or any other file left beside the catalogue would be.
    const QStringList entries = QDir(m_folder).entryList(QDir::Files);
    QCOMPARE(entries, QStringList{u"fichas.mdb"_qs});
}

void TestSampleCatalogue::columnsByPosition()
{
    std::unique_ptr<db::Recordset> rs = query(u" Select * FROM Ficha where id=1"_qs);
    QCOMPARE(rs->RecordCount(), qint64(1));
    // At least twelve fields, since positions 0 to 11 are read here and in cardsCoverTheEdgeCases.
    QVERIFY(rs->FieldCount() >= 12);
    QCOMPARE(rs->Fields(0).Name(), u"Id"_qs);
    QVERIFY(rs->Fields(0).Value().isInteger());
    QCOMPARE(rs->Fields(1).Name(), u"TITULO"_qs);
    QCOMPARE(rs->Fields(3).Name(), u"ENLACE"_qs);
    QCOMPARE(rs->Fields(11).Name(), u"IMAGEN"_qs);
    QStringList names;
    for (int i = 0; i < rs->FieldCount(); ++i)
        names << rs->Fields(i).Name();
    // Each searched column may sit anywhere after Id except positions 1, 3 and 11, which TITULO,
    // ENLACE and IMAGEN hold.
    for (const QString &column : {u"NIVEL_EDUCATIVO"_qs, u"DESCRIPTORES"_qs}) {
        const qsizetype at = names.indexOf(column);
        QVERIFY2(at > 0 && at != 1 && at != 3 && at != 11, qPrintable(column));
    }
}

void TestSampleCatalogue::everyDescriptorAndLevelIsFound_data()
{
    QTest::addColumn<QString>("sql");
    // One row for each descriptor, a LIKE with the text between % signs, so a card listing several
    // descriptors is found by each of them.
    for (const char *d :
         {"Ciencias naturales y sociales", "Educación artística y musical",
          "Educación y ciudadanía/ética", "Lengua y literatura", "Medidas acogida inmigrantes",
          "Relación Familia-Escuela", "Revisión investigaciones"})
        QTest::newRow(d) << kSelect + u"where DESCRIPTORES LIKE '%"_qs + QString::fromUtf8(d)
                + u"%' order by Titulo asc"_qs;
    // The same for each educational level, with each name taken exactly as written, its trailing
    // full stop included.
    for (const char *n : {"Formación profesorado.", "Infantil", "Primaria", "Secundaria"})
        QTest::newRow(n) << kSelect + u"where NIVEL_EDUCATIVO LIKE '%"_qs + QString::fromUtf8(n)
                + u"%'  order by Titulo asc"_qs;
}

void TestSampleCatalogue::everyDescriptorAndLevelIsFound()
{
    QFETCH(QString, sql);
    // Each term must find at least three cards.
    QVERIFY(query(sql)->RecordCount() >= 3);
}

void TestSampleCatalogue::cardsCoverTheEdgeCases()
{
    std::unique_ptr<db::Recordset> rs = query(u"SELECT * FROM Ficha"_qs);
    QVERIFY(rs->RecordCount() >= 50);
    int apostrophes = 0, enye = 0, severalLevels = 0, severalDescriptors = 0, nulls = 0,
        webLinks = 0, documentLinks = 0;
    // Fields are read by position; a comma in field 4 or 5 counts a card as having several levels
    // or several descriptors.
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString title = rs->Fields(1).Value().toString();
        apostrophes += title.contains(u'\'') ? 1 : 0;
        enye += title.contains(u"ñ"_qs, Qt::CaseInsensitive) ? 1 : 0;
        severalLevels += rs->Fields(4).Value().toString().contains(u',') ? 1 : 0;
        severalDescriptors += rs->Fields(5).Value().toString().contains(u',') ? 1 : 0;
        // Nulls are counted over the first twelve columns of every card, so any three nulls
        // anywhere pass.
        for (int i = 0; i < 12; ++i)
            nulls += rs->Fields(i).Value().isNull() ? 1 : 0;
        const QString link = rs->Fields(3).Value().toString();
        webLinks += link.startsWith(u"https://"_qs) ? 1 : 0;
        // Document links are relative, starting with Documentos and a backslash;
        // linkedDocumentsExist opens each of them.
        documentLinks += link.startsWith(u"Documentos\\"_qs) ? 1 : 0;
    }
    QVERIFY(apostrophes >= 1);
    QVERIFY(enye >= 1);
    QVERIFY(severalLevels >= 3);
    QVERIFY(severalDescriptors >= 3);
    QVERIFY(nulls >= 3);
    QVERIFY(webLinks >= 10);
    QVERIFY(documentLinks >= 3);
}

void TestSampleCatalogue::picturesScrollInTheViewer()
{
    std::unique_ptr<db::Recordset> rs = query(u"SELECT Id, IMAGEN FROM Ficha"_qs);
    int pictures = 0, without = 0;
    for (; !rs->isEOF(); rs->MoveNext()) {
        const db::Value &name = rs->Fields(1).Value();
        // A null or empty IMAGEN counts as a card without a picture, and no file is opened for it.
        if (name.isNull() || name.toString().isEmpty()) {
            ++without;
            continue;
        }
        const QString path = orlaneva::nativePath(m_folder + u"\\Fichas\\"_qs + name.toString());
        // QImageReader::size reads only the header; a missing or unreadable file gives an invalid
        // size of -1 by -1, which fails the check and prints the path.
        const QSize size = QImageReader(path).size();
        QVERIFY2(size.width() > 1010 && size.height() > 650, qPrintable(path));
        ++pictures;
    }
    QVERIFY(pictures >= 50);
    QVERIFY(without >= 1);
    // Sums the files directly inside the two folders, not their subfolders, and prints the total
    // when it is too large.
    qint64 total = 0;
    for (const QString &folder : {u"/Fichas"_qs, u"/Documentos"_qs})
        for (const QFileInfo &info : QDir(m_folder + folder).entryInfoList(QDir::Files))
            total += info.size();
    QVERIFY2(total < 15'000'000, qPrintable(QString::number(total)));
}

void TestSampleCatalogue::linkedDocumentsExist()
{
    std::unique_ptr<db::Recordset> rs
        = query(u"SELECT ENLACE FROM Ficha WHERE ENLACE LIKE 'Documentos%'"_qs);
    QVERIFY(rs->RecordCount() > 0);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString path
            = orlaneva::nativePath(m_folder + u"\\"_qs + rs->Fields(0).Value().toString());
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // Each linked file must begin with the PDF signature.
        QVERIFY(file.read(5) == "%PDF-");
    }
}

void TestSampleCatalogue::guideAndPresentation()
{
    const QString documents = m_folder + u"\\Documentos\\"_qs;
    const QSize presentation
        = QImageReader(orlaneva::nativePath(documents + u"Presentación.bmp"_qs)).size();
    // Read whole in the main window's viewer (15160 x 7000 twips, 15 twips a pixel as drawn at
    // any scale): a bar shows only for a picture at least as large as the viewer.
    QVERIFY(presentation.width() * 15 < 15160 && presentation.height() * 15 < 7000);
    const QSize cover = QImageReader(orlaneva::nativePath(documents + u"Orlaneva.bmp"_qs)).size();
    QVERIFY(cover.width() > 1010 && cover.height() > 700);

    QFile guide(orlaneva::nativePath(documents + u"Orlaneva.pdf"_qs));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QByteArray pdf = guide.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    // Latin-1 decoding keeps each byte as one character, so the whole binary PDF can be searched;
    // only the first /Count found is read.
    const QRegularExpressionMatch pages
        = QRegularExpression(u"/Count (\\d+)"_qs).match(QString::fromLatin1(pdf));
    QVERIFY(pages.hasMatch());
    QVERIFY(pages.captured(1).toInt() >= 3);
}

void TestSampleCatalogue::syntheticCatalogue()
{
    const QString folder = m_dir.filePath(u"synthetic"_qs);
    QVERIFY(runTool({u"--synthetic"_qs, u"5000"_qs, u"--out"_qs, folder}));
    db::Connection c;
    c.ConnectionString = fixture::connectionText(folder + u"/fichas.mdb"_qs);
    c.Open();
    // The cursor location is set after Open here and holds for both Execute calls that follow.
    c.CursorLocation = db::adUseClient;
    QCOMPARE(c.Execute(kSelect + u"order by Titulo asc"_qs)->RecordCount(), qint64(5000));
    // The benchmarks' "every card" criteria match every card.
    QCOMPARE(c.Execute(kSelect + u"where Titulo LIKE '%de%' order by Titulo asc"_qs)->RecordCount(),
             qint64(5000));
    const qint64 rare = c.Execute(kSelect
                                  + u"where DESCRIPTORES LIKE '%Revisión investigaciones%' "
                                    "order by Titulo asc"_qs)
                            ->RecordCount();
    // The rarest descriptor must be found on some cards, but on fewer than 100 of the 5000.
    QVERIFY2(rare > 0 && rare < 100, qPrintable(QString::number(rare)));
    // No Fichas picture folder is written for a synthetic catalogue.
    QVERIFY(!QFileInfo::exists(folder + u"/Fichas"_qs));
}

// Distinct titles by default, as a real catalogue's; repeated ones on request, every other
// column the same card by card, so the searches find the same cards in both.
void TestSampleCatalogue::syntheticTitles()
{
    struct Card
    {
        QString titulo, nivel, descriptores;
    };
    // Generates 2000 cards into the subfolder named name and reads them back in Id order. An empty
    // list comes back when the tool fails or an Id breaks the sequence, so the size checks below
    // catch either.
    const auto cardsOf = [&](const QString &name, QStringList options) {
        const QString folder = m_dir.filePath(name);
        QList<Card> cards;
        if (!runTool(options << u"--synthetic"_qs << u"2000"_qs << u"--out"_qs << folder))
            return cards;
        db::Connection c;
        c.ConnectionString = fixture::connectionText(folder + u"/fichas.mdb"_qs);
        c.Open();
        c.CursorLocation = db::adUseClient;
        const auto rs = c.Execute(
            u"SELECT Id, TITULO, NIVEL_EDUCATIVO, DESCRIPTORES FROM Ficha ORDER BY Id"_qs);
        for (qint64 id = 1; !rs->isEOF(); ++id, rs->MoveNext()) {
            // Ids must run 1, 2, 3 without gaps, so position i holds the card with Id i + 1 and
            // the two lists line up card by card.
            if (rs->Fields(0).Value().toString() != QString::number(id))
                return QList<Card>();
            cards.append({rs->Fields(1).Value().toString(), rs->Fields(2).Value().toString(),
                          rs->Fields(3).Value().toString()});
        }
        return cards;
    };
    const QList<Card> distinct = cardsOf(u"distinct"_qs, {});
    const QList<Card> repeated = cardsOf(u"repeated"_qs, {u"--repeated-titles"_qs});
    QCOMPARE(distinct.size(), 2000);
    QCOMPARE(repeated.size(), 2000);

    QSet<QString> distinctTitles, repeatedTitles;
    qsizetype astronomia = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const Card &d = distinct[i];
        const Card &r = repeated[i];
        // If card 5 of the repeated catalogue is titled X, the distinct one must be titled X 5.
        QCOMPARE(d.titulo, r.titulo + u' ' + QString::number(i + 1));
        QCOMPARE(d.nivel, r.nivel);
        QCOMPARE(d.descriptores, r.descriptores);
        distinctTitles.insert(d.titulo);
        repeatedTitles.insert(r.titulo);
        astronomia += r.titulo.contains(u"astronomía"_qs) ? 1 : 0;
    }
    QCOMPARE(distinctTitles.size(), 2000);
    // Fewer than 1900 different titles among 2000 cards means at least 101 cards repeat a title.
    QVERIFY2(repeatedTitles.size() < 1900, qPrintable(QString::number(repeatedTitles.size())));
    QVERIFY(astronomia > 0);
}

QTEST_GUILESS_MAIN(TestSampleCatalogue)
#include "tst_samplecatalogue.moc"
