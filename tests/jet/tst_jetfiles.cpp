// Real Access files (made by Access itself; see data/LICENSE-mdb-reader.txt) read through the
// snapshot, checked against mdbtools.
#include "JetTestSupport.h"

#include "common/Error.h"
#include "db/Catalogue.h"
#include "db/jet/JetHeader.h"
#include "db/jet/JetSnapshot.h"
#include "jetwriter/JetWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sqlite3.h>

using namespace db::jet;

namespace {

// An unreadable file gives an empty array instead of failing the test here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside this helper only return from the helper on failure, so the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Each column's name and declared type, in the table's order.
QString columnTypes(sqlite3 *handle, const QString &table)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT name, type FROM pragma_table_info(?)", -1, &statement,
                       nullptr);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QStringList columns;
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
            + u' '
            + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
    sqlite3_finalize(statement);
    // For example, columns A TEXT and B INTEGER give "A TEXT, B INTEGER".
    return columns.join(QStringLiteral(", "));
}

// A catalogue of two cards written as Access writes it, titled "Three" and "Four".
QString writeFicha(const QString &path)
{
    QList<jetwriter::Row> rows;
    // Thirteen values per row: the id, the title, the texts Primaria and Lengua, and nulls
    // elsewhere. changedFileIsReadAgain later overwrites the title "Three" in the file's bytes.
    for (const auto &[id, title] : {std::pair{1, "Three"}, std::pair{2, "Four"}})
        rows.append({id, QString::fromLatin1(title), QStringLiteral("Primaria"), QVariant(),
                     QStringLiteral("Lengua"), QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant(), QVariant(), QVariant(), QVariant()});
    jetwriter::writeDatabase(path, {{QStringLiteral("Ficha"), jetwriter::fichaColumns(), rows}});
    return path;
}

// Lists the snapshot's table names in the order sqlite_schema gives them; tests compare this list
// with mdbtools' list.
QStringList snapshotTables(sqlite3 *handle)
{
    QStringList names;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return names;
}

} // namespace

// Reads Access files from the test data, and files written by jetwriter into a temporary folder.
// It checks the header parser, the snapshot's tables and values against mdbtools, the errors
// openCatalogue raises, and when a catalogue is read again.
class tst_JetFiles : public QObject
{
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void headerRefusesOtherBytes_data();
    void headerRefusesOtherBytes();
    void headerSurvivesAnyBytes();
    void tablesMatchMdbExport_data();
    void tablesMatchMdbExport();
    void everyCommonTypeKeepsItsValue_data();
    void everyCommonTypeKeepsItsValue();
    void passwordIsRefused();
    void failuresNameTheFile_data();
    void failuresNameTheFile();
    void cutShortFileNeverGivesPartialData();
    void unchangedFileIsReadOnce();
    void changedFileIsReadAgain();
    void readingLeavesTheEnvironmentAlone();

private:
    // Holds the files the tests write, each under its own name so tests do not share files.
    // QTemporaryDir removes it with the test object.
    QTemporaryDir m_dir;
};

// Jet 3 files use 2048-byte pages and Jet 4 files use 4096-byte pages. Every file is expected to
// have code page 1252 and a zero database key. Only the password file has a password set, which is
// read back as text.
void tst_JetFiles::header_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<QString>("password");
    QTest::newRow("Access 97") << "access97-types.mdb" << int(Version::Jet3) << 2048 << false
                               << QString();
    QTest::newRow("Access 2003") << "access2003-types.mdb" << int(Version::Jet4) << 4096 << false
                                 << QString();
    QTest::newRow("Access 2000") << "access2000-no-password.mdb" << int(Version::Jet4) << 4096
                                 << false << QString();
    QTest::newRow("password") << "access2003-password.mdb" << int(Version::Jet4) << 4096 << true
                              << "password";
}

void tst_JetFiles::header()
{
    QFETCH(QString, file);
    QFETCH(int, version);
    QFETCH(int, pageSize);
    QFETCH(bool, passwordSet);
    QFETCH(QString, password);
    // parseHeader sees only the first 4096 bytes of the file. An empty result means the bytes were
    // refused.
    const auto header = parseHeader(readFile(jettest::testData(file)).left(4096));
    QVERIFY(header);
    QCOMPARE(int(header->version), version);
    QCOMPARE(header->pageSize, pageSize);
    QCOMPARE(header->codePage, quint16(1252));
    QCOMPARE(header->databaseKey, 0u);
    QCOMPARE(header->passwordSet, passwordSet);
    QCOMPARE(header->password, password);
}

// Each row is a byte buffer that parseHeader must refuse. Four rows start from a real Jet 4 header
// and change one thing: its length, the byte at 0x14, or the signature text at offset 4.
void tst_JetFiles::headerRefusesOtherBytes_data()
{
    const QByteArray jet4
        = readFile(jettest::testData(QStringLiteral("access2003-types.mdb"))).left(4096);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("SQLite") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0');
    // Refusing kHeaderBytes - 1 bytes shows that the parser needs at least kHeaderBytes.
    QTest::newRow("cut inside the header") << jet4.left(kHeaderBytes - 1);
    QByteArray version = jet4;
    version[0x14] = 7;
    QTest::newRow("unknown version") << version;
    QByteArray ace = jet4;
    // A different signature is refused even when the version byte is the Jet 4 one, so the version
    // byte alone does not decide.
    ace.replace(4, 16, QByteArray("Standard ACE DB\0", 16));
    QTest::newRow("ACE with the Jet 4 byte") << ace;
    QByteArray text = jet4;
    // A signature text that differs from the Jet 4 one is refused even though the version byte is
    // intact.
    text.replace(4, 15, "Standard Jet DX");
    QTest::newRow("other signature") << text;
}

void tst_JetFiles::headerRefusesOtherBytes()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!parseHeader(bytes));
}

void tst_JetFiles::headerSurvivesAnyBytes()
{
    // Every size up to a page, every version byte, random content: no crash (run with the
    // sanitizer build to see out-of-bounds reads).
    QByteArray bytes
        = readFile(jettest::testData(QStringLiteral("access2003-types.mdb"))).left(4096);
    // The fixed seed gives the same 2000 cases on every run, so a crash found here can be
    // repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths from 0 to 4096 bytes, so every cut of the header is tried.
        QByteArray copy = bytes.left(int(random.bounded(4097)));
        // About one byte in four from 0x18 up to 0x98 is randomized. The first 0x18 bytes,
        // signature included, stay intact, so more buffers get past the signature check.
        for (int i = 0x18; i < copy.size() && i < 0x98; ++i)
            if (random.bounded(4) == 0)
                copy[i] = char(random.bounded(256));
        if (copy.size() > 0x14)
            copy[0x14] = char(round % 8);
        const auto header = parseHeader(copy);
        // Whatever parses must give a password of at most 20 characters.
        if (header)
            QVERIFY(header->password.size() <= 20);
    }
}

void tst_JetFiles::tablesMatchMdbExport_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Access 97") << "access97-types.mdb";
    QTest::newRow("Access 2003") << "access2003-types.mdb";
    QTest::newRow("Access 2000") << "access2000-no-password.mdb";
}

// The snapshot must have exactly the tables mdbtools lists, in the same order. Each table must
// show no difference from what mdbtools exports.
void tst_JetFiles::tablesMatchMdbExport()
{
    QFETCH(QString, file);
    const QString path = jettest::testData(file);
    const auto snapshot = readSnapshot(path);
    QString error;
    const QStringList tables = jettest::mdbTables(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(snapshotTables(snapshot.get()), tables);
    for (const QString &table : tables) {
        const QString difference = jettest::differenceFromExport(snapshot.get(), path, table);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void tst_JetFiles::everyCommonTypeKeepsItsValue_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("firstRow"); // the row holding "abcdefg"
    QTest::newRow("Access 97") << "access97-types.mdb" << 1;
    QTest::newRow("Access 2003") << "access2003-types.mdb" << 0;
}

void tst_JetFiles::everyCommonTypeKeepsItsValue()
{
    QFETCH(QString, file);
    QFETCH(int, firstRow);
    const auto snapshot = readSnapshot(jettest::testData(file));
    // Column order and types as the table defines them; dates are read as text.
    QCOMPARE(columnTypes(snapshot.get(), QStringLiteral("Table1")),
             QStringLiteral("A TEXT, B TEXT, C INTEGER, D INTEGER, E INTEGER, F REAL, G TEXT, "
                            "H REAL, I INTEGER"));
    // The nine columns are read in this order: two Text columns, then Byte, Integer and Long as
    // INTEGER, Double as REAL, the date as TEXT, Currency as REAL, and Yes/No as INTEGER.
    const jettest::Rows rows = jettest::snapshotRows(snapshot.get(), QStringLiteral("Table1"));
    QCOMPARE(rows.rows.size(), 2);
    // The two files store the rows in opposite order, so firstRow picks the full row and 1 -
    // firstRow picks the other.
    const QVariantList full = rows.rows[firstRow];
    const QVariantList zero = rows.rows[1 - firstRow];
    // Text, Byte, Integer, Long, Double, Date/Time, Currency, Yes/No.
    QCOMPARE(full,
             (QVariantList{QStringLiteral("abcdefg"), QStringLiteral("hijklmnop"), 2LL, 222LL,
                           333333333LL, 444.555, QStringLiteral("1974-09-21 00:00:00"), 3.5, 1LL}));
    // Every number in the second row is zero and must read as 0 or 0.0, not as NULL.
    QCOMPARE(zero,
             (QVariantList{QStringLiteral("a"), QStringLiteral("b"), 0LL, 0LL, 0LL, 0.0,
                           QStringLiteral("1981-12-12 00:00:00"), 0.0, 0LL}));
}

// openCatalogue must throw for the password-protected file with its own error number, a Spanish
// message, and the path in the description.
void tst_JetFiles::passwordIsRefused()
{
    const QString path = jettest::testData(QStringLiteral("access2003-password.mdb"));
    try {
        db::openCatalogue(path);
        QFAIL("a catalogue with a database password opened");
    } catch (const orlaneva::Error &e) {
        // This number differs from the one failuresNameTheFile expects for the other failures.
        QCOMPARE(e.number(), -2147217843);
        QVERIFY2(e.description().startsWith(QStringLiteral("La contraseña no es válida.")),
                 qPrintable(e.description()));
        QVERIFY(e.description().contains(path));
    }
    // The same table without a password opens: it is the password that is refused.
    const auto open = readSnapshot(jettest::testData(QStringLiteral("access2000-no-password.mdb")));
    // That file's Table1 holds three rows.
    QCOMPARE(jettest::snapshotRows(open.get(), QStringLiteral("Table1")).rows.size(), 3);
}

// Each row is a path that openCatalogue must refuse and the text its message starts with. The
// files are written into m_dir while the data is built. They range from a text file and a bare
// SQLite header to a real Jet 4 file that is cut or filled with noise.
void tst_JetFiles::failuresNameTheFile_data()
{
    QVERIFY(m_dir.isValid());
    const QByteArray jet4
        = readFile(jettest::testData(QStringLiteral("access2000-no-password.mdb")));
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("start");

    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such.mdb"))
                             << "No se pudo encontrar el archivo";
    // A folder's message starts with its own path, so the row builds the expected text from m_dir.
    QTest::newRow("folder") << m_dir.path()
                            << QStringLiteral("'%1' es una carpeta").arg(m_dir.path());
    const QString text = m_dir.filePath(QStringLiteral("text.mdb"));
    writeFile(text, "Nombre;Nivel\nUno;Primaria\n");
    QTest::newRow("text") << text << "Formato de base de datos no reconocido";
    const QString sqlite = m_dir.filePath(QStringLiteral("sqlite.mdb"));
    writeFile(sqlite, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    QTest::newRow("SQLite") << sqlite << "Formato de base de datos no reconocido";
    const QString header = m_dir.filePath(QStringLiteral("header.mdb"));
    writeFile(header, jet4.left(100));
    QTest::newRow("cut in the header") << header << "Formato de base de datos no reconocido";
    const QString twoPages = m_dir.filePath(QStringLiteral("two-pages.mdb"));
    // Two whole pages keep a valid header, so the failure comes after the header check and gives a
    // different message from the rows above.
    writeFile(twoPages, jet4.left(2 * 4096));
    QTest::newRow("no catalogue") << twoPages << "No se puede leer la base de datos";
    const QString odd = m_dir.filePath(QStringLiteral("odd.mdb"));
    // Dropping the last 1000 bytes cuts the file inside its last page.
    writeFile(odd, jet4.left(jet4.size() - 1000));
    QTest::newRow("cut inside a page") << odd << "No se puede leer la base de datos";
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.mdb"));
    QByteArray noise = jet4;
    // A fixed formula fills every byte from offset 4096 on, so the header is kept and the failure
    // comes from the pages.
    for (qsizetype i = 4096; i < noise.size(); ++i)
        noise[i] = char(i * 7919 % 251);
    writeFile(garbage, noise);
    QTest::newRow("pages of noise") << garbage << "No se puede leer la base de datos";
}

// All these failures share one error number. The description must start with the row's text and
// name the file.
void tst_JetFiles::failuresNameTheFile()
{
    QFETCH(QString, path);
    QFETCH(QString, start);
    try {
        db::openCatalogue(path);
        QFAIL("opened");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), -2147467259);
        QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
    }
}

void tst_JetFiles::cutShortFileNeverGivesPartialData()
{
    // A file cut at any page is refused, or (when only unused pages went) read whole.
    const QByteArray bytes = readFile(jettest::testData(QStringLiteral("access2003-types.mdb")));
    const auto whole = readSnapshot(jettest::testData(QStringLiteral("access2003-types.mdb")));
    QStringList tables = snapshotTables(whole.get());
    int refused = 0;
    // Cuts the file after 3, 10, 17 and so on pages, up to the last whole page. Each cut is
    // written to its own file.
    for (qsizetype pages = 3; pages < bytes.size() / 4096; pages += 7) {
        const QString path = m_dir.filePath(QStringLiteral("cut-%1.mdb").arg(pages));
        writeFile(path, bytes.left(pages * 4096));
        try {
            const auto cut = readSnapshot(path);
            // A cut file that is read at all must give the same tables and rows as the whole file.
            QCOMPARE(snapshotTables(cut.get()), tables);
            for (const QString &table : tables)
                QCOMPARE(jettest::snapshotRows(cut.get(), table).rows,
                         jettest::snapshotRows(whole.get(), table).rows);
        } catch (const orlaneva::Error &e) {
            QCOMPARE(e.number(), -2147467259);
            ++refused;
        }
    }
    // At least one cut must be refused, or the loop would never have exercised the refusal path.
    QVERIFY(refused > 0);
}

void tst_JetFiles::unchangedFileIsReadOnce()
{
    const QString path = writeFicha(m_dir.filePath(QStringLiteral("once.mdb")));
    const auto first = db::openCatalogue(path);
    const auto second = db::openCatalogue(path);
    // Opening an unchanged file twice gives the same catalogue object, as the equal pointers show.
    QCOMPARE(second.get(), first.get());
}

// Overwrites the title "Three" with "Twelv" in place and moves the modification time ahead.
// openCatalogue must then give a new object whose rows show the new title, while the snapshot read
// earlier keeps the old one.
void tst_JetFiles::changedFileIsReadAgain()
{
    const QString path = writeFicha(m_dir.filePath(QStringLiteral("again.mdb")));
    const auto before = db::openCatalogue(path);
    const auto beforeRows = readSnapshot(path);

    // Same size, same inode: only the bytes and the modification time differ.
    QByteArray bytes = readFile(path);
    // The title is searched for in two byte forms: two bytes per character, or one byte per
    // character after a two-byte prefix. Whichever form is found is replaced by the same number of
    // bytes.
    const qsizetype at = bytes.indexOf(QByteArray("T\0h\0r\0e\0e\0", 10));
    const qsizetype compressed = bytes.indexOf(QByteArray("\xFF\xFEThree", 7));
    QVERIFY(at >= 0 || compressed >= 0);
    // "Twelv" has five letters, like "Three", so the file's length and layout stay the same.
    if (at >= 0)
        bytes.replace(at, 10, QByteArray("T\0w\0e\0l\0v\0", 10));
    else
        bytes.replace(compressed, 7, QByteArray("\xFF\xFETwelv", 7));
    // ReadWrite writes over the existing bytes without truncating the file first.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Five seconds ahead of now, so the new time differs from the one seen at the first open even
    // with whole-second timestamps.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                QFileDevice::FileModificationTime));
    touched.close();

    const auto after = db::openCatalogue(path);
    // The changed time makes openCatalogue read the file again instead of returning the earlier
    // object.
    QVERIFY(after.get() != before.get());
    QCOMPARE(jettest::snapshotRows(readSnapshot(path).get(), QStringLiteral("Ficha"))
                 .rows[0][1]
                 .toString(),
             QStringLiteral("Twelv"));
    // beforeRows was read before the change and still holds "Three", so a snapshot does not follow
    // later changes to the file.
    QCOMPARE(jettest::snapshotRows(beforeRows.get(), QStringLiteral("Ficha")).rows[0][1].toString(),
             QStringLiteral("Three"));
}

// libmdb's charset is set once at start-up: reading Jet files on several threads never writes
// the environment that other threads read (getenv beside setenv may miss a variable).
void tst_JetFiles::readingLeavesTheEnvironmentAlone()
{
    const QString path = writeFicha(m_dir.filePath(QStringLiteral("environment.mdb")));
    // environ is kept so the end of the test can check that no thread replaced the environment
    // array.
    char **const before = environ;
    std::atomic<bool> done = false;
    std::atomic<int> missed = 0;
    // Polls MDBICONV the whole time. Each read that finds it absent or not UTF-8 counts as a miss.
    std::thread reader([&] {
        while (!done) {
            const char *charset = std::getenv("MDBICONV");
            if (!charset || std::strcmp(charset, "UTF-8") != 0)
                ++missed;
        }
    });
    std::vector<std::thread> openers;
    // Two threads each read the snapshot 40 times while the reader polls.
    for (int t = 0; t < 2; ++t)
        openers.emplace_back([&] {
            for (int i = 0; i < 40; ++i)
                readSnapshot(path);
        });
    for (std::thread &o : openers)
        o.join();
    // Set only after both openers have joined, so the reader's polling covers all their reads.
    done = true;
    reader.join();
    QCOMPARE(missed.load(), 0);
    // The environment array must be the same one as before the readers started.
    QVERIFY(environ == before);
}

QTEST_GUILESS_MAIN(tst_JetFiles)
#include "tst_jetfiles.moc"
