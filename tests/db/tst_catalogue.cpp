#include "CatalogueFixture.h"
#include "jetwriter/FromSqlite.h"

#include "common/Error.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/text/TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// SQLite catalogues in every state a writer can leave them: the committed state is what a
// connection reads, and not one byte, time or file of the folder changes. And catalogues that
// change while connections are open.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void committedStateAndNothingWritten_data();
    void committedStateAndNothingWritten();
    void changedFileIsSeen_data();
    void changedFileIsSeen();
    void cardComesFromTheListedCatalogue();
    void restOfTheListedCard_data();
    void restOfTheListedCard();
    void fileColumnsKeepTheirPlaces_data();
    void fileColumnsKeepTheirPlaces();
    void titleOrderOfManyTitles();
    void titleOrderIsIcuSpanishOrder_data();
    void titleOrderIsIcuSpanishOrder();
    void titlesOfEveryTypeInSqlitesOrder();
    void idsApartFromRowIdsFindTheirCards_data();
    void idsApartFromRowIdsFindTheirCards();
};

namespace {

const QString kList = u"SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES "
                      "FROM Ficha order by Titulo asc"_qs;

const QString kColumns = u"TITULO TEXT, AUTOR TEXT, ENLACE TEXT, NIVEL_EDUCATIVO TEXT, "
                         "DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, IDIOMA TEXT, "
                         "FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT"_qs;

QString insert(const QString &id, const QString &titulo,
               const QString &enlace = u"https://example.org"_qs,
               const QString &imagen = u"1.png"_qs)
{
    return u"INSERT INTO Ficha VALUES (%1, '%2', 'A', '%3', 'Primaria', 'Lengua', 'E', 2004, "
           "'I', 'F', 'R', '%4')"_qs.arg(id, titulo, enlace, imagen);
}

// A catalogue in WAL mode holding the one card the statement inserts.
void writeWalCatalogue(const QString &path, const QString &insertStatement)
{
    fixture::writeDatabase(path,
                           {u"PRAGMA journal_mode = WAL"_qs,
                            u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, %1)"_qs.arg(kColumns),
                            insertStatement});
}

// A writer that leaves its commit of sql in the WAL, the database file untouched; null when
// it could not. The caller closes it.
sqlite3 *commitLeftInWal(const QString &path, const char *sql)
{
    sqlite3 *writer = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &writer) != SQLITE_OK
        || sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_exec(writer, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(writer);
        return nullptr;
    }
    return writer;
}

// Every entry of the folder with its size, times to the nanosecond and a digest of its bytes
// (of its first 64 MiB: a several-GB sparse file is otherwise read whole).
QStringList folderState(const QString &folder)
{
    QStringList entries;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot)) {
        const QString path = QDir(folder).filePath(name);
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QFile file(path);
        QByteArray digest;
        if (file.open(QIODevice::ReadOnly))
            digest
                = QCryptographicHash::hash(file.read(64 << 20), QCryptographicHash::Sha1).toHex();
        entries << u"%1 %2 %3.%4 %5.%6 %7"_qs.arg(name)
                       .arg(qint64(st.st_size))
                       .arg(qint64(st.st_mtim.tv_sec))
                       .arg(qint64(st.st_mtim.tv_nsec))
                       .arg(qint64(st.st_ctim.tv_sec))
                       .arg(qint64(st.st_ctim.tv_nsec))
                       .arg(QString::fromLatin1(digest));
    }
    return entries;
}

struct Listing
{
    QStringList ids;
    QStringList titles;
};

Listing list(db::Connection &c)
{
    c.CursorLocation = db::adUseClient;
    std::unique_ptr<db::Recordset> rs = c.Execute(kList);
    Listing seen;
    while (!rs->isEOF()) {
        seen.ids << rs->Fields(0).Value().toString();
        seen.titles << rs->Fields(1).Value().toString();
        rs->MoveNext();
    }
    return seen;
}

// Title, link and picture of card id.
QStringList card(db::Connection &c, int id)
{
    c.CursorLocation = db::adUseClient;
    std::unique_ptr<db::Recordset> rs = c.Execute(u" Select * FROM Ficha where id=%1"_qs.arg(id));
    if (rs->isEOF())
        return {};
    return {rs->Fields(1).Value().toString(), rs->Fields(3).Value().toString(),
            rs->Fields(11).Value().toString()};
}

QString cardTitle(db::Connection &c, int id)
{
    const QStringList fields = card(c, id);
    return fields.isEmpty() ? u"(none)"_qs : fields.first();
}

void open(db::Connection &c, const QString &path)
{
    c.ConnectionString = fixture::connectionText(path);
    c.Open();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) \
    || __has_feature(memory_sanitizer)
#define SANITIZED 1
#endif
#endif

// An address-space ceiling this far above what the process uses now, while alive: a reader
// that takes the whole of a several-GB file runs out of memory under it. Sanitizers reserve
// address space of their own, so it is left off for them.
class AddressSpaceCeiling
{
public:
    explicit AddressSpaceCeiling(rlim_t headroom)
    {
#ifndef SANITIZED
        QFile status(u"/proc/self/statm"_qs);
        if (!status.open(QIODevice::ReadOnly) || ::getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        const rlim_t pages = status.readAll().split(' ').value(0).toULongLong();
        rlimit ceiling = m_saved;
        ceiling.rlim_cur = pages * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
        m_set = ::setrlimit(RLIMIT_AS, &ceiling) == 0;
#else
        Q_UNUSED(headroom);
#endif
    }
    ~AddressSpaceCeiling()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_saved);
    }
    AddressSpaceCeiling(const AddressSpaceCeiling &) = delete;
    AddressSpaceCeiling &operator=(const AddressSpaceCeiling &) = delete;

private:
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

void TestCatalogue::committedStateAndNothingWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("titles");

    const QStringList two{u"Cuentos del mundo"_qs, u"Zoología"_qs};
    QTest::newRow("WAL, commits not checkpointed")
        << u"wal"_qs << QStringList{u"1"_qs, u"2"_qs} << two;
    QTest::newRow("hot rollback journal") << u"journal"_qs << QStringList{u"1"_qs, u"2"_qs} << two;
    QTest::newRow("UTF-16le") << u"UTF-16le"_qs << QStringList{u"2"_qs, u"1"_qs}
                              << QStringList{u"Árbol"_qs, u"Cigüeña"_qs};
    QTest::newRow("UTF-16be") << u"UTF-16be"_qs << QStringList{u"2"_qs, u"1"_qs}
                              << QStringList{u"Árbol"_qs, u"Cigüeña"_qs};
    QTest::newRow("WITHOUT ROWID, a text Id")
        << u"without rowid"_qs << QStringList{u"dos"_qs, u"1"_qs}
        << QStringList{u"Dos"_qs, u"Uno"_qs};
    // A view has no row id, though SQLite answers one (Null) for it.
    QTest::newRow("Ficha a view of a table")
        << u"view"_qs << QStringList{u"2"_qs, u"1"_qs} << QStringList{u"Árbol"_qs, u"Cigüeña"_qs};
    // Not the row id: Id 1 is the second row.
    QTest::newRow("INTEGER PRIMARY KEY DESC")
        << u"key desc"_qs << QStringList{u"7"_qs, u"1"_qs} << QStringList{u"Siete"_qs, u"Uno"_qs};
    QTest::newRow("Ids of every type")
        << u"id types"_qs << QStringList{u"1"_qs, u"2.5"_qs, u"tres"_qs, u"4"_qs, QString()}
        << QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs};
    QTest::newRow("collation and function the reader lacks")
        << u"foreign"_qs << QStringList{u"1"_qs, u"2"_qs} << QStringList{u"Alfa"_qs, u"Beta"_qs};
    QTest::newRow("3 GB file, cards in its first pages")
        << u"sparse"_qs << QStringList{u"1"_qs} << QStringList{u"Cuentos del mundo"_qs};
}

void TestCatalogue::committedStateAndNothingWritten()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, titles);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    const QStringList pending{u"Sin confirmar"_qs};
    if (kind == u"wal") {
        fixture::writeInterrupted(path, fixture::Writer::Wal, {titles[0], titles[1]}, pending);
        QVERIFY(QFileInfo(path + u"-wal"_qs).size() > QFileInfo(path).size());
    } else if (kind == u"journal") {
        fixture::writeInterrupted(path, fixture::Writer::HotJournal, {titles[0], titles[1]},
                                  pending);
        QVERIFY(QFileInfo(path + u"-journal"_qs).size() > 0);
    } else if (kind.startsWith(u"UTF-16")) {
        fixture::writeDatabase(path,
                               {u"PRAGMA encoding = '%1'"_qs.arg(kind),
                                u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, %1)"_qs.arg(kColumns),
                                insert(u"1"_qs, u"Cigüeña"_qs), insert(u"2"_qs, u"Árbol"_qs)});
    } else if (kind == u"without rowid") {
        fixture::writeDatabase(
            path,
            {u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, %1) WITHOUT ROWID"_qs.arg(kColumns),
             insert(u"1"_qs, u"Uno"_qs), insert(u"'dos'"_qs, u"Dos"_qs)});
    } else if (kind == u"view") {
        fixture::writeDatabase(path,
                               {u"CREATE TABLE Datos (Id INTEGER PRIMARY KEY, %1)"_qs.arg(kColumns),
                                u"CREATE VIEW Ficha AS SELECT * FROM Datos"_qs,
                                insert(u"1"_qs, u"Cigüeña"_qs).replace(u"Ficha"_qs, u"Datos"_qs),
                                insert(u"2"_qs, u"Árbol"_qs).replace(u"Ficha"_qs, u"Datos"_qs)});
    } else if (kind == u"key desc") {
        fixture::writeDatabase(
            path,
            {u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY DESC, %1)"_qs.arg(kColumns),
             insert(u"7"_qs, u"Siete"_qs), insert(u"1"_qs, u"Uno"_qs)});
    } else if (kind == u"id types") {
        fixture::writeDatabase(path,
                               {u"CREATE TABLE Ficha (Id, %1)"_qs.arg(kColumns),
                                insert(u"1"_qs, u"A"_qs), insert(u"2.5"_qs, u"B"_qs),
                                insert(u"'tres'"_qs, u"C"_qs), insert(u"x'34'"_qs, u"D"_qs),
                                insert(u"NULL"_qs, u"E"_qs)});
    } else if (kind == u"foreign") {
        fixture::writeDatabase(
            path,
            {u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT COLLATE ajena, AUTOR TEXT, ENLACE TEXT, "
             "NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, IDIOMA TEXT, "
             "FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT, PRIMARY KEY (TITULO, Id)) WITHOUT ROWID"_qs,
             u"CREATE INDEX por_ajena ON Ficha (ajena(DESCRIPTORES))"_qs,
             u"CREATE VIEW Ajena AS SELECT ajena(TITULO) FROM Ficha ORDER BY 1 COLLATE ajena"_qs,
             u"CREATE TRIGGER al_insertar AFTER INSERT ON Ficha BEGIN SELECT ajena(1); END"_qs,
             insert(u"2"_qs, u"Beta"_qs), insert(u"1"_qs, u"Alfa"_qs)},
            {u"ajena"_qs});
    } else if (kind == u"sparse") {
        fixture::writeCatalogue(path, {{1, titles[0], u"Primaria"_qs, u"Lengua"_qs}});
        QFile file(path);
        QVERIFY(file.resize(qint64(3) << 30)); // a hole: no disk, and a whole read would be 3 GB
    }
    const QStringList before = folderState(dir.path());

    Listing seen;
    QString card;
    {
        const AddressSpaceCeiling ceiling(rlim_t(1) << 30);
        db::Connection c;
        open(c, path);
        seen = list(c);
        card = cardTitle(c, 1);
    }
    QCOMPARE(seen.titles, titles);
    QCOMPARE(seen.ids, ids);
    QCOMPARE(card, titles.at(ids.indexOf(u"1"_qs)));
    QCOMPARE(folderState(dir.path()), before);
}

void TestCatalogue::changedFileIsSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("replaced by a newer copy") << u"replace"_qs;
    QTest::newRow("rewritten in place, same size, same modification time") << u"rewrite"_qs;
    QTest::newRow("a commit in the WAL only") << u"wal"_qs;
    QTest::newRow("deleted") << u"delete"_qs;
}

void TestCatalogue::changedFileIsSeen()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    const QString newer = dir.filePath(u"newer.mdb"_qs);
    fixture::writeCatalogue(path, {{1, u"Antes"_qs, u"Primaria"_qs, u"Lengua"_qs}});
    fixture::writeCatalogue(newer, {{1, u"Luego"_qs, u"Primaria"_qs, u"Lengua"_qs}});

    sqlite3 *writer = nullptr;
    if (change == u"wal")
        writeWalCatalogue(path, insert(u"1"_qs, u"Antes"_qs));
    db::Connection c;
    open(c, path);
    QCOMPARE(list(c).titles, QStringList{u"Antes"_qs});

    if (change == u"replace") {
        QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
                == 0);
    } else if (change == u"rewrite") {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QFile from(newer);
        QVERIFY(from.open(QIODevice::ReadOnly));
        const QByteArray bytes = from.readAll();
        QCOMPARE(bytes.size(), qsizetype(st.st_size));
        QFile to(path);
        QVERIFY(to.open(QIODevice::ReadWrite)); // in place: same inode
        QCOMPARE(to.write(bytes), bytes.size());
        to.close();
        const timespec times[2] = {st.st_atim, st.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    } else if (change == u"wal") {
        writer = commitLeftInWal(path, "UPDATE Ficha SET TITULO = 'Luego'");
        QVERIFY(writer);
    } else if (change == u"delete") {
        QVERIFY(QFile::remove(path));
    }

    if (change == u"delete") {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0) {
                    list(c);
                } else {
                    db::Connection later;
                    open(later, path);
                }
                QFAIL("read a catalogue that is gone");
            } catch (const orlaneva::Error &e) {
                QCOMPARE(e.number(), db::ErrorNumber::OpenFailed);
                QCOMPARE(e.description(), u"No se pudo encontrar el archivo '%1'."_qs.arg(path));
            }
        }
        return;
    }
    QCOMPARE(list(c).titles, QStringList{u"Luego"_qs});
    db::Connection later;
    open(later, path);
    QCOMPARE(list(later).titles, QStringList{u"Luego"_qs});
    sqlite3_close(writer);
}

void TestCatalogue::cardComesFromTheListedCatalogue()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    const QString newer = dir.filePath(u"newer.mdb"_qs);
    fixture::writeCatalogue(path, {{1, u"Listada"_qs, u"Primaria"_qs, u"Lengua"_qs}});
    fixture::writeCatalogue(newer,
                            {{1, u"Otra"_qs, u"Primaria"_qs, u"Lengua"_qs},
                             {2, u"Nueva"_qs, u"Primaria"_qs, u"Lengua"_qs}});

    db::Connection search;
    open(search, path);
    QCOMPARE(list(search).titles, QStringList{u"Listada"_qs});
    QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
            == 0);

    // The card chosen from that list, on a connection of its own, twice (as the card window
    // reads it again for its link).
    for (int read = 0; read < 2; ++read) {
        db::Connection card;
        open(card, path);
        card.readAsListed();
        QCOMPARE(cardTitle(card, 1), u"Listada"_qs);
    }
    // Any other connection, and the next search, see the new file; then cards come from it.
    db::Connection other;
    open(other, path);
    QCOMPARE(cardTitle(other, 1), u"Otra"_qs);
    QCOMPARE(list(search).titles, (QStringList{u"Nueva"_qs, u"Otra"_qs}));
    db::Connection card;
    open(card, path);
    card.readAsListed();
    QCOMPARE(cardTitle(card, 2), u"Nueva"_qs);
}

// The columns no search reads come from the file when a card is read. While the file keeps
// the bytes that were listed (renamed over, deleted, a commit left in a WAL not read), the
// listed card is read whole from them; once it has been written to, the listed state is gone:
// the rest of the card is the file's as it now is when the row still holds the card listed
// (its Id, title, level and descriptors), and the card is refused, never mixed with another
// row's link and picture, when it does not.
void TestCatalogue::restOfTheListedCard_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("afterTitle"); // of the row under the listed card's row id
    QTest::addColumn<QString>("afterLevel");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("error");
    const QStringList listed{u"Listada"_qs, u"https://example.org/antes"_qs, u"antes.png"_qs};
    const QStringList now{u"Listada"_qs, u"https://example.org/luego"_qs, u"luego.png"_qs};
    const QString same = u"Listada"_qs;
    const QString level = u"Primaria"_qs;
    const int refused = db::ErrorNumber::RecordDeleted;
    QTest::newRow("unchanged") << u"none"_qs << same << level << listed << 0;
    QTest::newRow("renamed over") << u"rename"_qs << u"Otra"_qs << level << listed << 0;
    QTest::newRow("deleted, open still") << u"delete"_qs << same << level << listed << 0;
    QTest::newRow("a later commit in the WAL only") << u"wal"_qs << same << level << listed << 0;
    QTest::newRow("rewritten in place, the same card with a new link")
        << u"rewrite"_qs << same << level << now << 0;
    QTest::newRow("rewritten in place, another card under the row id")
        << u"rewrite"_qs << u"Otra"_qs << level << QStringList() << refused;
    QTest::newRow("rewritten in place, the title kept, another level")
        << u"rewrite"_qs << same << u"Secundaria"_qs << QStringList() << refused;
    // What was rolled back in memory belongs to the old bytes, never laid over the new ones.
    QTest::newRow("hot journal, then rewritten in place")
        << u"journal"_qs << same << level << now << 0;
    QTest::newRow("hot journal, then another card written in place")
        << u"journal"_qs << u"Otra"_qs << level << QStringList() << refused;
    QTest::newRow("card gone from the file")
        << u"gone"_qs << same << level << QStringList() << refused;
}

void TestCatalogue::restOfTheListedCard()
{
    QFETCH(QString, change);
    QFETCH(QString, afterTitle);
    QFETCH(QString, afterLevel);
    QFETCH(QStringList, shown);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    const QString newer = dir.filePath(u"newer.mdb"_qs);
    const fixture::Card before{1,
                               u"Listada"_qs,
                               u"Primaria"_qs,
                               u"Lengua"_qs,
                               u"https://example.org/antes"_qs,
                               u"antes.png"_qs};
    fixture::Card after = before;
    after.titulo = afterTitle;
    after.nivel = afterLevel;
    after.enlace = u"https://example.org/luego"_qs;
    after.imagen = u"luego.png"_qs;
    // The interrupted writer's committed card has descriptors of its own.
    if (change == u"journal")
        after.descriptores = u"Lengua y literatura"_qs;
    fixture::writeCatalogue(path, {before});
    fixture::writeCatalogue(
        newer,
        {change == u"gone" ? fixture::Card{2, u"Otra"_qs, u"Primaria"_qs, u"Lengua"_qs} : after});
    if (change == u"journal")
        fixture::writeInterrupted(path, fixture::Writer::HotJournal, {u"Listada"_qs},
                                  {u"Sin confirmar"_qs});
    if (change == u"wal")
        writeWalCatalogue(
            path, insert(u"1"_qs, u"Listada"_qs, u"https://example.org/antes"_qs, u"antes.png"_qs));

    db::Connection search;
    open(search, path);
    QCOMPARE(list(search).titles, QStringList{u"Listada"_qs});
    // The card window's connection, opened before the change, as it is on a double-click.
    db::Connection window;
    open(window, path);
    window.readAsListed();

    sqlite3 *writer = nullptr;
    if (change == u"rename") {
        QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
                == 0);
    } else if (change == u"delete") {
        QVERIFY(QFile::remove(path));
    } else if (change == u"rewrite" || change == u"gone" || change == u"journal") {
        QVERIFY(!QFile::exists(path + u"-journal"_qs) || QFile::remove(path + u"-journal"_qs));
        QFile from(newer);
        QFile to(path);
        QVERIFY(from.open(QIODevice::ReadOnly)
                && to.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QVERIFY(to.write(from.readAll()) > 0);
    } else if (change == u"wal") {
        writer = commitLeftInWal(path,
                                 "UPDATE Ficha SET ENLACE = 'https://example.org/luego', "
                                 "IMAGEN = 'luego.png'");
        QVERIFY(writer);
    }
    // Read twice, as the card window reads it for its caption and picture, then its link.
    for (int read = 0; read < 2; ++read) {
        QString description;
        QStringList seen;
        int number = 0;
        try {
            seen = card(window, 1);
        } catch (const orlaneva::Error &e) {
            number = e.number();
            description = e.description();
        }
        QCOMPARE(number, error);
        QCOMPARE(seen, shown);
        if (error)
            QVERIFY2(description.contains(path) && description.contains(u"ha cambiado"_qs),
                     qPrintable(description));
    }
    sqlite3_close(writer);
}

// `Select *` gives the columns SQLite itself gives for the file's table, in its order, whatever
// words their declared types hold: a searched column (held in memory) and others (read from
// the file) alike.
void TestCatalogue::fileColumnsKeepTheirPlaces_data()
{
    QTest::addColumn<QString>("declared");
    for (const char *type : {"TEXT HIDDEN", "HIDDEN", "hidden text", "HIDDEN VARCHAR(80)",
                             "DECIMAL(10,5)", "", "TEXT COLLATE NOCASE", "BLOB", "REAL", "ANY"})
        QTest::newRow(type) << QString::fromUtf8(type);
    QTest::newRow("computed column")
        << u"TEXT GENERATED ALWAYS AS ('calculado ' || TITULO) VIRTUAL"_qs;
}

void TestCatalogue::fileColumnsKeepTheirPlaces()
{
    QFETCH(QString, declared);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    // The odd type on a searched column and on two the card window does not read.
    const QString create
        = u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, AUTOR %1, ENLACE TEXT, "
          "NIVEL_EDUCATIVO %2, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, "
          "IDIOMA TEXT, FORMATO %1, RESUMEN TEXT, IMAGEN TEXT)"_qs.arg(
              declared, declared.contains(u"GENERATED"_qs) ? u"TEXT"_qs : declared);
    const QString values = declared.contains(u"GENERATED"_qs)
        ? u"(Id, TITULO, ENLACE, NIVEL_EDUCATIVO, DESCRIPTORES, EDITORIAL, ANIO, IDIOMA, "
          "RESUMEN, IMAGEN) VALUES (1, 'Mapa', 'https://example.org/mapa', 'Primaria', "
          "'Lengua', 'E', 2004, 'I', 'R', 'mapa.png')"_qs
        : u"VALUES (1, 'Mapa', 'Autora', 'https://example.org/mapa', 'Primaria', 'Lengua', "
          "'E', 2004, 'I', 'F', 'R', 'mapa.png')"_qs;
    fixture::writeDatabase(path, {create, u"INSERT INTO Ficha "_qs + values});

    // What SQLite itself gives for the file's table.
    QStringList names;
    QStringList expected;
    sqlite3 *file = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &file, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt *all = nullptr;
    QCOMPARE(sqlite3_prepare_v2(file, "SELECT * FROM Ficha", -1, &all, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(all), SQLITE_ROW);
    for (int i = 0; i < sqlite3_column_count(all); ++i) {
        names << QString::fromUtf8(sqlite3_column_name(all, i));
        expected << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(all, i)));
    }
    sqlite3_finalize(all);
    sqlite3_close(file);

    db::Connection c;
    open(c, path);
    c.CursorLocation = db::adUseClient;
    const std::unique_ptr<db::Recordset> rs = c.Execute(u" Select * FROM Ficha where id=1"_qs);
    QCOMPARE(rs->RecordCount(), 1);
    QStringList seenNames;
    QStringList seen;
    for (int i = 0; i < rs->FieldCount(); ++i) {
        seenNames << rs->Fields(i).Name();
        seen << rs->Fields(i).Value().toString();
    }
    QCOMPARE(seenNames, names);
    QCOMPARE(seen, expected);
    QCOMPARE(card(c, 1), (QStringList{u"Mapa"_qs, u"https://example.org/mapa"_qs, u"mapa.png"_qs}));
    // The level is still searched.
    const std::unique_ptr<db::Recordset> found
        = c.Execute(u"SELECT Ficha.Id FROM Ficha where NIVEL_EDUCATIVO like '%primaria%'"_qs);
    QCOMPARE(found->RecordCount(), 1);
}

// Thousands of titles that share long beginnings, differ only in case and accents, or hold
// numbers and other letters come out exactly in the collation's order, equal titles by their
// Id.
void TestCatalogue::titleOrderOfManyTitles()
{
    QStringList titles;
    const QStringList heads{u""_qs,
                            u"Taller de lectura "_qs,
                            u"Taller de lectura compartida para el aula "_qs,
                            u"TALLER DE LECTURA COMPARTIDA PARA EL AULA "_qs,
                            u"Tállér de lectura compartida "_qs,
                            u"Unidad "_qs,
                            u"Ñandú "_qs,
                            u"Ωmega "_qs,
                            u"Cuentosdelmu"_qs, // twelve letters, then what tells them apart
                            u"Unidad 12345 "_qs, // a number of many digits
                            u"Tema 7 de "_qs};
    const QStringList tails{u""_qs,  u"a"_qs,   u"A"_qs,       u"á"_qs,       u"b"_qs, u"n"_qs,
                            u"ñ"_qs, u"10"_qs,  u"2"_qs,       u"02"_qs,      u"ß"_qs, u"ø"_qs,
                            u" "_qs, u"  x"_qs, u"el aula"_qs, u"El Aula"_qs, u"zz"_qs};
    for (const QString &head : heads)
        for (const QString &tail : tails)
            for (const QString &more : {QString(), u" y más"_qs, u" 3"_qs})
                titles << head + tail + more;
    // One word in every case and accent: equal but for the tie-break.
    for (const QString &a : {u"a"_qs, u"A"_qs, u"á"_qs, u"Á"_qs})
        for (const QString &u : {u"u"_qs, u"U"_qs, u"ú"_qs, u"ü"_qs, u"Ü"_qs})
            for (const QString &l : {u"l"_qs, u"L"_qs})
                titles << a + u + l + a;
    // Repeats, so that the title column keeps each value once.
    const qsizetype distinct = titles.size();
    for (qsizetype i = 0; i < distinct; i += 3)
        titles << titles[i] << titles[i];

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    QStringList rows;
    for (qsizetype i = 0; i < titles.size(); ++i)
        rows << u"(%1, '%2', 'Primaria', 'Lengua')"_qs.arg(i + 1).arg(titles[i]);
    fixture::writeDatabase(path,
                           {u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, %1)"_qs.arg(kColumns),
                            u"INSERT INTO Ficha (Id, TITULO, NIVEL_EDUCATIVO, DESCRIPTORES) "
                            "VALUES "_qs
                                + rows.join(u", "_qs)});
    db::Connection c;
    open(c, path);
    const Listing seen = list(c);
    QCOMPARE(seen.titles.size(), titles.size());
    QStringList sortedSeen = seen.titles, sortedWritten = titles;
    sortedSeen.sort();
    sortedWritten.sort();
    QCOMPARE(sortedSeen, sortedWritten);
    // Each title against the next by the collation SQLite orders with.
    sqlite3 *plain = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &plain), SQLITE_OK);
    db::installSpanishCollation(plain);
    sqlite3_stmt *compare = nullptr;
    QCOMPARE(sqlite3_prepare_v2(plain, "SELECT (?1 > ?2 COLLATE ES) - (?1 < ?2 COLLATE ES)", -1,
                                &compare, nullptr),
             SQLITE_OK);
    const auto guard = qScopeGuard([&] {
        sqlite3_finalize(compare);
        sqlite3_close(plain);
    });
    for (qsizetype i = 1; i < seen.titles.size(); ++i) {
        const QByteArray a = seen.titles[i - 1].toUtf8();
        const QByteArray b = seen.titles[i].toUtf8();
        sqlite3_bind_text(compare, 1, a.constData(), int(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(compare, 2, b.constData(), int(b.size()), SQLITE_STATIC);
        QCOMPARE(sqlite3_step(compare), SQLITE_ROW);
        const int order = sqlite3_column_int(compare, 0);
        sqlite3_reset(compare);
        if (order > 0 || (order == 0 && seen.ids[i - 1].toLongLong() > seen.ids[i].toLongLong()))
            QFAIL(qPrintable(u"«%1» (%2) before «%3» (%4)"_qs.arg(
                seen.titles[i - 1], seen.ids[i - 1], seen.titles[i], seen.ids[i])));
    }
}

namespace {

// A title as a Spanish catalogue holds them: words in any case, with or without their
// accents, numbers, ordinals, decimals, ranges and dates, opening and closing marks, and the
// letters and forms that have no canonical decomposition.
QString randomSpanishTitle(QRandomGenerator &random)
{
    static const QStringList words{
        u"Lección"_qs,  u"leccion"_qs, u"Unidad"_qs,   u"unidad"_qs, u"Tema"_qs,
        u"niño"_qs,     u"Niños"_qs,   u"nino"_qs,     u"NIÑO"_qs,   u"año"_qs,
        u"ano"_qs,      u"Árbol"_qs,   u"arbol"_qs,    u"la"_qs,     u"La"_qs,
        u"las"_qs,      u"casa"_qs,    u"lacasa"_qs,   u"de"_qs,     u"evaluación"_qs,
        u"ESO"_qs,      u"parte"_qs,   u"pingüino"_qs, u"Straße"_qs, u"strasse"_qs,
        u"Æsop"_qs,     u"Œuvre"_qs,   u"Øre"_qs,      u"Łódź"_qs,   u"Đuro"_qs,
        u"ﬁesta"_qs,    u"fiesta"_qs,  u"Ｚorro"_qs,   u"m²"_qs,     u"H₂O"_qs,
        u"ω"_qs,        u"z"_qs,       u"Nº"_qs,       u"no"_qs,     u"Educación"_qs,
        u"educacion"_qs};
    static const QStringList opening{u""_qs, u""_qs, u"¿"_qs, u"¡"_qs, u"«"_qs, u"\""_qs, u"("_qs};
    static const QStringList closing{u""_qs,  u""_qs,  u"?"_qs, u"!"_qs, u"»"_qs,
                                     u"."_qs, u","_qs, u":"_qs, u")"_qs};
    const auto pick = [&random](const QStringList &from) {
        return from.at(int(random.bounded(int(from.size()))));
    };
    const auto number = [&random]() {
        const int n = int(random.bounded(130));
        switch (random.bounded(8)) {
        case 0:
            return u"0%1"_qs.arg(n);
        case 1:
            return u"%1.%2"_qs.arg(n).arg(random.bounded(12));
        case 2:
            return u"%1-%2"_qs.arg(n).arg(n + 1);
        case 3:
            return u"%1/%2/%3"_qs.arg(random.bounded(1, 29))
                .arg(random.bounded(1, 13))
                .arg(random.bounded(1990, 2030));
        case 4:
            return u"%1%2"_qs.arg(n).arg(random.bounded(2) ? u"º"_qs : u"ª"_qs);
        default:
            return QString::number(n);
        }
    };
    QString title = pick(opening);
    const int parts = int(random.bounded(1, 6));
    for (int i = 0; i < parts; ++i) {
        if (i > 0)
            title += random.bounded(12) == 0 ? u""_qs : u" "_qs;
        title += random.bounded(3) == 0 ? number() : pick(words);
    }
    return title + pick(closing);
}

} // namespace

void TestCatalogue::titleOrderIsIcuSpanishOrder_data()
{
    QTest::addColumn<bool>("jet");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("beginning"); // shared by every title

    QTest::newRow("SQLite, every title once") << false << 3000 << 1 << QString();
    QTest::newRow("SQLite, each title thrice, kept once") << false << 1000 << 3 << QString();
    QTest::newRow("SQLite, enough titles for both cores") << false << 45000 << 1 << QString();
    QTest::newRow("SQLite, titles sharing a long beginning")
        << false << 3000 << 1 << u"Colección de lecturas para la escuela, volumen "_qs;
    QTest::newRow("Jet, its index") << true << 3000 << 1 << QString();
}

// Random Spanish titles listed by the search statement come out in the order of ICU's own
// Spanish collator with the same options, equal titles by their Id.
void TestCatalogue::titleOrderIsIcuSpanishOrder()
{
    QFETCH(bool, jet);
    QFETCH(int, distinct);
    QFETCH(int, copies);
    QFETCH(QString, beginning);

    QRandomGenerator random(2024);
    QStringList titles;
    for (int i = 0; i < distinct; ++i)
        titles << beginning + randomSpanishTitle(random);
    QList<fixture::Card> cards;
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString &t : titles)
            cards.append({qint64(cards.size() + 1), t, u"Primaria"_qs, u"Lengua"_qs});
    }
    // Written in another order than the Ids', so that ties are not in place already.
    std::reverse(cards.begin(), cards.end());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    if (jet) {
        const QString source = dir.filePath(u"source.sqlite"_qs);
        fixture::writeCatalogue(source, cards);
        jetwriter::copyFromSqlite(source, path);
    } else {
        fixture::writeCatalogue(path, cards);
    }

    // ICU's Spanish collator: numbers by value, punctuation and symbols shifted (ignored),
    // capitals first among equals, blanks letters before a.
    UErrorCode status = U_ZERO_ERROR;
    UCollator *spanish = ucol_open("es", &status);
    int32_t length = 0;
    const UChar *tailoring = ucol_getRules(spanish, &length);
    std::u16string rules(tailoring, tailoring + length);
    ucol_close(spanish);
    rules += u"&[before 1]a<' '";
    UParseError error;
    UCollator *reference = ucol_openRules(rules.data(), int32_t(rules.size()), UCOL_ON,
                                          UCOL_TERTIARY, &error, &status);
    ucol_setAttribute(reference, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(reference, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    ucol_setAttribute(reference, UCOL_CASE_FIRST, UCOL_UPPER_FIRST, &status);
    ucol_setMaxVariable(reference, UCOL_REORDER_CODE_CURRENCY, &status);
    QVERIFY2(U_SUCCESS(status), u_errorName(status));
    QList<fixture::Card> expected = cards;
    std::stable_sort(
        expected.begin(), expected.end(), [&](const fixture::Card &a, const fixture::Card &b) {
            const QString ta = a.titulo.toString(), tb = b.titulo.toString();
            const UCollationResult order = ucol_strcoll(
                reference, reinterpret_cast<const UChar *>(ta.utf16()), int32_t(ta.size()),
                reinterpret_cast<const UChar *>(tb.utf16()), int32_t(tb.size()));
            return order == UCOL_LESS || (order == UCOL_EQUAL && a.id < b.id);
        });
    ucol_close(reference);

    db::Connection c;
    open(c, path);
    const Listing seen = list(c);
    QCOMPARE(seen.ids.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (seen.ids[i].toLongLong() != expected[i].id)
            QFAIL(qPrintable(u"place %1: «%2» (%3), expected «%4» (%5)"_qs.arg(i).arg(
                seen.titles[i], seen.ids[i], expected[i].titulo.toString(),
                QString::number(expected[i].id))));
    }
}

// A title column without a type keeps each value's: the cards come out as SQLite itself orders
// them with the Spanish collation (Null, numbers by value, texts, blobs by their bytes), equal
// titles by their Id, however the values repeat among many rows. A text and a blob of the same
// bytes, and a whole and a real number of the same value, are different values.
void TestCatalogue::titlesOfEveryTypeInSqlitesOrder()
{
    const QStringList values{u"NULL"_qs, u"7"_qs, u"7.0"_qs, u"2.5"_qs, u"-3"_qs, u"'7'"_qs,
                             u"x'37'"_qs, u"'alfa'"_qs, u"'Alfa'"_qs, u"'álfa'"_qs, u"'Tema 10'"_qs,
                             u"'Tema 9'"_qs, u"x'00'"_qs, u"''"_qs, u"x''"_qs,
                             // Apart by one, as no double can tell; the real equals the first.
                             u"9007199254740992"_qs, u"9007199254740993"_qs,
                             u"9007199254740992.0"_qs};
    QStringList rows;
    for (int i = 0; i < 5000; ++i) {
        // Now and then a title of its own, so that the values are not all met at first.
        const QString title
            = i % 7 == 0 ? u"'Unidad %1'"_qs.arg(i) : values[int((i * 7919LL) % values.size())];
        rows << u"(%1, %2, 'Primaria', 'Lengua')"_qs.arg(5000 - i).arg(title);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    fixture::writeDatabase(path,
                           {u"CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, TITULO, AUTOR, "
                            "ENLACE, NIVEL_EDUCATIVO, DESCRIPTORES, EDITORIAL, ANIO, "
                            "IDIOMA, FORMATO, RESUMEN, IMAGEN)"_qs,
                            u"INSERT INTO Ficha (Id, TITULO, NIVEL_EDUCATIVO, DESCRIPTORES) "
                            "VALUES "_qs
                                + rows.join(u", "_qs)});

    QStringList expected;
    sqlite3 *plain = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    db::installSpanishCollation(plain);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(plain, "SELECT Id FROM Ficha ORDER BY TITULO COLLATE ES, Id", -1,
                                &statement, nullptr),
             SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        expected << QString::number(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(plain);

    db::Connection c;
    open(c, path);
    QCOMPARE(list(c).ids, expected);
}

// An Id that is not the row id is looked up in an index of its own: each Id finds every card
// that holds it, as SQLite finds them in the file, whether Ids rise as the cards were written,
// repeat or come in any order.
void TestCatalogue::idsApartFromRowIdsFindTheirCards_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("rising") << QList<int>{1, 2, 4, 8, 9};
    QTest::newRow("repeated, in any order") << QList<int>{5, 3, 5, 9, 3, 1, 5};
    QTest::newRow("falling") << QList<int>{9, 7, 4, 2};
}

void TestCatalogue::idsApartFromRowIdsFindTheirCards()
{
    QFETCH(QList<int>, ids);
    QStringList rows;
    for (qsizetype i = 0; i < ids.size(); ++i)
        rows << u"(%1, 'Tema %2', 'Primaria', 'Lengua')"_qs.arg(ids[i]).arg(i);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"fichas.mdb"_qs);
    fixture::writeDatabase(
        path,
        {u"CREATE TABLE Ficha (Id INTEGER, %1)"_qs.arg(kColumns),
         u"INSERT INTO Ficha (Id, TITULO, NIVEL_EDUCATIVO, DESCRIPTORES) VALUES "_qs
             + rows.join(u", "_qs)});
    db::Connection c;
    open(c, path);
    c.CursorLocation = db::adUseClient;
    for (int id = 0; id <= 10; ++id) {
        QStringList expected;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (ids[i] == id)
                expected << u"Tema %1"_qs.arg(i);
        }
        QStringList seen;
        const std::unique_ptr<db::Recordset> rs
            = c.Execute(u"SELECT TITULO FROM Ficha WHERE Id = %1"_qs.arg(id));
        for (; !rs->isEOF(); rs->MoveNext())
            seen << rs->Fields(0).Value().toString();
        QCOMPARE(seen, expected);
    }
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
