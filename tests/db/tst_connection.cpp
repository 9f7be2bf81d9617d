/*
 * Tests the catalogue database layer: spotting a file's format from its first bytes, reading
 * connection strings and quoting a path into one, the error numbers and messages raised when an
 * open or a statement fails, the refusal of every write, cursor state errors, and how a result's
 * texts, numbers and Nulls read back. Each test builds its catalogue files under one temporary
 * folder through the fixture helpers. It then drives a Connection in a fixed order:
 * ConnectionString, Open, CursorLocation, Execute. Last it reads the Recordset that Execute
 * returns. Each data-driven test pairs a _data method, which adds columns and rows, with a body
 * that fetches them.
 */
#include "CatalogueFixture.h"

#include "common/Error.h"
#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/file/FileFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <limits>

// Opening catalogues: the connection string, the formats, every way an open or a statement
// fails, and the proof that a session never changes the file.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formats_data();
    void formats();
    void connectionString_data();
    void connectionString();
    void folderNamesSurviveTheConnectionString_data();
    void folderNamesSurviveTheConnectionString();
    void errors_data();
    void errors();
    void fileNeverChanges();
    void stateErrors();
    void repeatedTextsReadBack();
    void resultOutlivesItsCatalogue();

private:
    // One temporary folder shared by every test; each test writes under its own file or subfolder
    // name, and the folder and its contents go when the object is destroyed.
    QTemporaryDir m_dir;
};

namespace {

// Lists the four card columns of every card by title. Most tests use it to count rows. errors()
// sends it unless a case replaces it, so field index 3 is its last column.
const QString kAllCards
    = u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES "
      "FROM Ficha order by Titulo asc"_qs;

// Gives count cards with Ids 1 to count and distinct titles, e.g. for 3 the titles end in 1, 2 and
// 3; the other fields are alike for every card, and a count below 1 gives an empty list.
QList<fixture::Card> someCards(int count)
{
    QList<fixture::Card> cards;
    for (int i = 1; i <= count; ++i)
        cards.append({i, u"Ficha número %1 del catálogo"_qs.arg(i), u"Primaria"_qs,
                      u"Lengua y literatura"_qs});
    return cards;
}

// Replaces the whole file, creating it if needed; a QVERIFY in a void helper returns only from the
// helper, so a failed open marks the test failed while the caller goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An unopenable file gives an empty array, so to callers a missing file and an empty one look the
// same.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Root reads any file whatever its mode: take a plain user's rights while opening.
class UnprivilegedScope
{
public:
    // Switches the effective user only when asked and only when running as root; m_dropped records
    // whether the switch took, so a failed seteuid leaves root in place and the destructor does
    // nothing.
    explicit UnprivilegedScope(bool wanted)
    {
        if (wanted && ::geteuid() == 0)
            m_dropped = ::seteuid(65534) == 0;
    }
    // Takes root back only if the constructor gave it up; later tests would otherwise run without
    // their rights, so failing here aborts the run.
    ~UnprivilegedScope()
    {
        if (m_dropped && ::seteuid(0) != 0)
            qFatal("cannot take back the test's own user");
    }
    // No copies, so only one object can restore the user, and only once.
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

private:
    bool m_dropped = false;
};

} // namespace

void TestConnection::initTestCase()
{
    // Every test writes under m_dir, so nothing else can run if it failed to be made.
    QVERIFY(m_dir.isValid());
    // The permission case opens as another user, who must reach the files.
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
}

// Each row pairs a file head with the format detectFormat must report. A Jet signature needs one
// more byte, which here is 0 for Jet3 or 1 for Jet4. The signature alone is Unknown. The ACE row
// is recognised by its name.
void TestConnection::formats_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("format");

    // Giving the length, 20, keeps the embedded nul bytes, where a plain C string would stop at
    // the first one.
    const QByteArray jet = QByteArray("\0\1\0\0Standard Jet DB\0", 20);
    QTest::newRow("sqlite") << QByteArray("SQLite format 3\0rest", 20)
                            << int(db::FileFormat::SQLite);
    // Without a length the array ends at the literal's terminator, so after the signature text
    // comes a blank, not a nul, and the head must not match.
    QTest::newRow("sqlite signature without its nul")
        << QByteArray("SQLite format 3 and more") << int(db::FileFormat::Unknown);
    QTest::newRow("jet 3") << jet + QByteArray(1, '\0') << int(db::FileFormat::Jet3);
    QTest::newRow("jet 4") << jet + QByteArray(1, '\1') << int(db::FileFormat::Jet4);
    QTest::newRow("ace by its name")
        << QByteArray("\0\1\0\0Standard ACE DB\0\3", 21) << int(db::FileFormat::Ace);
    QTest::newRow("jet signature cut short") << jet << int(db::FileFormat::Unknown);
    QTest::newRow("text") << QByteArray("Id;TITULO\n1;Hola\n") << int(db::FileFormat::Unknown);
    // Detection must cope with fewer bytes than any signature holds, down to none.
    QTest::newRow("empty") << QByteArray() << int(db::FileFormat::Unknown);
}

// Comparing as int lets the column carry the format without FileFormat being a registered
// metatype.
void TestConnection::formats()
{
    QFETCH(QByteArray, head);
    QFETCH(int, format);
    QCOMPARE(int(db::detectFormat(head)), format);
}

// Rows with valid false leave the last three columns empty, and connectionString never fetches
// them. Keys match whatever their case or inner blanks, and empty pieces between semicolons are
// skipped. Inside quotes a doubled quote stands for one, e.g. "/a/""x""/f.mdb" reads back as
// /a/"x"/f.mdb.
void TestConnection::connectionString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("password");

    QTest::newRow("as the windows build it")
        << fixture::connectionText(u"C:\\Orlaneva\\fichas.mdb"_qs) << true
        << u"Microsoft.Jet.OLEDB.4.0"_qs << u"C:\\Orlaneva\\fichas.mdb"_qs << QString();
    QTest::newRow("with a password")
        << fixture::connectionText(u"/a/fichas.mdb"_qs, u"clave"_qs) << true
        << u"Microsoft.Jet.OLEDB.4.0"_qs << u"/a/fichas.mdb"_qs << u"clave"_qs;
    QTest::newRow("keys in any case, extra blanks and semicolons")
        << u" provider = Microsoft.Jet.OLEDB.4.0 ;;  DATA   SOURCE=/x y/f.mdb;"_qs << true
        << u"Microsoft.Jet.OLEDB.4.0"_qs << u"/x y/f.mdb"_qs << QString();
    // Pwd='' gives an empty password, which QCOMPARE treats as equal to the null QString in the
    // row.
    QTest::newRow("quoted value holding a semicolon")
        << u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;b/f.mdb\";Pwd=''"_qs << true
        << u"Microsoft.Jet.OLEDB.4.0"_qs << u"/a;b/f.mdb"_qs << QString();
    QTest::newRow("doubled quote inside double quotes")
        << u"Data Source=\"/a/\"\"x\"\"/f.mdb\";Provider=p"_qs << true << u"p"_qs
        << u"/a/\"x\"/f.mdb"_qs << QString();
    QTest::newRow("doubled quote inside single quotes")
        << u"Data Source='/l''école; 2/f.mdb'"_qs << true << QString() << u"/l'école; 2/f.mdb"_qs
        << QString();
    // After a closing quote only a semicolon or the end may follow; here b does, so the whole
    // string is refused.
    QTest::newRow("quote closed, then text")
        << u"Data Source=\"/a\"b;"_qs << false << QString() << QString() << QString();
    QTest::newRow("piece without equals")
        << u"Provider=x;fichas.mdb"_qs << false << QString() << QString() << QString();
    QTest::newRow("quote left open")
        << u"Data Source=\"/a/f.mdb"_qs << false << QString() << QString() << QString();
    QTest::newRow("persist security info not a boolean")
        << u"Persist Security Info=quizá"_qs << false << QString() << QString() << QString();
}

// A valid row must parse and match provider, data source and password. An invalid one must throw
// InvalidArgument. Its description must start with the preface quoting the string, then go on with
// a reason.
void TestConnection::connectionString()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    db::ConnectionSettings settings;
    try {
        settings = db::parseConnectionString(text);
        // Reached only when parsing did not throw, which a row marked invalid must not allow.
        QVERIFY2(valid, "read a string it cannot read");
    } catch (const orlaneva::Error &e) {
        QVERIFY2(!valid, qPrintable(e.description()));
        // The string itself, then the reason.
        QCOMPARE(e.number(), db::ErrorNumber::InvalidArgument);
        const QString start = u"La cadena de conexión «%1» no es válida: "_qs.arg(text);
        QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
        // More than one character past the preface, so a real reason follows and not just a stray
        // mark.
        QVERIFY2(e.description().size() > start.size() + 1, qPrintable(e.description()));
        return;
    }
    QFETCH(QString, provider);
    QFETCH(QString, dataSource);
    QFETCH(QString, password);
    QCOMPARE(settings.provider, provider);
    QCOMPARE(settings.dataSource, dataSource);
    QCOMPARE(settings.password, password);
}

// The windows put the program folder's path into the connection string; whatever the folder
// is called, the parser must read back exactly that path and no other setting.
void TestConnection::folderNamesSurviveTheConnectionString_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("written"); // empty: as it is

    QTest::newRow("ordinary") << u"/home/ana/Orlaneva\\fichas.mdb"_qs << QString();
    QTest::newRow("blanks and accents")
        << u"/home/ana/Recursos de Educación\\fichas.mdb"_qs << QString();
    QTest::newRow("equals sign") << u"/srv/a=b\\fichas.mdb"_qs << QString();
    // A semicolon would end the value, so the path is wrapped in double quotes; an equals sign
    // does not, so that row stays as it is.
    QTest::newRow("semicolon") << u"/srv/Recursos; 2024\\fichas.mdb"_qs
                               << u"\"/srv/Recursos; 2024\\fichas.mdb\""_qs;
    QTest::newRow("another data source inside")
        << u"/srv/x;Data Source=/tmp/otro\\fichas.mdb"_qs
        << u"\"/srv/x;Data Source=/tmp/otro\\fichas.mdb\""_qs;
    QTest::newRow("apostrophe") << u"/srv/l'école\\fichas.mdb"_qs
                                << u"\"/srv/l'école\\fichas.mdb\""_qs;
    // With only double quotes inside, single quotes wrap the path and nothing is doubled; with
    // both kinds, as in the next row, double quotes wrap it and each inner one is doubled.
    QTest::newRow("double quotes")
        << u"/srv/\"x\"\\fichas.mdb"_qs << u"'/srv/\"x\"\\fichas.mdb'"_qs;
    QTest::newRow("both quotes") << u"/srv/\"l'x\";\\fichas.mdb"_qs
                                 << u"\"/srv/\"\"l'x\"\";\\fichas.mdb\""_qs;
    // Trailing whitespace is quoted, because the parser trims unquoted values, as the extra-blanks
    // row of connectionString_data shows.
    QTest::newRow("blank at the end") << u"/srv/fichas.mdb "_qs << u"\"/srv/fichas.mdb \""_qs;
    QTest::newRow("newline at the end") << u"/srv/fichas.mdb\n"_qs << u"\"/srv/fichas.mdb\n\""_qs;
}

// Checks the written form, then puts it into a full connection string and parses it. The data
// source must be exactly the path. Nothing from the path may leak into the provider, the persist
// setting or the password.
void TestConnection::folderNamesSurviveTheConnectionString()
{
    QFETCH(QString, path);
    QFETCH(QString, written);
    const QString value = db::connectionStringValue(path);
    QCOMPARE(value, written.isEmpty() ? path : written);
    db::ConnectionSettings settings;
    try {
        settings = db::parseConnectionString(fixture::connectionText(value));
    } catch (const orlaneva::Error &e) {
        QFAIL(qPrintable(e.description()));
    }
    QCOMPARE(settings.dataSource, path);
    QCOMPARE(settings.provider, u"Microsoft.Jet.OLEDB.4.0"_qs);
    // The fixture's string must still give false, so a path holding another key could not change
    // it.
    QCOMPARE(settings.persistSecurityInfo, std::optional<bool>(false));
    QCOMPARE(settings.password, QString());
}

// Each kind names a subfolder of m_dir where errors() builds its own fichas.mdb, so the cases
// cannot disturb one another; number is the error that must be raised.
void TestConnection::errors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");

    using namespace db::ErrorNumber;
    QTest::newRow("file missing") << u"missing"_qs << OpenFailed;
    QTest::newRow("a folder where the file should be") << u"folder"_qs << OpenFailed;
    QTest::newRow("no read permission") << u"unreadable"_qs << OpenFailed;
    QTest::newRow("text file") << u"text"_qs << OpenFailed;
    QTest::newRow("zero bytes") << u"empty"_qs << OpenFailed;
    QTest::newRow("truncated inside a page") << u"cut"_qs << OpenFailed;
    QTest::newRow("truncated at a page boundary") << u"cut at page"_qs << OpenFailed;
    QTest::newRow("no table Ficha") << u"no table"_qs << TableNotFound;
    QTest::newRow("statement the engine rejects") << u"apostrophe"_qs << StatementRejected;
    QTest::newRow("unknown column") << u"column"_qs << StatementRejected;
    QTest::newRow("field past the last column") << u"field"_qs << ItemNotFound;
    QTest::newRow("password in the connection string") << u"password"_qs << InvalidPassword;
    QTest::newRow("password given to Open") << u"open password"_qs << InvalidPassword;
    QTest::newRow("another provider") << u"provider"_qs << ProviderNotFound;
}

// Every kind but missing and folder first gets a valid 300-card catalogue, which its branch then
// spoils in one way: the file, the statement, the field index, the password or the provider. The
// error may come from Open, Execute or the field read. Whichever raises, its number must match and
// its description must name the catalogue path. A rejected statement's description must also quote
// the SQL.
void TestConnection::errors()
{
    QFETCH(QString, kind);
    QFETCH(int, number);

    const QString folder = m_dir.filePath(kind);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(u"fichas.mdb"_qs);
    QString cs = fixture::connectionText(path);
    QString openPassword;
    QString sql = kAllCards;
    // The last of the four columns, zero-based; the field kind makes it 4, one past the end.
    int field = 3;

    if (kind != u"missing"_qs && kind != u"folder"_qs)
        fixture::writeCatalogue(path, someCards(300));
    if (kind == u"folder"_qs) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"unreadable"_qs) {
        // Only the owner's write bit remains, so reading is refused unless the process is root,
        // which is why Open runs inside UnprivilegedScope.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    } else if (kind == u"text"_qs) {
        writeBytes(path, "Id;TITULO\n1;Hola\n");
    } else if (kind == u"empty"_qs) {
        writeBytes(path, QByteArray());
    } else if (kind == u"cut"_qs || kind == u"cut at page"_qs) {
        const QByteArray whole = readBytes(path);
        // The file must be longer than three 4096-byte pages for both cuts to fall inside it: 5000
        // bytes stops partway into the second page, 8192 exactly at its end.
        QVERIFY(whole.size() > 3 * 4096);
        writeBytes(path, whole.left(kind == u"cut"_qs ? 5000 : 2 * 4096));
    } else if (kind == u"no table"_qs) {
        // A valid database whose only table is Fichas, so no table named Ficha exists.
        fixture::writeDatabase(path, {u"CREATE TABLE Fichas (Id INTEGER, TITULO TEXT)"_qs});
    } else if (kind == u"apostrophe"_qs) {
        // The apostrophe in l'agua ends the literal early and leaves the statement malformed.
        sql = u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha "
              "where Titulo LIKE '%l'agua%' order by Titulo asc"_qs;
    } else if (kind == u"column"_qs) {
        sql = u" Select * FROM Ficha where idficha=7"_qs;
    } else if (kind == u"field"_qs) {
        field = 4;
    } else if (kind == u"password"_qs) {
        // The catalogue must refuse a password whether it comes in the string or, in the next
        // case, through Open.
        cs = fixture::connectionText(path, u"secreto"_qs);
    } else if (kind == u"open password"_qs) {
        openPassword = u"secreto"_qs;
    } else if (kind == u"provider"_qs) {
        // Only the provider name changes; the path stays, so the description can still name it.
        cs.replace(u"Microsoft.Jet.OLEDB.4.0"_qs, u"SQLOLEDB"_qs);
    }

    db::Connection c;
    c.ConnectionString = cs;
    try {
        {
            // The scope ends before Execute, so root comes back right after Open; if giving up
            // root failed, Open succeeds and the case is skipped below rather than failed.
            const UnprivilegedScope user(kind == u"unreadable"_qs);
            c.Open(QString(), openPassword, db::adOptionUnspecified);
        }
        c.CursorLocation = db::adUseClient;
        std::unique_ptr<db::Recordset> rs = c.Execute(sql);
        // Reading a value makes the field lookup happen, which is where an index past the last
        // column is refused.
        rs->Fields(field).Value();
        // Reached only when nothing raised; an unreadable file still opens as root whose rights
        // could not be given up.
        if (kind == u"unreadable"_qs && ::geteuid() == 0)
            QSKIP("cannot give up root's rights here");
        QFAIL("no error");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), number);
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        if (number == db::ErrorNumber::StatementRejected)
            QVERIFY2(e.description().contains(sql), qPrintable(e.description()));
    }
    // Gives the file back the owner's read and write, which the unreadable case took away.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Records the catalogue's bytes, its modification time and the folder listing, hidden entries
// included, so any file created beside it would show. Three times it opens a new connection,
// checks that reads work and sends each write, which must be rejected. A fourth connection must
// still see 500 cards. Then bytes, time and listing must be as recorded.
void TestConnection::fileNeverChanges()
{
    const QString folder = m_dir.filePath(u"read-only"_qs);
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(u"fichas.mdb"_qs);
    fixture::writeCatalogue(path, someCards(500));
    const QByteArray bytes = readBytes(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

    // Besides plain writes the list tries indirect ones. These are a temp view shadowing Ficha and
    // switching query_only off. It also changes the journal mode, attaches the same file under
    // another name and runs VACUUM. Last comes a write behind a harmless first statement.
    const QStringList writes{
        u"DELETE FROM Ficha"_qs,
        u"UPDATE Ficha SET TITULO = 'x'"_qs,
        u"INSERT INTO Ficha (Id) VALUES (9999)"_qs,
        u"DROP TABLE Ficha"_qs,
        u"CREATE TABLE Otra (x)"_qs,
        u"CREATE TEMP VIEW Ficha AS SELECT 1"_qs,
        u"PRAGMA journal_mode = WAL"_qs,
        u"PRAGMA query_only = 0"_qs,
        u"ATTACH '%1' AS otra"_qs.arg(path),
        u"VACUUM"_qs,
        u"SELECT 1; DELETE FROM Ficha"_qs,
    };
    // Three rounds show that a rejected write leaves nothing behind that changes how the next
    // connection behaves.
    for (int round = 0; round < 3; ++round) {
        db::Connection c;
        c.ConnectionString = fixture::connectionText(path);
        c.Open();
        c.CursorLocation = db::adUseClient;
        QCOMPARE(c.Execute(kAllCards)->RecordCount(), qint64(500));
        // Leading blank, lower-case Select and a where clause; Id 42 is present once among the 500
        // cards.
        QCOMPARE(c.Execute(u" Select * FROM Ficha where id=42"_qs)->RecordCount(), qint64(1));
        for (const QString &sql : writes) {
            try {
                c.Execute(sql);
                QFAIL(qPrintable(u"accepted: "_qs + sql));
            } catch (const orlaneva::Error &e) {
                QCOMPARE(e.number(), db::ErrorNumber::StatementRejected);
            }
        }
    }
    db::Connection after;
    after.ConnectionString = fixture::connectionText(path);
    after.Open();
    after.CursorLocation = db::adUseClient;
    QCOMPARE(after.Execute(kAllCards)->RecordCount(), qint64(500));

    QVERIFY(readBytes(path) == bytes);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), entries);
}

// Execute before Open raises NotOpen, and a second Open raises AlreadyOpen naming the path. With
// two cards, two MoveNext calls reach EOF and a third raises NoCurrentRecord naming the path.
// MoveFirst then rewinds to Id 1, whose title sorts first.
void TestConnection::stateErrors()
{
    const QString path = m_dir.filePath(u"state.mdb"_qs);
    fixture::writeCatalogue(path, someCards(2));
    db::Connection c;
    try {
        // No ConnectionString is set either, yet the error reported is NotOpen.
        c.Execute(kAllCards);
        QFAIL("executed on a closed connection");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), db::ErrorNumber::NotOpen);
    }
    c.ConnectionString = fixture::connectionText(path);
    c.Open();
    try {
        c.Open();
        QFAIL("opened twice");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), db::ErrorNumber::AlreadyOpen);
        QVERIFY(e.description().contains(path));
    }
    c.CursorLocation = db::adUseClient;
    std::unique_ptr<db::Recordset> rs = c.Execute(kAllCards);
    // The first MoveNext goes from card 1 to card 2, the second past it to EOF.
    rs->MoveNext();
    rs->MoveNext();
    QVERIFY(rs->isEOF());
    try {
        rs->MoveNext();
        QFAIL("moved past EOF");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), db::ErrorNumber::NoCurrentRecord);
        QVERIFY(e.description().contains(path));
    }
    rs->MoveFirst();
    QCOMPARE(rs->Fields(0).Value().toInteger(), qint64(1));
}

// A text met lately in its column is kept once and decoded once; whole numbers up to 62 bits
// are kept in the cell, others beside the texts, each text after its length in as many bytes
// as it takes. Every value, an empty text where a longer one follows included, whatever stands
// next to it, reads back as it was.
void TestConnection::repeatedTextsReadBack()
{
    using db::Value;
    // If 62 bits hold a signed whole number, they span -2^61 to 2^61-1; the column puts values on
    // both sides of each end, kEdge-1 and kEdge, -kEdge and -kEdge-1, plus the qint64 extremes.
    constexpr qint64 kEdge = qint64(1) << 61;
    // Repeats with other values between them, empty texts before and after longer ones, texts that
    // differ only in an accent, Null, -0.0, infinity, and texts of 400 and 20000 bytes whose
    // lengths need more than one byte.
    const std::vector<Value> column{Value(u""_qs),
                                    Value(u"abc"_qs),
                                    Value(u"abc"_qs),
                                    Value(),
                                    Value(u"abc"_qs),
                                    Value(qint64(5)),
                                    Value(u"abc"_qs),
                                    Value(u""_qs),
                                    Value(u"ñu"_qs),
                                    Value(u"ñu"_qs),
                                    Value(u"ñú"_qs),
                                    Value(2.5),
                                    Value(qint64(0)),
                                    Value(qint64(-1)),
                                    Value(kEdge - 1),
                                    Value(kEdge),
                                    Value(-kEdge),
                                    Value(-kEdge - 1),
                                    Value(std::numeric_limits<qint64>::min()),
                                    Value(std::numeric_limits<qint64>::max()),
                                    Value(-0.0),
                                    Value(1e308),
                                    Value(std::numeric_limits<double>::infinity()),
                                    Value(QString(200, QChar(0x00E9))),
                                    Value(QString(20000, u'a')),
                                    Value(qint64(7))};
    // Row i gets column[i] in a and "otra i/2" in b, so b repeats in pairs: rows 0 and 1 both hold
    // "otra 0", rows 2 and 3 "otra 1".
    std::vector<Value> values;
    for (std::size_t i = 0; i < column.size(); ++i) {
        values.push_back(column[i]);
        values.push_back(Value(u"otra %1"_qs.arg(i / 2)));
    }
    // Built from column names and row-major values, with no catalogue or connection.
    db::Recordset rs({u"a"_qs, u"b"_qs}, values);
    QCOMPARE(rs.RecordCount(), qint64(column.size()));
    for (std::size_t i = 0; i < column.size(); ++i) {
        QCOMPARE(rs.Fields(0).Value(), column[i]);
        // The type is checked on its own, so a number that came back as another numeric type fails
        // even where the values compare equal.
        QCOMPARE(rs.Fields(0).Value().type(), column[i].type());
        // Null is left out here; its text form is not compared.
        if (!column[i].isNull())
            QCOMPARE(rs.Fields(0).Value().toString(), column[i].toString());
        // Its UTF-8 as held: the empty text is there, Null and numbers are no text.
        const std::optional<QUtf8StringView> utf8 = rs.Fields(0).utf8();
        QCOMPARE(utf8.has_value(), column[i].isText());
        if (utf8)
            QCOMPARE(utf8->toString(), column[i].toString());
        QCOMPARE(rs.Fields(1).Value().toString(), u"otra %1"_qs.arg(i / 2));
        rs.MoveNext();
    }
    QVERIFY(rs.isEOF());
    // Past the last row there is no record, so even the text view must raise NoCurrentRecord
    // rather than return nothing.
    try {
        (void)rs.Fields(0).utf8();
        QFAIL("read a text past EOF");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), db::ErrorNumber::NoCurrentRecord);
    }

    // Many texts coming back out of turn, more than are remembered at once.
    std::vector<Value> many;
    // 97 is prime, so i*7 % 97 visits all 97 remainders in a scrambled order (0, 7, 14, … 91, 1,
    // 8, …); texts recur every 97 rows, and 600 rows make six passes plus 18.
    for (int i = 0; i < 600; ++i)
        many.push_back(Value(u"texto %1"_qs.arg(i * 7 % 97)));
    db::Recordset again({u"a"_qs}, many);
    for (int i = 0; i < 600; ++i, again.MoveNext())
        QCOMPARE(again.Fields(0).Value().toString(), u"texto %1"_qs.arg(i * 7 % 97));

    // A text a caller keeps stays what it read when the next rows are decoded; texts of every
    // length follow one another in the same place.
    std::vector<Value> distinct;
    for (int i = 0; i < 300; ++i)
        distinct.push_back(Value(u"título %1 "_qs.arg(i) + QString(i % 37, u'ñ')));
    db::Recordset titles({u"t"_qs}, distinct);
    QStringList kept;
    for (int i = 0; i < 300; ++i, titles.MoveNext()) {
        QCOMPARE(titles.Fields(0).Value().toString(), distinct[std::size_t(i)].toString());
        kept.append(titles.Fields(0).Value().toString());
    }
    for (int i = 0; i < 300; ++i)
        QCOMPARE(kept[i], distinct[std::size_t(i)].toString());
}

// A result refers to the texts its catalogue holds rather than copying them: it keeps them
// after its connection is gone and the file has been replaced and read anew. Texts too long to
// be referred to, and the empty text, are copied; Null stays Null.
void TestConnection::resultOutlivesItsCatalogue()
{
    const QString path = m_dir.filePath(u"outlived.mdb"_qs);
    // Card n has Id n and sits at cards[n-1], which the check below relies on to find each row's
    // card.
    QList<fixture::Card> cards = someCards(300);
    cards[10].titulo = QString(9000, u'\u00F1'); // 18,000 bytes of UTF-8
    cards[11].titulo = QString(QString(4095, u'\u00E1') + u'b'); // 8,191: the longest referred to
    cards[12].titulo = QString(4096, u'\u00E9'); // 8,192: one byte too many
    cards[15].titulo = u""_qs;
    // A default QVariant is the Null title, distinct from the empty text of card 15.
    cards[13].titulo = QVariant();
    cards[14].titulo = u"Ñandú, pingüino y cigüeña"_qs;
    fixture::writeCatalogue(path, cards);
    // Declared outside the block so the result outlives the Connection destroyed at its end.
    std::unique_ptr<db::Recordset> rs;
    {
        db::Connection c;
        c.ConnectionString = fixture::connectionText(path);
        c.Open();
        c.CursorLocation = db::adUseClient;
        rs = c.Execute(u"SELECT Id, TITULO, DESCRIPTORES FROM Ficha order by Titulo"_qs);
    }
    // Same Ids, but every title changed, so any title rs shows from the new file instead of the
    // old one fails the comparison.
    QList<fixture::Card> others = someCards(300);
    for (fixture::Card &card : others)
        card.titulo = QString(u"Otro título, de otra ficha: "_qs + card.titulo.toString());
    fixture::writeCatalogue(path, others);
    db::Connection next;
    next.ConnectionString = fixture::connectionText(path);
    next.Open();
    next.CursorLocation = db::adUseClient;
    // A new connection reads the whole replaced file before rs is checked.
    QCOMPARE(next.Execute(kAllCards)->RecordCount(), qint64(300));

    QCOMPARE(rs->RecordCount(), qint64(300));
    for (int row = 0; row < 300; ++row) {
        // Rows come sorted by title, so each row finds its card through its Id: Id n is
        // cards[n-1].
        const fixture::Card &card = cards[rs->Fields(0).Value().toInteger() - 1];
        const db::Value title = rs->Fields(1).Value();
        QCOMPARE(title.isNull(), card.titulo.isNull());
        QCOMPARE(title.toString(), card.titulo.toString());
        // A Null title has no UTF-8 view, while the empty title has one.
        QCOMPARE(rs->Fields(1).utf8().has_value(), !card.titulo.isNull());
        if (!card.titulo.isNull())
            QCOMPARE(rs->Fields(1).utf8()->toString(), card.titulo.toString());
        // The descriptors were never changed and must read back too.
        QCOMPARE(rs->Fields(2).Value().toString(), card.descriptores.toString());
        rs->MoveNext();
    }
    QVERIFY(rs->isEOF());
}

// Runs the test object without a GUI application; the moc include supplies the Q_OBJECT code for a
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
