#include "app/Module1.h"
#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "common/Error.h"
#include "db/EngineLimits.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"
#include "toolkit/desktop/Desktop.h"

#include "CatalogueFixture.h"
#include "EveryWindow.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Start-up waits about three seconds of clock; this clock gets there in a few hundred readings.
class FastClock
{
public:
    FastClock()
    {
        // The closure captures this, so the destructor clears the hook before m_now goes away.
        // Each reading adds 0.05, so 60 readings cover three seconds (500.05, 500.10, … 503.00).
        tk::setClockForTesting([this] { return m_now += 0.05; });
    }
    ~FastClock() { tk::setClockForTesting(nullptr); }

private:
    // Starts well above zero and grows only when the clock is read.
    double m_now = 500.0;
};

// Answers as the desktop does, refusals included, but starts nothing.
class DesktopStandIn
{
public:
    DesktopStandIn()
    {
        // Every request goes through desktopTarget. A non-empty refusal is shown as an exclamation
        // box, which a MsgBoxRecorder counts among the case's messages, and its result is returned
        // in place of SE_OK. Accepted targets are only recorded.
        tk::setShellExecuteHandler([this](const tk::ShellExecuteRequest &request) {
            const tk::DesktopTarget target = tk::desktopTarget(request.file);
            if (!target.refusal.isEmpty()) {
                tk::MsgBox(target.refusal, tk::vbExclamation);
                return target.result;
            }
            opened << target.target;
            return int(tk::SE_OK);
        });
    }
    ~DesktopStandIn() { tk::setShellExecuteHandler(nullptr); }
    // Accepted targets in the order they came; tests compare the list whole, so order and count
    // both matter.
    QStringList opened;
};

// Builds a fresh SQLite file from the statements in order; the old file is removed first so no
// earlier table survives. A failing QVERIFY here leaves only this helper, so callers check
// QTest::currentTestFailed afterwards.
void sqlite(const QString &path, const QStringList &statements)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    QVERIFY(sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK);
    for (const QString &statement : statements) {
        char *message = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &message);
        // On failure, the text sqlite3_exec filled in becomes the failure message.
        QVERIFY2(rc == SQLITE_OK, message);
    }
    sqlite3_close(db);
}

// Every file and folder under root: path, size, modification time and a digest of the bytes.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are listed too, so a journal, lock or socket left beside the
    // catalogue would show.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray digest;
        QFile file(info.filePath());
        // The first 64 MiB: a several-GB sparse catalogue is not read whole; the change time
        // shows any write anyway.
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            digest
                = QCryptographicHash::hash(file.read(64 << 20), QCryptographicHash::Sha1).toHex();
        // One line per entry: relative path, size, modification time, change time and hex digest.
        // The digest is empty for folders and unreadable files. A chmod alters only the change
        // time and still shows.
        entries << u"%1 %2 %3 %4 %5"_s.arg(QDir(root).relativeFilePath(info.filePath()))
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(info.metadataChangeTime().toMSecsSinceEpoch())
                       .arg(QString::fromLatin1(digest));
    }
    // Sorted, so two snapshots compare equal whatever order the iterator walks in.
    entries.sort();
    return entries;
}

// Whether another process holds the per-user instance name, without keeping it.
bool instanceTaken()
{
    // The name goes into the abstract namespace: sun_path's first byte stays zero from the zeroed
    // addr, and the name follows it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = "orlaneva-instance-" + QByteArray::number(uint(::getuid()));
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    // The length counts the leading zero byte and the name, with no closing zero. For uid 1000 the
    // name "orlaneva-instance-1000" is 22 bytes, so the path takes 23.
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    // bind fails while another socket holds the name. Closing fd releases any name this call took,
    // so the check leaves nothing held.
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0;
    ::close(fd);
    return taken;
}

bool copyTree(const QString &from, const QString &to)
{
    // Folders are made with mkpath and files copied with QFile::copy, which does not overwrite.
    // The first failing step returns false and leaves what was copied so far.
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString target = to + u"/"_s + QDir(from).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(it.filePath(), target))
            return false;
    }
    return true;
}

// The built program with its sample catalogue, copied into root's folder app: the program's
// path, or an empty text when the copy failed.
QString copyProgram(const QTemporaryDir &root)
{
    const QString app = root.filePath(u"app"_s);
    // An invalid temporary root or any failed copy gives an empty text, which callers check with
    // QVERIFY.
    if (!root.isValid() || !copyTree(QStringLiteral(ORLANEVA_APP_DIR), app))
        return {};
    // Only the file name of ORLANEVA_PROGRAM is kept, so the path points into the copy and not at
    // the built program.
    return app + u"/"_s + QFileInfo(QStringLiteral(ORLANEVA_PROGRAM)).fileName();
}

// Bitwise CRC-32 of the kind PNG chunks carry, low bit first. 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the polynomial is mixed in only then. For empty input crc
// stays 0xFFFFFFFF and the result is 0.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that claims 30000 x 30000 pixels in its header and carries none.
QByteArray hugePng()
{
    // Four bytes, most significant first, as PNG stores lengths and sizes: be(13) gives 00 00 00
    // 0D.
    auto be = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // The header chunk's type and its 13 data bytes: width 30000, height 30000, then five bytes as
    // given. That is 900 million pixels claimed.
    const QByteArray ihdr = "IHDR" + be(30000) + be(30000) + QByteArray("\x08\x02\0\0\0", 5);
    // Signature, then the header chunk with its length and a CRC over type and data, then IDAT and
    // IEND chunks each of length zero. The file is well formed but holds no image data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc32(ihdr)) + be(0) + "IDAT"
        + be(crc32("IDAT")) + be(0) + "IEND" + be(crc32("IEND"));
}

// %1 is the Id column's declared type: arg(u"TEXT") declares Id TEXT, and arg(QString()) leaves Id
// untyped, so each value keeps its own storage class.
const QString kTwelve = u"CREATE TABLE Ficha (Id %1, TITULO TEXT, AUTOR TEXT, ENLACE TEXT,"
                        " NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER,"
                        " IDIOMA TEXT, FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT)"_s;

testing::Card card(const QString &titulo, const QString &imagen = u"1.png"_s)
{
    // A card with Id 1, the given title and picture name, and fixed level, descriptors and link.
    // The default 1.png is the picture each test writes into Fichas.
    return {1, titulo, u"Primaria"_s, u"Lengua y literatura"_s, u"https://example.org"_s, imagen};
}

// Changes to the folder made while the program runs: after start-up, or between the search
// and the double-click on its first row.
std::function<void()> afterStartup;
// Both hooks are cleared before each data row; prepare sets one only for the cases that change the
// catalogue mid-session.
std::function<void()> afterSearch;
// The folder those changes are made in, and what it holds right after them.
QString changedFolder;
// Taken right after the hook runs, because the final comparison must expect the changed folder and
// not the one from before the session.
QStringList folderAfterChange;

QString insertCard(const QString &id, const QString &titulo)
{
    // The Id is pasted raw, so callers pass SQL literals such as 1, '010', x'33', NULL or 2.5. The
    // title is quoted as given, so it must contain no apostrophe.
    return u"INSERT INTO Ficha VALUES (%1, '%2', 'A', 'https://example.org', 'Primaria', "
           "'Lengua y literatura', 'E', 2004, 'I', 'F', 'R', '1.png')"_s.arg(id, titulo);
}

// The catalogue at mdb replaced (renamed over) or rewritten in place by one whose card 1 has
// another title, and a second card.
void changeCatalogue(const QString &mdb, bool inPlace)
{
    // The new catalogue is written beside the old one first, so a rename can replace it in one
    // step.
    const QString newer = mdb + u".nueva"_s;
    fixture::writeDatabase(newer,
                           {kTwelve.arg(u"INTEGER PRIMARY KEY"_s),
                            insertCard(u"1"_s, u"Otro título"_s),
                            insertCard(u"2"_s, u"Segunda"_s)});
    // Renamed over: the path now names a new file, while any handle already open still reads the
    // old one.
    if (!inPlace) {
        QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(mdb).constData())
                == 0);
        return;
    }
    // In place: the same file is truncated and refilled, so an open handle sees the new bytes.
    QFile from(newer);
    QFile to(mdb);
    QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QVERIFY(to.write(from.readAll()) > 0);
    // The temporary copy goes, so only fichas.mdb remains for the snapshot.
    from.remove();
}

// Program folders named as users name them, each a case of its own.
QString folderName(const QString &kind)
{
    // Kinds not listed give an empty text, which prepare takes as "not a folder case". The long
    // paths are nested folders: 10 segments of 59 characters, each with a slash, less the last
    // slash, make 599 characters; 40 segments of 99 make 3999.
    static const QHash<QString, QString> names{
        {u"folder with blanks and accents"_s, u"Recursos de Educación Física"_s},
        {u"folder with a semicolon"_s, u"Recursos; 2024"_s},
        {u"folder naming another Data Source"_s,
         u"x;Data Source=otro.mdb;Persist Security Info=True"_s},
        {u"folder with apostrophe and quotes"_s, u"L'aula \"nueva\""_s},
        {u"folder with an equals sign"_s, u"curso=2024"_s},
        {u"folder with a backslash"_s, u"Recursos\\2024"_s},
        {u"folder ending in a backslash"_s, u"Recursos\\"_s},
        // SQLite's unix VFS allows 512 bytes; the system, PATH_MAX (4096) with the file's own
        // name and "-journal".
        {u"folder path of 600 characters"_s,
         QString(QString(59, u'c') + u"/"_s).repeated(10).chopped(1)},
        {u"folder path near PATH_MAX"_s,
         QString(QString(99, u'c') + u"/"_s).repeated(40).chopped(1)},
    };
    return names.value(kind);
}

std::optional<QString> cardLink(const QString &kind)
{
    // Other kinds give nullopt, so prepare goes on to fail them. This link carries 131072 'a's
    // after the query mark, past the 131071 named in the expected message.
    if (kind == u"link of 128 KiB")
        return u"https://example.org/?q="_s + QString(131072, u'a');
    if (kind == u"link with a newline")
        return u"https://example.org/a\nb"_s;
    if (kind == u"mailto link with attach=")
        return u"mailto:a@example.org?subject=Hola&attach=/etc/passwd"_s;
    return std::nullopt;
}

// Turns the good program folder into the bad case named.
void prepare(const QString &kind, testing::AppFolder &folder, const QString &outside)
{
    // The folder arrives with one card, the documents and a 200 x 200 Fichas/1.png; each branch
    // changes only what its case needs.
    const QString mdb = folder.file(u"fichas.mdb"_s);
    const QString title = u"Cuentos del mundo"_s;
    if (kind == u"no fichas.mdb") {
        QFile::remove(mdb);
    } else if (kind == u"empty fichas.mdb") {
        folder.writeFile(u"fichas.mdb"_s, QByteArray());
    } else if (kind == u"truncated SQLite") {
        // 400 cards whose titles repeat 20 times make a file well past 3000 bytes, so cutting it
        // to 3000 leaves the header and only part of the pages.
        std::vector<testing::Card> many;
        for (int i = 1; i <= 400; ++i)
            many.push_back({i, u"Título %1 "_s.arg(i).repeated(20), u"Primaria"_s, u"Lengua"_s,
                            u"https://example.org"_s, u"1.png"_s});
        folder.writeCatalogue(many);
        QFile file(mdb);
        QVERIFY(file.resize(3000));
    } else if (kind == u"truncated Jet") {
        QFile jet(QStringLiteral(ORLANEVA_JET_FILE));
        QVERIFY(jet.open(QIODevice::ReadOnly));
        // Only the first 6000 bytes of the Jet sample, so the file ends mid-way.
        folder.writeFile(u"fichas.mdb"_s, jet.read(6000));
    } else if (kind == u"folder fichas.mdb") {
        QFile::remove(mdb);
        // A folder stands in the catalogue's place.
        QDir().mkpath(mdb);
    } else if (kind == u"unreadable fichas.mdb") {
        // The owner may write but not read; the test skips this case where permission bits do not
        // stop reads.
        QFile::setPermissions(mdb, QFileDevice::WriteOwner);
    } else if (kind == u"Access file without table Ficha") {
        QFile jet(QStringLiteral(ORLANEVA_JET_FILE));
        QVERIFY(jet.open(QIODevice::ReadOnly));
        folder.writeFile(u"fichas.mdb"_s, jet.readAll());
    } else if (kind == u"no table Ficha") {
        sqlite(mdb, {u"CREATE TABLE Otra (Id INTEGER, TITULO TEXT)"_s});
    } else if (kind == u"Ficha with 5 columns") {
        // Id and five more columns, with one row filling them all.
        sqlite(mdb,
               {u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, AUTOR TEXT, ENLACE TEXT,"
                " NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT)"_s,
                u"INSERT INTO Ficha VALUES (1, 'Corta', 'A', 'https://example.org', "
                "'Primaria', 'Lengua')"_s});
    } else if (kind == u"Id holding text") {
        sqlite(mdb,
               {kTwelve.arg(u"TEXT"_s),
                u"INSERT INTO Ficha VALUES ('uno', 'Texto', 'A', 'https://example.org', "
                "'Primaria', 'Lengua', 'E', 2004, 'I', 'F', 'R', '1.png')"_s});
    } else if (kind == u"Id past 32 bits") {
        // 1099511627776 is 2 to the 40th, past any 32-bit integer.
        sqlite(mdb, {kTwelve.arg(u"INTEGER"_s), insertCard(u"1099511627776"_s, title)});
    } else if (kind == u"TEXT Id 010") {
        // Read as a number, '010' would become 10 and name another card.
        sqlite(mdb, {kTwelve.arg(u"TEXT"_s), insertCard(u"'010'"_s, title)});
    } else if (kind == u"TEXT Id of plain digits") {
        sqlite(mdb, {kTwelve.arg(u"TEXT"_s), insertCard(u"'12'"_s, title)});
    } else if (kind == u"Id a blob that reads as a number") {
        // With no declared type the one-byte blob stays a blob; the expected message names the
        // number 3.
        sqlite(mdb, {kTwelve.arg(QString()), insertCard(u"x'33'"_s, title)});
    } else if (kind == u"HIDDEN in declared types") {
        // HIDDEN is added once to a type and once as the whole type.
        sqlite(mdb,
               {kTwelve.arg(u"INTEGER"_s)
                    .replace(u"AUTOR TEXT"_s, u"AUTOR TEXT HIDDEN"_s)
                    .replace(u"NIVEL_EDUCATIVO TEXT"_s, u"NIVEL_EDUCATIVO HIDDEN"_s),
                insertCard(u"1"_s, title)});
    } else if (kind == u"Ficha a recursive view of unbounded rows") {
        // The cards' limit lowered, so that it is met in a moment.
        db::limits::Limits lower;
        // Matches the 20000 in the expected message. cleanup resets the limits with
        // setForTesting({}) after every row.
        lower.heldRows = 20'000;
        db::limits::setForTesting(lower);
        // The view counts up without end, so only the held-row limit stops a full read.
        sqlite(mdb,
               {u"CREATE VIEW Ficha AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                "FROM n) SELECT x AS Id, 'Título ' || x AS TITULO, 'A', 'https://example.org', "
                "'Primaria', 'Lengua', 'E', 2004, 'I', 'F', 'R', '1.png' FROM n"_s});
    } else if (kind == u"100000-character title") {
        folder.writeCatalogue({card(QString(100000, u'x'))});
    } else if (kind == u"20 MiB title") {
        // 20 << 20 is 20971520 characters.
        folder.writeCatalogue({card(QString(20 << 20, u'x'))});
    } else if (kind == u"picture name of 1 MiB") {
        // 1 << 20 is 1048576 characters in the picture name.
        folder.writeCatalogue({card(u"Cuentos del mundo"_s, QString(1 << 20, u'n'))});
    } else if (kind == u"eight computed columns of 8 MiB") {
        // SQLite's printf with a precision repeats the %c character 8388608 times. %1 takes one
        // letter per column, and each result then fills its own %N in the table.
        const QString big = u"printf('%.*c', 8388608, '%1')"_s;
        // Eight columns, ANIO among them, are generated, so only Id, title, level and descriptors
        // are stored and the file stays small. The link column yields 8 MiB of 'e'.
        sqlite(mdb,
               {u"CREATE TABLE Ficha (Id INTEGER, TITULO TEXT, AUTOR TEXT AS (%1), ENLACE TEXT AS "
                "(%2), NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT AS (%3), ANIO AS "
                "(%4), IDIOMA TEXT AS (%5), FORMATO TEXT AS (%6), RESUMEN TEXT AS (%7), IMAGEN "
                "TEXT AS (%8))"_s.arg(big.arg(u"a"_s), big.arg(u"e"_s), big.arg(u"d"_s),
                                      big.arg(u"y"_s), big.arg(u"i"_s), big.arg(u"f"_s),
                                      big.arg(u"r"_s), big.arg(u"n"_s)),
                u"INSERT INTO Ficha (Id, TITULO, NIVEL_EDUCATIVO, DESCRIPTORES) VALUES (1, "
                "'Cuentos del mundo', 'Primaria', 'Lengua y literatura')"_s});
    } else if (kind == u"control and right-to-left title") {
        // Control characters and right-to-left text; the caption must carry them unchanged.
        folder.writeCatalogue({card(u"a\tb\x01\x1b[31m\u202eשלום عربي"_s)});
    } else if (kind == u"image ../") {
        // Backslashes and .. climbing out of Fichas.
        folder.writeCatalogue({card(u"Fuera"_s, u"..\\Documentos\\Orlaneva.bmp"_s)});
    } else if (kind == u"image ../ with slashes") {
        // The same climb with slashes, reaching the outside folder by its own name.
        folder.writeCatalogue(
            {card(u"Fuera"_s, u"../../"_s + QFileInfo(outside).fileName() + u"/outside.png"_s)});
    } else if (kind == u"image absolute path") {
        folder.writeCatalogue({card(u"Fuera"_s, outside + u"/outside.png"_s)});
    } else if (kind == u"image name in other case") {
        // The same name in upper case; the expected row still shows the picture.
        folder.writeCatalogue({card(u"Mayúsculas"_s, u"1.PNG"_s)});
    } else if (kind == u"corrupt picture") {
        // The signature followed by text, 14 bytes in all.
        folder.writeFile(u"Fichas/1.png"_s, QByteArray("\x89PNG\r\n\x1a\nbroken", 14));
    } else if (kind == u"empty picture") {
        folder.writeFile(u"Fichas/1.png"_s, QByteArray());
    } else if (kind == u"huge picture") {
        folder.writeFile(u"Fichas/1.png"_s, hugePng());
    } else if (kind == u"picture of 2000 scans") {
        folder.writeFile(u"Fichas/1.png"_s, testing::stallingJpeg());
    } else if (kind == u"presentation picture of 2000 scans") {
        folder.writeFile(u"Documentos/Presentación.bmp"_s, testing::stallingJpeg());
    } else if (kind == u"WAL with commits not checkpointed") {
        fixture::writeInterrupted(mdb, fixture::Writer::Wal, {title}, {u"Sin confirmar"_s});
    } else if (kind == u"hot rollback journal") {
        fixture::writeInterrupted(mdb, fixture::Writer::HotJournal, {title}, {u"Sin confirmar"_s});
    } else if (kind == u"UTF-16 catalogue") {
        fixture::writeDatabase(mdb,
                               {u"PRAGMA encoding = 'UTF-16be'"_s,
                                kTwelve.arg(u"INTEGER PRIMARY KEY"_s), insertCard(u"1"_s, title)});
    } else if (kind == u"WITHOUT ROWID, a text Id") {
        // Under WITHOUT ROWID the second card's Id stays text; two cards are expected.
        fixture::writeDatabase(mdb,
                               {kTwelve.arg(u"INTEGER PRIMARY KEY"_s) + u" WITHOUT ROWID"_s,
                                insertCard(u"1"_s, title), insertCard(u"'dos'"_s, u"Zoo"_s)});
    } else if (kind == u"Ids of every type") {
        // Untyped Id holding an integer, a real, a blob and NULL; all four are expected in the
        // count.
        fixture::writeDatabase(mdb,
                               {kTwelve.arg(QString()), insertCard(u"1"_s, title),
                                insertCard(u"2.5"_s, u"D"_s), insertCard(u"x'33'"_s, u"E"_s),
                                insertCard(u"NULL"_s, u"F"_s)});
    } else if (kind == u"collation and function the program lacks") {
        // Schema objects that use a collation and a function named ajena, passed as
        // writeDatabase's third argument; one card is still expected.
        fixture::writeDatabase(
            mdb,
            {kTwelve.arg(u"INTEGER"_s).replace(u"TITULO TEXT"_s, u"TITULO TEXT COLLATE ajena"_s),
             u"CREATE INDEX por_ajena ON Ficha (ajena(TITULO))"_s,
             u"CREATE VIEW Ajena AS SELECT ajena(TITULO) FROM Ficha ORDER BY 1 COLLATE ajena"_s,
             insertCard(u"1"_s, title)},
            {u"ajena"_s});
    } else if (kind == u"3 GB fichas.mdb") {
        // QFile::resize grows the file to 3 << 30 = 3221225472 bytes.
        QFile file(mdb);
        QVERIFY(file.resize(qint64(3) << 30)); // sparse: the cards stay in the first pages
    } else if (kind == u"replaced before the search") {
        // The hooks capture mdb by value, since they run long after prepare returns.
        afterStartup = [mdb] { changeCatalogue(mdb, false); };
    } else if (kind == u"replaced between search and card") {
        afterSearch = [mdb] { changeCatalogue(mdb, false); };
    } else if (kind == u"rewritten between search and card") {
        afterSearch = [mdb] { changeCatalogue(mdb, true); };
    } else if (kind == u"deleted between search and card") {
        // Deleted outright, so both the card and the guide find no file.
        afterSearch = [mdb] { QFile::remove(mdb); };
    } else if (kind == u"no Documentos files") {
        // Every file in Documentos goes; the folder itself stays.
        for (const QString &name : QDir(folder.file(u"Documentos"_s)).entryList(QDir::Files))
            QFile::remove(folder.file(u"Documentos/"_s + name));
    } else if (const QString renamed = folderName(kind); !renamed.isEmpty()) {
        // The whole program folder moves into one named so; paths are composed from its name.
        const QString named = folder.file(renamed);
        QVERIFY(QDir().mkpath(named));
        for (const QString &entry :
             QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // Every entry moves except the first segment of the new folder, which would otherwise
            // be moved into itself; for the nested long paths that segment is the top of the
            // chain.
            if (entry != renamed.section(u'/', 0, 0))
                QVERIFY(QDir().rename(folder.file(entry), named + u"/"_s + entry));
        }
        // From here on the program's path is the renamed folder, which stays under folder.path()
        // for the snapshot.
        tk::App::setPathForTesting(named);
    } else if (kind == u"Fichas a link to another folder") {
        const QString away = outside + u"/Fichas-lejos"_s;
        // m_outside lasts the whole test case, so a leftover from an earlier row is removed first.
        QDir(away).removeRecursively();
        QVERIFY(QDir().rename(folder.file(u"Fichas"_s), away));
        // Fichas now lives outside and a symbolic link takes its place.
        QVERIFY(QFile::link(away, folder.file(u"Fichas"_s)));
    } else if (kind == u"picture a link to a file elsewhere") {
        folder.writeCatalogue({card(u"Enlazada"_s, u"lejos.png"_s)});
        QVERIFY(QFile::link(outside + u"/outside.png"_s, folder.file(u"Fichas/lejos.png"_s)));
    } else if (kind == u"FIFO as card picture") {
        QFile::remove(folder.file(u"Fichas/1.png"_s));
        // A FIFO in the picture's place; opening it for reading would wait for a writer. The
        // expected message refuses it as no picture file.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.file(u"Fichas/1.png"_s)), 0600), 0);
    } else if (kind == u"FIFOs as Documentos files") {
        for (const QString &name : QDir(folder.file(u"Documentos"_s)).entryList(QDir::Files)) {
            const QString path = folder.file(u"Documentos/"_s + name);
            QFile::remove(path);
            QCOMPARE(::mkfifo(QFile::encodeName(path), 0600), 0);
        }
    } else if (const std::optional<QString> link = cardLink(kind)) {
        folder.writeCatalogue(
            {{1, u"Enlace"_s, u"Primaria"_s, u"Lengua y literatura"_s, *link, u"1.png"_s}});
    } else {
        // A kind with no branch fails its row, so a misspelt row name cannot pass unprepared.
        QFAIL(qPrintable(u"unknown case "_s + kind));
    }
}

// What the session saw; fields stay empty or false where the session stopped before that step.
struct Session
{
    QString label; // the search window's count
    QString caption; // the card window's caption
    bool picture = false;
};

// Start-up, search for everything, the first row opened, its link, the guide and its link.
// Stops where the program ends or the guide does not open.
Session runSession(const testing::EndRecorder &ends)
{
    Session seen;
    // The fast clock lasts the whole session, so waits inside Main pass at once.
    FastClock clock;
    tk::runOrEnd(Module1::Main);
    // After each step a recorded end stops the session, so nothing runs after the program has
    // ended.
    if (!ends.codes.empty())
        return seen;
    // afterStartup runs after Main returns and before the search window opens.
    if (afterStartup) {
        afterStartup();
        folderAfterChange = snapshot(changedFolder);
    }
    frm_Principal::Default().cmdBusqueda.button()->click();
    if (!ends.codes.empty())
        return seen;
    frm_Tarvelo &search = frm_Tarvelo::Default();
    search.cmdBuscar.button()->click();
    if (!ends.codes.empty())
        return seen;
    seen.label = search.lblTotalFichas.Caption();
    // afterSearch runs once the list is filled but before its row is opened, so the card is read
    // from the changed file.
    if (afterSearch) {
        afterSearch();
        folderAfterChange = snapshot(changedFolder);
    }
    // More than one row is needed because setRow(1) picks the first row after row 0.
    if (search.gridFichas.Rows() > 1) {
        search.gridFichas.setRow(1);
        tk::dispatch(search.gridFichas.DblClick);
        if (!ends.codes.empty())
            return seen;
        // hasDefault is checked first, so a card window that never opened is not asked for.
        if (frm_Ficha::hasDefault() && frm_Ficha::Default().isVisible()) {
            frm_Ficha &f = frm_Ficha::Default();
            seen.caption = f.Caption();
            seen.picture = f.showsPicture();
            // The link goes to DesktopStandIn, which records it or shows the refusal.
            f.cmdVinculo.button()->click();
            if (!ends.codes.empty())
                return seen;
        }
    }
    frm_Principal::Default().cmdGuia.button()->click();
    // The guide's link is clicked only when the guide form loaded.
    if (!ends.codes.empty() || !frm_Orlaneva::Default().isLoaded())
        return seen;
    frm_Orlaneva::Default().cmdVinculo.button()->click();
    return seen;
}

// A card's caption is head, title, then tail; the expected rows build theirs the same way.
const QString kCaptionHead = u"Datos de la Ficha: "_s;
const QString kCaptionTail
    = u" /  Pinche en el botón de Intenet para abrir el enlace asociado a cada Ficha."_s;

} // namespace

class TestBadCatalogue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;

private slots:
    void initTestCase()
    {
        // Other runs of the program on this machine (end-to-end tests) hold the instance
        // for a minute at most; waiting beats skipping.
        QDeadlineTimer patience(std::chrono::seconds(120));
        // Polls every 250 ms; after 120 seconds the slots that need the name skip instead.
        while (instanceTaken() && !patience.hasExpired())
            QThread::msleep(250);
    }

    // First of all: once Module1::Main has run here, this process holds the instance and the
    // child would end at once as a second copy.
    void realProgramWritesNothingOfItsOwn()
    {
        if (instanceTaken())
            QSKIP("another copy of the program runs for this user");
        QTemporaryDir root;
        const QString program = copyProgram(root);
        QVERIFY(!program.isEmpty());
        const QString app = root.filePath(u"app"_s);
        QVERIFY(QFileInfo(app + u"/fichas.mdb"_s).isFile());
        // Taken before the run, so any write by the program into its own folder shows.
        const QStringList before = snapshot(app);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each folder the toolkit may write into points to an empty private folder under root, and
        // each must still be empty afterwards.
        const QStringList homes{u"HOME"_s,          u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s,
                                u"XDG_DATA_HOME"_s, u"XDG_RUNTIME_DIR"_s, u"TMPDIR"_s};
        for (const QString &name : homes) {
            const QString dir = root.filePath(name);
            QVERIFY(QDir().mkpath(dir));
            // Qt refuses a runtime folder that others may enter.
            QFile::setPermissions(
                dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(name, dir);
        }
        // Offscreen, so no display is needed.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);

        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(root.filePath(u"HOME"_s));
        child.start(program, {});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Splash, then the main window with its catalogue open; then the desktop ends it.
        QVERIFY2(!child.waitForFinished(5000),
                 qPrintable(u"ended early with %1: %2"_s.arg(child.exitCode())
                                .arg(QString::fromLocal8Bit(child.readAllStandardError()))));
        // terminate asks the child to end; only ending within 5 s is checked, not the exit code.
        child.terminate();
        QVERIFY(child.waitForFinished(5000));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        if (!errors.isEmpty())
            qInfo().noquote() << "program's standard error:" << errors;

        // The copied program folder must match byte for byte, times included.
        QCOMPARE(snapshot(app), before);
        for (const QString &name : homes)
            QVERIFY2(snapshot(root.filePath(name)).isEmpty(),
                     qPrintable(name + u": "_s + snapshot(root.filePath(name)).join(u", "_s)));
    }

    // Started as a desktop session may start it, with little or nothing set: no runtime
    // folder, no display. Still before Module1::Main runs in this process.
    void realProgramInABareEnvironment_data()
    {
        QTest::addColumn<QString>("platform"); // empty: the toolkit's own choice
        QTest::addColumn<int>("end"); // -1: still running after the splash
        QTest::addColumn<QString>("says");
        // Only the runtime folder is missing; the program must still be running after 5 s.
        QTest::newRow("no runtime folder") << u"offscreen"_s << -1 << QString();
        // No platform set: the program must end with 1 and its own message, not the toolkit's
        // platform-plugin wording.
        QTest::newRow("no display") << QString() << 1 << u"no hay ninguna pantalla"_s;
        QTest::newRow("no display for the X platform")
            << u"xcb"_s << 1 << u"no hay ninguna pantalla"_s;
    }
    void realProgramInABareEnvironment()
    {
        QFETCH(QString, platform);
        QFETCH(int, end);
        QFETCH(QString, says);
        if (instanceTaken())
            QSKIP("another copy of the program runs for this user");
        QTemporaryDir root;
        const QString program = copyProgram(root);
        QVERIFY(!program.isEmpty());
        const QString app = root.filePath(u"app"_s);
        const QStringList before = snapshot(app);
        const QString home = root.filePath(u"home"_s);
        const QString tmp = root.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(tmp));

        // As env -i leaves it (no DISPLAY, no XDG_RUNTIME_DIR), with a home and a temporary
        // folder to watch.
        QProcessEnvironment env;
        // A fresh environment holding only these entries, not the system's.
        env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"TMPDIR"_s, tmp);
        if (!platform.isEmpty())
            env.insert(u"QT_QPA_PLATFORM"_s, platform);

        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(home);
        child.start(program, {});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Rows that keep running wait 5 s; rows that should end get up to 30 s.
        const bool ended = child.waitForFinished(end == -1 ? 5000 : 30000);
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        if (end == -1) {
            QVERIFY2(!ended, qPrintable(u"ended with %1: %2"_s.arg(child.exitCode()).arg(errors)));
            child.terminate();
            QVERIFY(child.waitForFinished(5000));
        } else {
            QVERIFY(ended);
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), end);
            QVERIFY2(errors.contains(says), qPrintable(errors));
            QVERIFY2(!errors.contains(u"platform plugin"_s), qPrintable(errors));
        }
        // The program folder must be unchanged, and the home and temporary folders empty.
        QCOMPARE(snapshot(app), before);
        QVERIFY2(snapshot(tmp).isEmpty(), qPrintable(snapshot(tmp).join(u", "_s)));
        QVERIFY2(snapshot(home).isEmpty(), qPrintable(snapshot(home).join(u", "_s)));
    }

    // As root, with neither a runtime nor a temporary folder set, the toolkit would make its
    // runtime folder at the root of the file system. The program runs in a root of its own (a
    // private memory file system holding the system's folders and the program), so whatever
    // it makes shows there and nowhere else; still before Module1::Main runs in this process.
    void realProgramMakesNothingAtTheRoot_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("end"); // -1: still running after the splash
        QTest::addColumn<QString>("var"); // empty: the system's /var is not there
        QTest::newRow("offscreen") << u"offscreen"_s << -1 << u"var"_s;
        QTest::newRow("no display") << QString() << 1 << u"var"_s;
        // Without /var/cache/fontconfig the font library writes a cache of its own in the home
        // folder, unless it is told of none.
        QTest::newRow("no system font cache") << u"offscreen"_s << -1 << QString();
    }
    void realProgramMakesNothingAtTheRoot()
    {
        QFETCH(QString, platform);
        QFETCH(int, end);
        QFETCH(QString, var);
        if (instanceTaken())
            QSKIP("another copy of the program runs for this user");
        // unshare gives the script a mount namespace of its own, and chroot makes the new root.
        if (QStandardPaths::findExecutable(u"unshare"_s).isEmpty()
            || QStandardPaths::findExecutable(u"chroot"_s).isEmpty())
            QSKIP("unshare and chroot are needed for a root of the program's own");
        QTemporaryDir root;
        const QString program = copyProgram(root);
        QVERIFY(!program.isEmpty());
        const QString newRoot = root.filePath(u"raiz"_s);
        QVERIFY(QDir().mkpath(newRoot));
        // Whatever the user, the program is root in there.
        const QString script = QString::fromUtf8(R"sh(set -e
R="$1"; OUT="$2"
mount -t tmpfs orlaneva-raiz "$R"
for d in usr etc $6 bin lib lib32 lib64 sbin dev proc sys; do
  if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$R/$d"
  elif [ -d "/$d" ]; then mkdir "$R/$d"; mount --rbind "/$d" "$R/$d"; fi
done
mkdir "$R/app" "$R/home" "$R/tmp"
mount --bind "$3" "$R/app"
ls -A "$R" > "$OUT/antes"
set +e
timeout -s TERM 5 chroot "$R" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home $4 "/app/$5"
echo $? > "$OUT/estado"
ls -A "$R" > "$OUT/despues"
ls -AR "$R/home" "$R/tmp" | grep -v -e ":$" -e "^$" > "$OUT/dentro"
)sh");
        // Script arguments: $1 the new root, $2 where the listings go, $3 the app copy, $4 one
        // environment assignment, $5 the program's name, $6 var or nothing. The script mounts a
        // tmpfs at $1 and binds the system folders into it. It lists that root before and after a
        // chrooted run of at most 5 s in a bare environment, then lists whatever appeared in home
        // and tmp.
        QStringList arguments{u"--mount"_s, u"--fork"_s};
        // Without root, --map-root-user makes this user root in the new namespace, so mount is
        // allowed.
        if (::geteuid() != 0)
            arguments << u"--map-root-user"_s;
        // The second "sh" is $0; the rest are $1 to $6 in order. LANG=C fills $4 when no platform
        // is set, so QT_QPA_PLATFORM stays unset.
        arguments << u"sh"_s << u"-c"_s << script << u"sh"_s << newRoot << root.path()
                  << root.filePath(u"app"_s)
                  << (platform.isEmpty() ? u"LANG=C"_s : u"QT_QPA_PLATFORM="_s + platform)
                  << QFileInfo(program).fileName() << var;
        QProcess child;
        child.start(u"unshare"_s, arguments);
        // Up to 60 s for the whole script.
        QVERIFY(child.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        auto read = [&](const QString &name) {
            QFile file(root.filePath(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // An empty before-listing means the script stopped before the run, so no private root was
        // made.
        if (read(u"antes"_s).isEmpty())
            QSKIP(qPrintable(u"no root of the program's own here: "_s + errors));
        // timeout's status for a program it had to end.
        QCOMPARE(read(u"estado"_s).trimmed().toInt(), end == -1 ? 124 : end);
        // No new entry at the root of the private file system.
        QCOMPARE(read(u"despues"_s), read(u"antes"_s));
        // Home and tmp inside that root must hold nothing.
        QCOMPARE(read(u"dentro"_s), QString());
    }

    // The folder comes from the kernel's record of the executable, as bytes.
    void programFolderFromTheExecutable_data()
    {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<QString>("folder"); // empty: the name cannot be used
        QTest::newRow("ordinary") << QByteArray("/opt/orlaneva/orlaneva") << u"/opt/orlaneva"_s;
        QTest::newRow("at the root") << QByteArray("/orlaneva") << u"/"_s;
        QTest::newRow("accents in UTF-8")
            << QByteArray("/srv/Educaci\xc3\xb3n/orlaneva") << u"/srv/Educación"_s;
        QTest::newRow("backslashes kept")
            << QByteArray("/srv/Recursos\\2024\\/orlaneva") << u"/srv/Recursos\\2024\\"_s;
        QTest::newRow("Latin-1 name") << QByteArray("/srv/caf\xe9/orlaneva") << QString();
        QTest::newRow("cut UTF-8 sequence") << QByteArray("/srv/a\xc3/orlaneva") << QString();
    }
    void programFolderFromTheExecutable()
    {
        QFETCH(QByteArray, executable);
        QFETCH(QString, folder);
        // A returned folder must equal the expected one and be non-empty; an Error may come only
        // for rows expecting none, with PathNotFound and the expected text.
        try {
            QCOMPARE(tk::App::folderOfExecutable(executable), folder);
            QVERIFY(!folder.isEmpty());
        } catch (const orlaneva::Error &e) {
            QVERIFY2(folder.isEmpty(), qPrintable(e.description()));
            QCOMPARE(e.number(), orlaneva::ErrorNumber::PathNotFound);
            QVERIFY2(e.description().contains(u"No se puede usar la carpeta del programa"_s),
                     qPrintable(e.description()));
        }
    }

    void fullSessionChangesNothingInTheProgramFolder()
    {
        if (tk::App::PrevInstance())
            QSKIP("another copy of the program runs for this user");
        testing::AppFolder folder({card(u"Cuentos del mundo"_s)});
        folder.writeDocuments();
        // A 200 x 200 picture, so the card shows one.
        folder.writePicture(u"Fichas/1.png"_s, {200, 200});
        const QStringList before = snapshot(folder.path());
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        DesktopStandIn desktop;

        const Session seen = runSession(ends);
        QVERIFY(seen.picture);
        // The authors window, then cmdVolver, which must end the program with code 0 as its only
        // end.
        frm_Principal::Default().cmdAutores.button()->click();
        QVERIFY(frm_Autores::Default().isVisible());
        frm_Principal::Default().cmdVolver.button()->click();

        QCOMPARE(ends.codes, std::vector<int>({0}));
        QVERIFY(boxes.boxes.empty());
        // Only the card link and then the guide's PDF, by its canonical path.
        QCOMPARE(desktop.opened,
                 QStringList(
                     {u"https://example.org"_s,
                      QFileInfo(folder.file(u"Documentos/Orlaneva.pdf"_s)).canonicalFilePath()}));
        QCOMPARE(snapshot(folder.path()), before);
    }

    void cleanup()
    {
        testing::EndRecorder ends;
        // Windows left by the row are dropped with an EndRecorder in scope, and the limits go back
        // to their defaults, so no row leaks into the next.
        testing::dropEveryWindow();
        db::limits::setForTesting({});
    }

    // messages: a text each box must contain, in order; end: the exit status, or -1 for a
    // program that is still running; label, caption: the search count and card caption, when
    // the session gets that far.
    void badInputGivesAMessageOrASoundResult_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QStringList>("opened");

        // The count label for one card found.
        const QString one = u"1 Fichas encontradas."_s;
        // Only kind, messages and end are required. An empty label or opened list skips that
        // check, and caption and picture count only for rows still running.
        auto row = [](const char *kind, QStringList messages, int end, QString label = {},
                      QString caption = {}, bool picture = false, QStringList opened = {}) {
            QTest::newRow(kind) << QString::fromUtf8(kind) << messages << end << label << caption
                                << picture << opened;
        };
        row("no fichas.mdb", {u"fichas.mdb"_s}, 1);
        row("empty fichas.mdb", {u"fichas.mdb"_s}, 1);
        row("truncated SQLite", {u"fichas.mdb"_s}, 1);
        row("truncated Jet", {u"fichas.mdb"_s}, 1);
        row("folder fichas.mdb", {u"fichas.mdb"_s}, 1);
        row("unreadable fichas.mdb", {u"fichas.mdb"_s}, 1);
        row("no table Ficha", {u"Ficha"_s}, 1);
        row("Access file without table Ficha", {u"Ficha"_s}, 1);
        // A card that cannot be read ends the action, not the program: the guide still opens.
        row("Ficha with 5 columns", {u"11"_s}, -1, one, {}, false,
            {u"%APP%/Documentos/Orlaneva.pdf"_s});
        row("Id holding text", {u"«uno»"_s}, -1, one);
        // Ends with 1 after naming the limit lowered in prepare.
        row("Ficha a recursive view of unbounded rows", {u"20000 filas"_s}, 1);
        const QString cuentosShown = kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail;
        row("Id past 32 bits", {}, -1, one, cuentosShown, true);
        row("TEXT Id 010", {u"«010»"_s}, -1, one);
        row("TEXT Id of plain digits", {}, -1, one, cuentosShown, true);
        row("Id a blob that reads as a number", {u"el número 3"_s}, -1, one);
        row("HIDDEN in declared types", {}, -1, one, cuentosShown, true,
            {u"https://example.org"_s, u"%APP%/Documentos/Orlaneva.pdf"_s});
        // A caption shows a beginning of its title (X11 refused one of 20 MiB and the program
        // died), and a message a beginning of the value it quotes.
        const QString longTitle
            = kCaptionHead + QString(tk::ShownValueMost - 1, u'x') + u"…"_s + kCaptionTail;
        row("100000-character title", {}, -1, one, longTitle, true);
        row("20 MiB title", {}, -1, one, longTitle, true);
        row("picture name of 1 MiB", {u"No se encuentra el archivo de imagen"_s}, -1, one,
            cuentosShown, false);
        // No picture file, and a refusal quoting the start of the link's e's; only the guide
        // opens.
        row("eight computed columns of 8 MiB",
            {u"No se encuentra el archivo de imagen"_s, u"No se abre el enlace «eeee"_s}, -1, one,
            cuentosShown, false, {u"%APP%/Documentos/Orlaneva.pdf"_s});
        row("control and right-to-left title", {}, -1, one,
            kCaptionHead + u"a\tb\x01\x1b[31m\u202eשלום عربي"_s + kCaptionTail, true);
        const QString climbs = u"sale de la carpeta Fichas"_s;
        row("image ../", {climbs}, -1, one, kCaptionHead + u"Fuera"_s + kCaptionTail, false);
        row("image ../ with slashes", {climbs}, -1, one, kCaptionHead + u"Fuera"_s + kCaptionTail,
            false);
        row("image absolute path", {u"No se encuentra el archivo de imagen"_s}, -1, one,
            kCaptionHead + u"Fuera"_s + kCaptionTail, false);
        row("image name in other case", {}, -1, one, kCaptionHead + u"Mayúsculas"_s + kCaptionTail,
            true);
        row("corrupt picture", {u"1.png"_s}, -1, one,
            kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, false);
        row("empty picture", {u"1.png"_s}, -1, one,
            kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, false);
        row("huge picture", {u"demasiado grande"_s}, -1, one,
            kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, false);
        row("picture of 2000 scans", {u"1.png' no se muestra: está dividida en más de 100"_s}, -1,
            one, kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, false);
        row("presentation picture of 2000 scans",
            {u"Presentación.bmp' no se muestra: está dividida en más de 100"_s}, -1, one,
            kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, true);
        // All three documents missing: three messages in order, yet the card still shows its
        // picture.
        row("no Documentos files", {u"Presentación.bmp"_s, u"Orlaneva.bmp"_s, u"Orlaneva.pdf"_s},
            -1, one, kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail, true);
        const QString shown = kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail;
        const QString two = u"2 Fichas encontradas."_s;
        row("WAL with commits not checkpointed", {}, -1, one, shown, true);
        row("hot rollback journal", {}, -1, one, shown, true);
        row("UTF-16 catalogue", {}, -1, one, shown, true);
        row("WITHOUT ROWID, a text Id", {}, -1, two, shown, true);
        row("Ids of every type", {}, -1, u"4 Fichas encontradas."_s, shown, true);
        row("collation and function the program lacks", {}, -1, one, shown, true);
        row("3 GB fichas.mdb", {}, -1, one, shown, true);
        // Replaced before the search, so two cards and the new title.
        row("replaced before the search", {}, -1, two,
            kCaptionHead + u"Otro título"_s + kCaptionTail, true);
        // Replaced after the search, card 1 still shows its listed title and picture.
        row("replaced between search and card", {}, -1, one, shown, true);
        // The row under the listed card's row id now holds another card: never its link and
        // picture under the listed title.
        row("rewritten between search and card", {u"ha cambiado"_s}, -1, one);
        // Said at the card, then at the guide, which opens the catalogue too.
        row("deleted between search and card",
            {u"No se pudo encontrar el archivo"_s, u"No se pudo encontrar el archivo"_s}, -1, one);

        // %APP%: the program folder as the file system spells it.
        const QString cuentos = kCaptionHead + u"Cuentos del mundo"_s + kCaptionTail;
        const QStringList both{u"https://example.org"_s, u"%APP%/Documentos/Orlaneva.pdf"_s};
        // The folder-name cases must behave as the plain folder does, with paths spelt through
        // %APP%.
        for (const char *kind : {"folder with blanks and accents", "folder with a semicolon",
                                 "folder naming another Data Source",
                                 "folder with apostrophe and quotes", "folder with an equals sign",
                                 "folder with a backslash", "folder ending in a backslash"})
            row(kind, {}, -1, one, cuentos, true, both);
        for (const char *kind : {"folder path of 600 characters", "folder path near PATH_MAX"})
            row(kind, {}, -1, one, cuentos, true, both);
        row("Fichas a link to another folder", {}, -1, one, cuentos, true, both);
        row("picture a link to a file elsewhere", {}, -1, one,
            kCaptionHead + u"Enlazada"_s + kCaptionTail, true, both);
        row("FIFO as card picture", {u"1.png' no es un archivo de imagen"_s}, -1, one, cuentos,
            false, both);
        // Every document is a FIFO: three refusals, and only the card link opens.
        row("FIFOs as Documentos files",
            {u"Presentación.bmp' no es un archivo de imagen"_s,
             u"Orlaneva.bmp' no es un archivo de imagen"_s, u"Orlaneva.pdf» no es un documento"_s},
            -1, one, cuentos, true, {u"https://example.org"_s});
        const QString enlace = kCaptionHead + u"Enlace"_s + kCaptionTail;
        const QStringList guide{u"%APP%/Documentos/Orlaneva.pdf"_s};
        // Too long a link, or one with a newline, is refused with a message; the guide still
        // opens.
        row("link of 128 KiB", {u"no admite más de 131071"_s}, -1, one, enlace, true, guide);
        row("link with a newline", {u"caracteres de control"_s}, -1, one, enlace, true, guide);
        // The attach= parameter is dropped from the mailto link and the rest kept.
        row("mailto link with attach=", {}, -1, one, enlace, true,
            {u"mailto:a@example.org?subject=Hola"_s, u"%APP%/Documentos/Orlaneva.pdf"_s});
    }
    void badInputGivesAMessageOrASoundResult()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, messages);
        QFETCH(int, end);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(bool, picture);
        QFETCH(QStringList, opened);

        if (tk::App::PrevInstance())
            QSKIP("another copy of the program runs for this user");
        // Hooks from an earlier row are cleared before prepare may set new ones.
        afterStartup = nullptr;
        afterSearch = nullptr;
        testing::AppFolder folder({card(u"Cuentos del mundo"_s)});
        // changedFolder is the folder's root; for renamed-folder cases the renamed folder lies
        // inside it.
        changedFolder = folder.path();
        folder.writeDocuments();
        folder.writePicture(u"Fichas/1.png"_s, {200, 200});
        QVERIFY(m_outside.isValid());
        // A red 40 x 40 picture outside the program folder, for cases whose picture names point
        // out of it.
        QImage outsidePicture(40, 40, QImage::Format_RGB32);
        outsidePicture.fill(Qt::red);
        QVERIFY(outsidePicture.save(m_outside.filePath(u"outside.png"_s)));
        prepare(kind, folder, m_outside.path());
        // A failing QVERIFY in prepare leaves only prepare, so the row stops here.
        if (QTest::currentTestFailed())
            return;
        // Root, or a process allowed past permission bits, reads the file anyway.
        if (kind == u"unreadable fichas.mdb"
            && QFile(folder.file(u"fichas.mdb"_s)).open(QIODevice::ReadOnly))
            QSKIP("permission bits do not stop this user reading (root or CAP_DAC_OVERRIDE)");
        // Taken after prepare, so the damaged folder is the baseline the session must leave as is.
        const QStringList before = snapshot(folder.path());

        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        DesktopStandIn desktop;
        const Session seen = runSession(ends);

        QStringList prompts;
        // Each prompt must fit ShownTextMost, then is cut to 300 characters for matching and
        // failure text.
        for (const tk::MsgBoxRequest &box : boxes.boxes) {
            // A message quotes a beginning of a value, never megabytes.
            QVERIFY2(box.prompt.size() <= tk::ShownTextMost, qPrintable(box.prompt.left(300)));
            prompts << box.prompt.left(300);
        }
        QVERIFY(seen.caption.size() <= tk::ShownTextMost);

        // No recorded end counts as -1, still running; otherwise the first code must match.
        QCOMPARE(ends.codes.empty() ? -1 : ends.codes.front(), end);
        QVERIFY2(ends.codes.size() <= 1, "the program went on after its end");
        // The box count must equal the expected count; each prompt must contain its text in order,
        // ignoring case.
        QCOMPARE(prompts.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(prompts[i].contains(messages[i], Qt::CaseInsensitive), qPrintable(prompts[i]));
        if (!label.isEmpty())
            QCOMPARE(seen.label, label);
        // An empty expected caption means no card window opened.
        if (end == -1) {
            // An empty caption: the card window must not have opened.
            QCOMPARE(seen.caption, caption);
            QCOMPARE(seen.picture, picture);
        }
        // When a hook changed the folder, the expected snapshot is the one taken right after that
        // change.
        QCOMPARE(snapshot(folder.path()), afterStartup || afterSearch ? folderAfterChange : before);
        if (!opened.isEmpty()) {
            // %APP% becomes the program path with links and .. resolved, as the full-session test
            // compares paths.
            const QString app = QFileInfo(tk::App::Path()).canonicalFilePath();
            QCOMPARE(desktop.opened, opened.replaceInStrings(u"%APP%"_s, app));
        }
    }
};

// QTEST_MAIN runs the private slots in declaration order, which the three child-process slots rely
// on.
QTEST_MAIN(TestBadCatalogue)
#include "tst_badcatalogue.moc"
