/*
 * Counts catalogue reads through db::Catalogue::readsSoFar around db::Connection's readAhead and
 * Open to show whether an open reused the early read or read again. Each case writes a catalogue
 * into a temporary folder with fixture::writeDatabase and starts the read ahead, either waiting
 * for it to end or not. It then opens one or two connections, waits in readsSettled and compares
 * the counter with the value taken before. The failure cases open the same bad file plainly and
 * then early, and compare the orlaneva::Error each throws. The changed-file cases rename a newer
 * catalogue over the first between the read ahead and the open.
 */
#include "CatalogueFixture.h"

#include "common/Error.h"
#include "db/Catalogue.h"
#include "db/Connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

// A catalogue read on another thread ahead of its open: the open takes that read instead of
// reading again, reports a failure exactly as an open of its own would, and sees a file
// changed since as it now is.
class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void openTakesTheEarlyRead_data();
    void openTakesTheEarlyRead();
    void badCatalogueFailsAsItWouldHave_data();
    void badCatalogueFailsAsItWouldHave();
    void fileChangedSinceIsReadAnew_data();
    void fileChangedSinceIsReadAnew();
};

namespace {

// Enough cards that an open made at once meets the read still under way.
void writeManyCards(const QString &path, const QString &title, int count)
{
    // The recursive query counts i from 1 to count, so each card gets the title text, a space and
    // its number, and the picture i.png; count 3 with title Luego gives Luego 1, Luego 2 and Luego
    // 3. The first arg fills %1 with count before the second fills %2 with title.
    fixture::writeDatabase(
        path,
        {u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, TITULO TEXT, AUTOR TEXT, ENLACE TEXT, "
         "NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, IDIOMA TEXT, "
         "FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT)"_s,
         u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
         "INSERT INTO Ficha SELECT i, '%2 ' || i, 'A', 'https://example.org', 'Primaria', "
         "'Lengua', 'E', 2004, 'I', 'F', 'R', i || '.png' FROM n"_s.arg(count)
             .arg(title)});
}

// Every connection here gets the fixture's connection text for the path and a db::adUseClient
// cursor location, both set before Open or Execute is called.
db::Connection connectionTo(const QString &path)
{
    db::Connection c;
    c.ConnectionString = fixture::connectionText(path);
    c.CursorLocation = db::adUseClient;
    return c;
}

// count starts at -1, so a Seen that firstTitle never filled cannot equal a real card count.
struct Seen
{
    qint64 count = -1;
    QString first;
};

// Counts the rows of the query, then takes the first title in ascending title order; with no rows,
// first stays empty.
Seen firstTitle(db::Connection &c)
{
    auto rs = c.Execute(u"SELECT TITULO FROM Ficha order by Titulo asc"_s);
    Seen seen{rs->RecordCount(), {}};
    if (!rs->isEOF())
        seen.first = rs->Fields(0).Value().toString();
    return seen;
}

// Starts the connection's read ahead and, with awaitRead, waits for it to end: false when it
// did not end within a minute.
bool readAhead(db::Connection &c, bool awaitRead)
{
    // The counter is sampled before readAhead, so a read that ends on the other thread straight
    // away still shows as an increase.
    const quint64 reads = db::Catalogue::readsSoFar();
    c.readAhead();
    QDeadlineTimer patience(std::chrono::seconds(60));
    // Polls every millisecond until the counter moves or the minute runs out; without awaitRead
    // the loop is skipped.
    while (awaitRead && db::Catalogue::readsSoFar() == reads && !patience.hasExpired())
        QThread::msleep(1);
    // Without awaitRead this is true at once, and the caller's Open meets the read while it may
    // still be under way.
    return !awaitRead || db::Catalogue::readsSoFar() > reads;
}

// The reads ended so far, given time for a read that should not be there to show.
quint64 readsSettled()
{
    QThread::msleep(300);
    return db::Catalogue::readsSoFar();
}

struct Failure
{
    int number = 0;
    QString description;
};

// Returns the number and description of the orlaneva::Error that Open throws, or nullopt when Open
// succeeds.
std::optional<Failure> openFailure(const QString &path, bool early)
{
    db::Connection c = connectionTo(path);
    // The read ahead is not awaited, so Open may find it finished or still running.
    if (early)
        c.readAhead();
    try {
        c.Open();
    } catch (const orlaneva::Error &e) {
        return Failure{e.number(), e.description()};
    }
    return std::nullopt;
}

} // namespace

void TestReadAhead::openTakesTheEarlyRead_data()
{
    QTest::addColumn<bool>("awaitRead");
    QTest::newRow("open while the read is under way") << false;
    QTest::newRow("open after the read ended") << true;
}

void TestReadAhead::openTakesTheEarlyRead()
{
    QFETCH(bool, awaitRead);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_s);
    writeManyCards(path, u"Título"_s, 20000);

    // Taken before either connection exists, so the single expected read covers the read ahead and
    // both opens together.
    const quint64 before = db::Catalogue::readsSoFar();
    db::Connection first = connectionTo(path);
    QVERIFY(readAhead(first, awaitRead));
    first.Open();
    // Another connection, as a window opens its own, shares the same snapshot.
    db::Connection second = connectionTo(path);
    second.Open();

    QCOMPARE(readsSettled(), before + 1);
    const Seen seen = firstTitle(second);
    QCOMPARE(seen.count, 20000);
    QCOMPARE(seen.first, u"Título 1"_s);
    // The first connection sees the same first title as the second, read from the shared snapshot.
    QCOMPARE(firstTitle(first).first, seen.first);
}

void TestReadAhead::badCatalogueFailsAsItWouldHave_data()
{
    QTest::addColumn<QString>("kind");
    // Failures found once the file was opened stand while the file is unchanged; the checks
    // before that cost nothing to make again.
    QTest::addColumn<int>("reads");
    // For a missing file the read ahead and the open each count a read, so before + 2; for an
    // empty file the open takes the read ahead's failure, so before + 1.
    QTest::newRow("missing") << u"missing"_s << 2;
    QTest::newRow("a folder") << u"folder"_s << 2;
    QTest::newRow("unreadable") << u"unreadable"_s << 2;
    QTest::newRow("empty") << u"empty"_s << 1;
    QTest::newRow("not a catalogue") << u"text"_s << 1;
    QTest::newRow("truncated") << u"truncated"_s << 1;
    QTest::newRow("no table Ficha") << u"noFicha"_s << 1;
}

void TestReadAhead::badCatalogueFailsAsItWouldHave()
{
    QFETCH(QString, kind);
    QFETCH(int, reads);
    // geteuid 0 means the test runs as root, which the permission check below does not stop, so
    // that row could not fail.
    if (kind == u"unreadable" && ::geteuid() == 0)
        QSKIP("root reads the file anyway");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_s);
    if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(u"fichas.mdb"_s));
    } else if (kind == u"empty" || kind == u"text") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"text")
            file.write("Esto no es un catálogo, sino una nota.\n");
    } else if (kind == u"truncated") {
        writeManyCards(path, u"Título"_s, 2000);
        QFile file(path);
        // Halving the size cuts the written catalogue part way through.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == u"noFicha") {
        fixture::writeDatabase(path, {u"CREATE TABLE Otra (Id INTEGER PRIMARY KEY)"_s});
    } else if (kind == u"unreadable") {
        writeManyCards(path, u"Título"_s, 10);
        // Leaving only the owner's write permission takes away the read permission, even for the
        // owner.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    // The plain open is made before before is sampled, so its reads stay outside the counted span
    // and only the early open's reads are compared.
    const std::optional<Failure> plain = openFailure(path, false);
    QVERIFY(plain);
    const quint64 before = db::Catalogue::readsSoFar();
    const std::optional<Failure> early = openFailure(path, true);
    QVERIFY(early);
    QCOMPARE(early->number, plain->number);
    QCOMPARE(early->description, plain->description);
    QCOMPARE(readsSettled(), before + quint64(reads));
}

void TestReadAhead::fileChangedSinceIsReadAnew_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("awaitRead");
    QTest::newRow("catalogue replaced after the read") << u"catalogue"_s << true;
    QTest::newRow("catalogue replaced during the read") << u"catalogue"_s << false;
    QTest::newRow("empty file replaced after the read") << u"empty"_s << true;
}

void TestReadAhead::fileChangedSinceIsReadAnew()
{
    QFETCH(QString, before);
    QFETCH(bool, awaitRead);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_s);
    const QString newer = dir.filePath(u"newer.mdb"_s);
    if (before == u"catalogue") {
        // 20000 cards keep the read long enough that, in the row not awaiting it, the rename can
        // land while it is still under way.
        writeManyCards(path, u"Antes"_s, 20000);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    writeManyCards(newer, u"Luego"_s, 3);

    db::Connection c = connectionTo(path);
    QVERIFY(readAhead(c, awaitRead));
    // rename replaces path in one step, so between the read ahead and Open the file under that
    // name becomes a three-card catalogue.
    QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
            == 0);
    c.Open();

    const Seen seen = firstTitle(c);
    // Three cards titled from Luego 1 show the open read the new file, not the 20000 Antes cards
    // or the empty file the read ahead saw.
    QCOMPARE(seen.count, 3);
    QCOMPARE(seen.first, u"Luego 1"_s);
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
