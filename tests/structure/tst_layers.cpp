/*
 * Runs a Python layer checker over the real source tree, and over temporary copies of its src
 * folder that each have one include line appended to one file, and checks whether each include is
 * accepted or refused. runCheck starts the interpreter on the script with a root folder and
 * captures the merged output. copyTree and appendLine build each copy. injectedInclude_data gives
 * a file, a line and the expected verdict for each row. injectedInclude then requires exit code 0
 * exactly for accepted rows, a report naming the file for refusals, and no output at all for
 * acceptances.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The default exitCode of -1 marks a run that never finished. The empty return on timeout yields
// it, so any check against 0 fails.
struct CheckRun
{
    int exitCode = -1;
    QString output;
};

CheckRun runCheck(const QString &root)
{
    QProcess check;
    // Merging channels puts both the script's report and any interpreter error into the captured
    // output, which the failure messages print.
    check.setProcessChannelMode(QProcess::MergedChannels);
    // Python's -B flag stops it writing bytecode caches beside the script in the source tree.
    check.start(QStringLiteral(ORLANEVA_PYTHON),
                {QStringLiteral("-B"),
                 QStringLiteral(ORLANEVA_SOURCE_DIR "/scripts/check-layers.py"), root});
    // After 60 seconds the run counts as unfinished and comes back as {-1, empty}.
    if (!check.waitForFinished(60000))
        return {};
    return {check.exitCode(), QString::fromUtf8(check.readAll())};
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The file's path relative to the source root is kept under the copy, so
        // from/db/Connection.cpp becomes to/db/Connection.cpp.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        // Each target folder is made before its file is copied. QFile::copy refuses an existing
        // target, and the first failure ends the whole copy with false.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

bool appendLine(const QString &path, const QByteArray &line)
{
    QFile file(path);
    // Append creates the file when it is absent. Success needs every byte written, the line plus
    // its newline.
    return file.open(QIODevice::Append) && file.write(line + '\n') == line.size() + 1;
}

} // namespace

class tst_Layers : public QObject
{
    Q_OBJECT

private slots:
    void treeAsItStands();
    void injectedInclude_data();
    void injectedInclude();
};

void tst_Layers::treeAsItStands()
{
    // The unmodified tree must pass, with its report shown when it does not.
    const CheckRun run = runCheck(QStringLiteral(ORLANEVA_SOURCE_DIR));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

void tst_Layers::injectedInclude_data()
{
    // Each row gives a path relative to src, a line appended to that file, and whether the checker
    // should accept the result. The line with spaces around the hash sign must still count as an
    // include.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("toolkit up to the frame")
        << "toolkit/Form.cpp" << QByteArray("#include \"frame/CommonFrame.h\"") << false;
    QTest::newRow("toolkit sideways to db")
        << "toolkit/Controls.h" << QByteArray("#include \"db/Connection.h\"") << false;
    QTest::newRow("db up to a window")
        << "db/Connection.cpp" << QByteArray("#include \"search/frm_Tarvelo.h\"") << false;
    QTest::newRow("viewer up to the frame")
        << "viewer/cPicScroll.cpp" << QByteArray("  #  include \"frame/LinkWindow.h\"") << false;
    QTest::newRow("card back to the search window")
        << "card/frm_Ficha.cpp" << QByteArray("#include \"search/frm_Tarvelo.h\"") << false;
    QTest::newRow("card back to the main window")
        << "card/frm_Ficha.h" << QByteArray("#include \"app/frm_Principal.h\"") << false;
    QTest::newRow("guide sideways to the card")
        << "guide/frm_Orlaneva.cpp" << QByteArray("#include \"card/frm_Ficha.h\"") << false;
    QTest::newRow("a folder with no layer")
        << "extra/Thing.cpp" << QByteArray("#include \"toolkit/Form.h\"") << false;
    QTest::newRow("guide down to the viewer")
        << "guide/frm_Orlaneva.cpp" << QByteArray("#include \"viewer/cPicScroll.h\"") << true;
    QTest::newRow("search to the shared card number")
        << "search/frm_Tarvelo.h" << QByteArray("#include \"app/Module1.h\"") << true;
    QTest::newRow("main to the windows")
        << "main.cpp" << QByteArray("#include \"search/frm_Tarvelo.h\"") << true;
    QTest::newRow("db's text rules up to the card store")
        << "db/text/Folding.h" << QByteArray("#include \"db/cards/CardStore.h\"") << false;
    QTest::newRow("db's card store up to the public connection")
        << "db/cards/CardTable.cpp" << QByteArray("#include \"db/Connection.h\"") << false;
    QTest::newRow("db's file reader sideways to the Jet reader")
        << "db/file/FileFormat.cpp" << QByteArray("#include \"db/jet/JetHeader.h\"") << false;
    QTest::newRow("a db folder with no layer")
        << "db/extra/Thing.cpp" << QByteArray("#include \"db/util/Growable.h\"") << false;
    QTest::newRow("db's Jet reader down to the card store")
        << "db/jet/JetFile.cpp" << QByteArray("#include \"db/cards/CardTable.h\"") << true;
    QTest::newRow("db's public side to any folder")
        << "db/Connection.cpp" << QByteArray("#include \"db/jet/JetSnapshot.h\"") << true;
    QTest::newRow("a system header")
        << "db/Connection.cpp" << QByteArray("#include <QWidget>") << true;
}

void tst_Layers::injectedInclude()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, include);
    QFETCH(bool, accepted);

    // The temporary root and everything copied into it are removed when the test function returns.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString src = root.path() + QStringLiteral("/src");
    // Only src is copied, and the checker is then given the temporary root, as it is given the
    // real source root in treeAsItStands.
    QVERIFY(copyTree(QStringLiteral(ORLANEVA_SOURCE_DIR "/src"), src));
    // Rows such as extra/Thing.cpp name files absent from the tree. Their folder is made here and
    // appendLine creates the file.
    QVERIFY(QDir().mkpath(QFileInfo(src + QLatin1Char('/') + file).path()));
    QVERIFY(appendLine(src + QLatin1Char('/') + file, include));

    const CheckRun run = runCheck(root.path());
    // A refusal must name the edited file in the report. An acceptance must print nothing, so
    // unrelated warnings also fail the row.
    QCOMPARE(run.exitCode == 0, accepted);
    if (!accepted)
        QVERIFY2(run.output.contains(file), qPrintable(run.output));
    else
        QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(tst_Layers)
#include "tst_layers.moc"
