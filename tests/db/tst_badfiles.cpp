// Catalogue files made to hurt the reader, or damaged: each ends in a message in Spanish, and
// no reading of one goes past the limits the layer sets on time and memory.
#include "CatalogueFixture.h"

#include "common/Error.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/EngineLimits.h"
#include "db/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Lets Limits be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(db::limits::Limits)

namespace {

// The columns of Ficha, for views that stand in for it: x is the row's number.
QString viewColumns(const QString &title = u"'Título ' || x"_s)
{
    // The title is spliced in as an SQL expression, so the default gives 'Título 1', 'Título 2'
    // and so on from the counter x; every other column is a constant.
    return u"x AS Id, %1 AS TITULO, 'A' AS AUTOR, 'https://example.org' AS ENLACE, "
           "'Primaria' AS NIVEL_EDUCATIVO, 'Lengua' AS DESCRIPTORES, 'E' AS EDITORIAL, "
           "2004 AS ANIO, 'I' AS IDIOMA, 'F' AS FORMATO, 'R' AS RESUMEN, '1.png' AS IMAGEN"_s.arg(
               title);
}

// Counts 1, 2, 3 and on with no stop of its own: each view adds FROM n, and only a LIMIT, a row
// cap or a time cap ends it. UNION ALL keeps no record of rows already made, so counting alone
// needs little memory.
const QString kCounting = u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "_s;

// Ficha as a table whose column (given by name) is computed as expression.
QString computed(const QString &column, const QString &expression)
{
    QStringList columns{u"Id INTEGER PRIMARY KEY"_s};
    // Id stays the integer primary key; the other eleven columns follow in the table's order, as
    // plain text unless named.
    for (const char *name : {"TITULO", "AUTOR", "ENLACE", "NIVEL_EDUCATIVO", "DESCRIPTORES",
                             "EDITORIAL", "ANIO", "IDIOMA", "FORMATO", "RESUMEN", "IMAGEN"}) {
        const QString n = QString::fromLatin1(name);
        // VIRTUAL means the value is computed each time the column is read and never stored. For
        // TITULO with zeroblob(1000000000), each read of the title makes a blob of a thousand
        // million zero bytes.
        columns << (n == column ? u"%1 TEXT GENERATED ALWAYS AS (%2) VIRTUAL"_s.arg(n, expression)
                                : n + u" TEXT"_s);
    }
    return u"CREATE TABLE Ficha (%1)"_s.arg(columns.join(u", "_s));
}

// Sets lower limits while alive.
class LimitsForTest
{
public:
    // The limits apply while this object lives; the destructor sets a default-constructed Limits
    // back.
    explicit LimitsForTest(const db::limits::Limits &limits) { db::limits::setForTesting(limits); }
    ~LimitsForTest() { db::limits::setForTesting({}); }
    // Not copyable, so exactly one object resets the limits.
    LimitsForTest(const LimitsForTest &) = delete;
    LimitsForTest &operator=(const LimitsForTest &) = delete;
};

db::limits::Limits limits(int seconds, qint64 engineMB, std::size_t heldMB, std::size_t rows)
{
    // Megabyte arguments become bytes by a shift of 20: 24 MB gives 25,165,824 bytes and 16 MB
    // gives 16,777,216.
    return {seconds, engineMB << 20, heldMB << 20, rows};
}

} // namespace

// Each _data slot fills a table of rows, and QTest runs the slot of the same name once per row.
class TestBadFiles : public QObject
{
    Q_OBJECT

private slots:
    void hostileFichaEndsWithAMessage_data();
    void hostileFichaEndsWithAMessage();
    void engineFailuresAreToldInSpanish_data();
    void engineFailuresAreToldInSpanish();
    void titlesFoldingPastTheirBudgetAreStillFound();

private:
    // One folder for the whole run: each data row writes its own file in it, and the files stay
    // until the test object is destroyed.
    QTemporaryDir m_dir;
    // Numbers the engine-failure files caso1.mdb, caso2.mdb and on, so no file name holds the
    // words searched for in a message.
    int m_cases = 0;
};

// A Ficha that is a view, or has computed columns, is SQL of the file's maker: what it would
// take past the limits (lowered here, so that each case takes a moment) ends in a message,
// at the open or when the card is read.
void TestBadFiles::hostileFichaEndsWithAMessage_data()
{
    QTest::addColumn<QStringList>("schema");
    QTest::addColumn<db::limits::Limits>("limits");
    QTest::addColumn<QString>("statement"); // empty: the open fails
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("words");

    // Cases stopped by a row or memory cap expect OutOfMemory; the time-limit and
    // computed-gigabyte cases expect OpenFailed.
    const int tooLarge = orlaneva::ErrorNumber::OutOfMemory;
    const int cannotRead = db::ErrorNumber::OpenFailed;
    // The view never ends, so the cap of 20,000 rows stops it, and the message names that count.
    QTest::newRow("recursive view of unbounded rows")
        << QStringList{u"CREATE VIEW Ficha AS "_s + kCounting + u"SELECT "_s + viewColumns()
                       + u" FROM n"_s}
        << limits(600, 1024, 512, 20'000) << QString() << tooLarge << u"20000 filas"_s;
    // LIMIT 1000 keeps the row count far below the cap of 4,000,000, so only the 16 MB for held
    // cards can stop the read.
    QTest::newRow("view of long titles past the memory for cards")
        << QStringList{u"CREATE VIEW Ficha AS "_s + kCounting + u"SELECT "_s
                       + viewColumns(u"printf('%.*c', 100000, 'x')"_s) + u" FROM n LIMIT 1000"_s}
        << limits(600, 1024, 16, 4'000'000) << QString() << tooLarge << u"16 MB"_s;
    // x < 0 is never true, so no row is ever produced and neither the row count nor the held
    // memory grows; only the one-second time limit ends it.
    QTest::newRow("recursive view that never yields a row")
        << QStringList{u"CREATE VIEW Ficha AS "_s + kCounting + u"SELECT "_s + viewColumns()
                       + u" FROM n WHERE x < 0"_s}
        << limits(1, 1024, 512, 4'000'000) << QString() << cannotRead << u"1 segundos"_s;
    // UNION, unlike UNION ALL, keeps every row it has made in order to drop repeats, so the
    // engine's memory grows until the 24 MB cap; still no row passes x < 0.
    QTest::newRow("recursive view whose distinct rows fill the engine's memory")
        << QStringList{u"CREATE VIEW Ficha AS WITH RECURSIVE n(x) AS (SELECT 1 UNION SELECT "
                       "x + 1 FROM n) SELECT "_s
                       + viewColumns() + u" FROM n WHERE x < 0"_s}
        << limits(600, 24, 512, 4'000'000) << QString() << tooLarge << u"24 MB"_s;
    // Default limits: the title is read while the file opens, so the open itself fails as too
    // large.
    QTest::newRow("computed title of a gigabyte")
        << QStringList{computed(u"TITULO"_s, u"zeroblob(1000000000)"_s),
                       u"INSERT INTO Ficha (Id) VALUES (1)"_s}
        << db::limits::Limits() << QString() << cannotRead << u"demasiado grande"_s;
    // The list reads only Id and TITULO, so the open and the listing succeed; Select * reads
    // ENLACE and fails.
    QTest::newRow("computed link of a gigabyte, read when the card opens")
        << QStringList{computed(u"ENLACE"_s, u"zeroblob(1000000000)"_s),
                       u"INSERT INTO Ficha (Id, TITULO) VALUES (1, 'Uno')"_s}
        << db::limits::Limits() << u" Select * FROM Ficha where id=1"_s << cannotRead
        << u"demasiado grande"_s;
}

void TestBadFiles::hostileFichaEndsWithAMessage()
{
    QFETCH(QStringList, schema);
    QFETCH(db::limits::Limits, limits);
    QFETCH(QString, statement);
    QFETCH(int, number);
    QFETCH(QString, words);
    QVERIFY(m_dir.isValid());
    // Named by the data tag, so each row reads a fresh file of its own.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".mdb"_s);
    fixture::writeDatabase(path, schema);

    // Lives to the end of the function, so the good file below is also opened under the lowered
    // limits.
    const LimitsForTest lowered(limits);
    db::Connection c;
    c.ConnectionString = fixture::connectionText(path);
    try {
        // Rows with an empty statement expect Open to throw; reaching the next line fails them.
        c.Open();
        QVERIFY2(!statement.isEmpty(), "opened");
        c.CursorLocation = db::adUseClient;
        // The list does not read the card's other columns.
        QCOMPARE(c.Execute(u"SELECT Ficha.Id, Ficha.TITULO FROM Ficha order by Titulo asc"_s)
                     ->RecordCount(),
                 1);
        // Expected to throw; QFAIL runs only if the card was read.
        c.Execute(statement);
        QFAIL("read");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), number);
        // The message must name the file and carry the words of the limit that was passed.
        QVERIFY2(e.description().contains(path) && e.description().contains(words),
                 qPrintable(e.description()));
    }
    // What was refused was let go: a file that needs little still opens.
    const QString good = m_dir.filePath(u"good.mdb"_s);
    // Brace order is id, titulo, nivel, descriptores; the link and the picture keep their
    // defaults.
    fixture::writeCatalogue(good, {{1, u"Uno"_s, u"Primaria"_s, u"Lengua"_s}});
    db::Connection after;
    after.ConnectionString = fixture::connectionText(good);
    after.Open();
    QCOMPARE(after.Execute(u"SELECT Ficha.Id FROM Ficha"_s)->FieldCount(), 1);
}

// U+FDFA folds to eleven times its size: titles whose folded copy would pass what the cards
// may hold keep none, and are matched as they are.
void TestBadFiles::titlesFoldingPastTheirBudgetAreStillFound()
{
    QList<fixture::Card> cards;
    for (int i = 1; i <= 60; ++i)
        cards.append(fixture::Card{i, QString(QString(3000, QChar(0xFDFA)) + u" n%1"_s.arg(i)),
                                   u"Primaria"_s, u"Lengua"_s});
    const QString path = m_dir.filePath(u"ligatures.mdb"_s);
    fixture::writeCatalogue(path, cards);

    // Held memory for cards is lowered to 1 MB, with ten seconds and 1024 MB for the engine.
    const LimitsForTest lowered(limits(10, 1024, 1, 4'000'000));
    db::Connection c;
    c.ConnectionString = fixture::connectionText(path);
    c.Open();
    c.CursorLocation = db::adUseClient;
    // Numbers stop at 60, so '%n7%' matches only card 7. '%N1%' matches cards 1 and 10 to 19,
    // eleven in all, so the match ignores case. The third pattern is expected in all 60 titles,
    // and '%zz%' in none.
    for (const auto &[pattern, found] :
         {std::pair{u"%n7%"_s, 1}, std::pair{u"%N1%"_s, 11},
          std::pair{u"%\u0644\u0644\u0647%"_s, 60}, std::pair{u"%zz%"_s, 0}}) {
        const QString sql
            = u"SELECT Ficha.Id FROM Ficha where Titulo LIKE '%1' order by Titulo asc"_s.arg(
                pattern);
        QCOMPARE(c.Execute(sql)->RecordCount(), found);
    }
}

// What SQLite and the system say in English comes after the Spanish, marked as theirs.
void TestBadFiles::engineFailuresAreToldInSpanish_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("spanish");
    QTest::addColumn<QString>("english");
    QTest::newRow("page of Ficha overwritten")
        << u"malformed"_s << u"el archivo está dañado"_s << u"malformed"_s;
    QTest::newRow("two columns of one name")
        << u"duplicate"_s << u"el esquema de la base de datos está dañado"_s
        << u"duplicate column name"_s;
    QTest::newRow("Ficha needs a module the program lacks")
        << u"module"_s << u"necesita el módulo ajeno"_s << u"no such module"_s;
    QTest::newRow("locked by a writer")
        << u"locked"_s << u"otro programa lo tiene bloqueado"_s << u"database is locked"_s;
    QTest::newRow("too many open files")
        << u"files"_s << u"demasiados archivos"_s << u"Too many open files"_s;
}

void TestBadFiles::engineFailuresAreToldInSpanish()
{
    QFETCH(QString, kind);
    QFETCH(QString, spanish);
    QFETCH(QString, english);
    QVERIFY(m_dir.isValid());
    // Named apart from the words looked for in the message.
    const QString path = m_dir.filePath(u"caso%1.mdb"_s.arg(++m_cases));
    pid_t writer = -1;
    int locked[2] = {-1, -1};
    int release[2] = {-1, -1};
    rlimit files{};
    bool filesLowered = false;
    if (kind == u"malformed") {
        QList<fixture::Card> cards;
        for (int i = 1; i <= 300; ++i)
            cards.append({i, u"Título %1 "_s.arg(i).repeated(10), u"Primaria"_s, u"Lengua"_s});
        fixture::writeCatalogue(path, cards);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // Bytes 16 and 17 of an SQLite file hold the page size, big-endian: 0x10 0x00 gives 4096.
        const qint64 pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
        // Offset 2 × page size starts the third page, since page 1 begins at offset 0. The 300
        // cards, with titles about 110 characters long, fill many pages, and this one lies past
        // the header and schema on page 1.
        QVERIFY(file.seek(pageSize * 2));
        QVERIFY(file.write(QByteArray(int(pageSize), '\x7f')) == pageSize);
    } else if (kind == u"duplicate") {
        // The stored CREATE is rewritten to name TITULO and titulo, which SQLite takes as one name
        // used twice, so the schema fails to parse when it is read.
        fixture::writeDatabase(
            path,
            {u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, OTRO TEXT)"_s,
             u"PRAGMA writable_schema = ON"_s,
             u"UPDATE sqlite_schema SET sql = 'CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, "
             "titulo TEXT)' WHERE name = 'Ficha'"_s});
    } else if (kind == u"module") {
        // Writes an entry straight into the schema table that declares Ficha a virtual table of
        // module ajeno, which the reader has not registered.
        fixture::writeDatabase(path,
                               {u"PRAGMA writable_schema = ON"_s,
                                u"INSERT INTO sqlite_schema VALUES ('table', 'Ficha', "
                                "'Ficha', 0, 'CREATE VIRTUAL TABLE Ficha USING "
                                "ajeno(TITULO)')"_s});
    } else if (kind == u"locked") {
        fixture::writeCatalogue(path, {{1, u"Uno"_s, u"Primaria"_s, u"Lengua"_s}});
        // Another process: a process's own locks never stop it.
        QVERIFY(::pipe(locked) == 0 && ::pipe(release) == 0);
        // The child takes the lock. The two pipes order the steps: the child writes on locked once
        // its exclusive transaction holds, then blocks on release until the parent has tried to
        // open the file.
        writer = ::fork();
        QVERIFY(writer >= 0);
        // _exit ends the child without running the exit handlers or teardown copied from the
        // parent.
        if (writer == 0) {
            sqlite3 *db = nullptr;
            char done = 0;
            if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                && sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK
                && ::write(locked[1], "x", 1) == 1)
                (void)::read(release[0], &done, 1);
            ::_exit(0);
        }
        char ready = 0;
        // Blocks until the child reports the lock, so openCatalogue never runs before the lock is
        // held.
        QCOMPARE(::read(locked[0], &ready, 1), ssize_t(1));
    } else if (kind == u"files") {
        fixture::writeCatalogue(path, {{1, u"Uno"_s, u"Primaria"_s, u"Lengua"_s}});
        // No descriptor left: the lowest free one is the limit.
        const int lowest = ::dup(0);
        QVERIFY(lowest >= 0 && ::getrlimit(RLIMIT_NOFILE, &files) == 0);
        ::close(lowest);
        rlimit lowered = files;
        lowered.rlim_cur = rlim_t(lowest);
        // Only the soft limit changes, so the saved values can set it back.
        filesLowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        QVERIFY(filesLowered);
    }

    QString description;
    try {
        // Only orlaneva::Error is caught; if the open succeeds, description stays empty and the
        // checks below fail.
        db::openCatalogue(path);
    } catch (const orlaneva::Error &e) {
        description = e.description();
    }
    // The limit is restored and the child released before any check, since a failing QVERIFY
    // returns at once and would leave both as they are.
    if (filesLowered)
        ::setrlimit(RLIMIT_NOFILE, &files);
    if (writer > 0) {
        QCOMPARE(::write(release[1], "x", 1), ssize_t(1));
        ::waitpid(writer, nullptr, 0);
        // Closes both ends of both pipes.
        for (const int fd : {locked[0], locked[1], release[0], release[1]})
            ::close(fd);
    }
    QVERIFY2(description.contains(path) && description.contains(spanish), qPrintable(description));
    // The engine's own words follow the marker '(mensaje del '. The marker must not start the
    // message, the English text must come after it, and that text must not appear, in any case,
    // before it.
    const qsizetype theirs = description.indexOf(u"(mensaje del "_s);
    QVERIFY2(theirs > 0 && description.indexOf(english, theirs) > theirs, qPrintable(description));
    QVERIFY2(!description.left(theirs).contains(english, Qt::CaseInsensitive),
             qPrintable(description));
}

QTEST_GUILESS_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
