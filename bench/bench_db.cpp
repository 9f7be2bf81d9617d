// Card database figures on the synthetic catalogue: opening a connection, and the statements
// of the eight search builders and the card window, each timed from Execute until every field
// of every row has been read as the grid reads it. Beside each, the floor: the same statement
// through the SQLite library alone (built-in LIKE, no folding, no snapshot).
#include "Bench.h"

#include "db/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <stdexcept>
#include <unistd.h>

namespace {

// The statements exactly as the search window's builders compose them.
const QString kSelect = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha ");
// Closes each LIKE pattern with its trailing wildcard and quote. Its trailing space lets the next
// AND or order by follow without a leading space of its own.
const QString kClose = QStringLiteral("%' ");
const QString kOrder = QStringLiteral("order by Titulo asc");

// Every card: kSelect already ends with a space, and there is no WHERE.
QString fichas()
{
    return kSelect + kOrder;
}
// The text is pasted into the literal unescaped, as the builders do; none of the texts used here
// contain a quote. descriptores("i") gives "... FROM Ficha where DESCRIPTORES LIKE '%i%' order by
// Titulo asc".
QString descriptores(const QString &d)
{
    return kSelect + QStringLiteral("where DESCRIPTORES LIKE '%") + d + kClose + kOrder;
}
// The extra space leaves two spaces before order by in this statement, where the other builders
// have one.
QString nivel(const QString &n)
{
    return kSelect + QStringLiteral("where NIVEL_EDUCATIVO LIKE '%") + n + kClose
        + QStringLiteral(" ") + kOrder;
}
// Conditions are joined in the builder's order, level first and then descriptor, each a separate
// LIKE joined by AND.
QString descriptoresNivel(const QString &n, const QString &d)
{
    return kSelect + QStringLiteral("where NIVEL_EDUCATIVO LIKE '%") + n + kClose
        + QStringLiteral("AND DESCRIPTORES LIKE '%") + d + kClose + kOrder;
}
QString titulo(const QString &t)
{
    return kSelect + QStringLiteral("where Titulo LIKE '%") + t + kClose + kOrder;
}
QString descriptoresTitulo(const QString &d, const QString &t)
{
    return kSelect + QStringLiteral("where DESCRIPTORES LIKE '%") + d + kClose
        + QStringLiteral("AND TITULO LIKE '%") + t + kClose + kOrder;
}
QString nivelTitulo(const QString &n, const QString &t)
{
    return kSelect + QStringLiteral("where NIVEL_EDUCATIVO LIKE '%") + n + kClose
        + QStringLiteral("AND TITULO LIKE '%") + t + kClose + kOrder;
}
// All three conditions, in the order level, descriptor, title.
QString todos(const QString &n, const QString &d, const QString &t)
{
    return kSelect + QStringLiteral("where NIVEL_EDUCATIVO LIKE '%") + n + kClose
        + QStringLiteral("AND DESCRIPTORES LIKE '%") + d + kClose
        + QStringLiteral("AND TITULO LIKE '%") + t + kClose + kOrder;
}

// The path is placed after Data Source=; the rest of the text is fixed.
QString connectionString(const QString &path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path
        + QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password = ");
}

// Each call builds and opens a new connection, so timing it times a whole open.
std::unique_ptr<db::Connection> openConnection(const QString &path)
{
    auto c = std::make_unique<db::Connection>();
    c->ConnectionString = connectionString(path);
    c->Open(QString(), QString(), db::adOptionUnspecified);
    return c;
}

// Execute, then every field of every row as text, as the results grid does.
qint64 runOurs(db::Connection &c, const QString &sql, qint64 *characters)
{
    // Set on every call before Execute, so every run executes under the same cursor location.
    c.CursorLocation = db::adUseClient;
    long affected = 0;
    std::unique_ptr<db::Recordset> rs = c.Execute(sql, &affected, db::adOptionUnspecified);
    // The count is returned; the characters only add to the caller's sink, so every value read
    // feeds a result.
    const qint64 count = rs->RecordCount();
    // MoveFirst runs only when there is a row. On an empty result BOF or EOF is set and the loop
    // below does nothing.
    if (!rs->BOF() && !rs->isEOF())
        rs->MoveFirst();
    const int fields = rs->FieldCount();
    while (!rs->isEOF()) {
        for (int j = 0; j < fields; ++j) {
            // Each value is converted to text as the grid shows it; a null adds 0 characters.
            const db::Value &v = rs->Fields(j).Value();
            *characters += v.isNull() ? 0 : v.toString().size();
        }
        rs->MoveNext();
    }
    return count;
}

// Owns a raw SQLite handle and closes it when the scope ends, including when a throw leaves it.
// sqlite3_close on a null handle is a harmless no-op.
struct RawHandle
{
    sqlite3 *handle = nullptr;
    ~RawHandle() { sqlite3_close(handle); }
};

// The floor: SQLite alone prepares the statement, steps through the rows and reads each column as
// text. sqlite3_column_bytes counts UTF-8 bytes while runOurs counts QString units, so the two
// character sums differ; only row counts appear in the notes.
qint64 runFloor(sqlite3 *handle, const QString &sql, qint64 *characters)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // A statement SQLite cannot prepare throws with SQLite's own message.
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(handle));
    qint64 rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int j = 0; j < columns; ++j) {
            sqlite3_column_text(statement, j);
            *characters += sqlite3_column_bytes(statement, j);
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// A 3 GB catalogue whose 100 cards fill its first pages: the rest is a hole.
QString writeSparseCatalogue(const QString &folder)
{
    const QString path = folder + QStringLiteral("/fichas.mdb");
    RawHandle h;
    // sqlite3_open creates the file when it is missing. RawHandle closes it when the function
    // returns, after the resize below.
    if (sqlite3_open(QFile::encodeName(path).constData(), &h.handle) != SQLITE_OK)
        throw std::runtime_error("cannot write the sparse catalogue");
    // Two statements in one exec. The first creates a twelve-column table; the second uses a
    // recursive CTE counting 1 to 100 to insert 100 rows with Id equal to i, so row 7 is titled
    // "Ficha 7" with image 7.png.
    const char *sql
        = "CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, TITULO TEXT, AUTOR TEXT, ENLACE TEXT, "
          "NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, IDIOMA TEXT, "
          "FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT);"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
          "INSERT INTO Ficha SELECT i, 'Ficha ' || i, 'A', 'https://example.org', 'Primaria', "
          "'Lengua', 'E', 2004, 'I', 'F', 'R', i || '.png' FROM n;";
    if (sqlite3_exec(h.handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(h.handle));
    QFile file(path);
    // qint64(3) << 30 is 3,221,225,472 bytes. The file is grown without writing data, which leaves
    // everything past the 100 cards as the hole.
    if (!file.resize(qint64(3) << 30))
        throw std::runtime_error("cannot grow the sparse catalogue");
    return path;
}

// Resident memory of the process, in MB.
double residentMb()
{
    // statm's second field is resident pages, multiplied by 4096 bytes and divided by 1e6: 25,000
    // pages give 102.4 MB. Returns 0 when the file cannot be opened.
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    return status.readAll().split(' ').value(1).toDouble() * 4096 / 1e6;
}

// A label, a statement and a wall-time limit in ms. context.target applies the limit only to a
// 100,000-card catalogue and gives none at other sizes.
struct Search
{
    const char *what;
    QString sql;
    double limitMs;
};

} // namespace

ORLANEVA_BENCH("db")
{
    if (context.catalogue.isEmpty() || !QFileInfo::exists(context.catalogue))
        throw std::runtime_error("no synthetic catalogue (--catalogue)");
    const QString path = context.catalogue;
    // A read-only raw handle used by every floor of this area, as connection below is used by
    // every measured search.
    RawHandle raw;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw.handle, SQLITE_OPEN_READONLY,
                        nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue with SQLite");
    qint64 sink = 0;
    // Counts the cards for the first row's label. sink collects the characters of every read
    // across the whole area.
    const qint64 cards = runFloor(raw.handle, QStringLiteral("SELECT Id FROM Ficha"), &sink);

    // The floor of an open: a fresh handle opens the file and reads one row, then closes when h
    // leaves scope. SQLite reads the schema at the first prepare, so the query makes the floor
    // include reading the file.
    auto rawOpen = [&] {
        RawHandle h;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h.handle, SQLITE_OPEN_READONLY,
                        nullptr);
        runFloor(h.handle, QStringLiteral("SELECT * FROM Ficha LIMIT 1"), &sink);
    };
    // A first open happens once a path: each run opens the same file under a name of its own
    // (a link beside it), and the figure is the median run.
    const int opens = context.runs(5);
    // QFile::link makes a symbolic link. The temporary folder beside the catalogue, with its
    // links, is removed when links goes out of scope.
    QTemporaryDir links(QFileInfo(path).absolutePath() + QStringLiteral("/first-open-XXXXXX"));
    std::vector<bench::Figure> firsts;
    for (int i = 0; i < opens; ++i) {
        const QString link = links.filePath(QStringLiteral("fichas-%1.mdb").arg(i));
        if (!QFile::link(path, link))
            throw std::runtime_error("cannot link the catalogue for a first open");
        // The connection returned inside the lambda is destroyed before the lambda ends, so its
        // close falls inside the measured span.
        firsts.push_back(bench::once([&] { openConnection(link); }));
    }
    // Sorted by each single open's time. With 5 opens the third is kept whole, including its CPU
    // time, and slowest is replaced by the longest single open.
    std::sort(firsts.begin(), firsts.end(),
              [](const bench::Figure &a, const bench::Figure &b) { return a.median < b.median; });
    bench::Figure first = firsts[firsts.size() / 2];
    first.slowest = firsts.back().median;
    first.runs = opens;
    // Opened on the real path after the linked opens. Every search below uses it, and the
    // later-open measurement replaces it on each run.
    std::unique_ptr<db::Connection> connection = openConnection(path);
    // 100 ms at 100,000 cards, 1000 ms at a million, and no target at other sizes.
    report.add({QStringLiteral("Open, first connection (%1 cards, %2 MB)")
                    .arg(cards)
                    .arg(double(QFileInfo(path).size()) / 1e6, 0, 'f', 1),
                first, bench::once(rawOpen), context.target(100, 1000),
                QStringLiteral("the file read, the snapshot and its index, median of %1 opens "
                               "under names of their own; floor: SQLite opens the file and "
                               "reads a row")
                    .arg(opens)});
    // 201 runs after 5 warm-ups. Each assignment destroys the previous connection inside the timed
    // lambda.
    report.add({QStringLiteral("Open, later connection to the unchanged file"),
                bench::measure([&] { connection = openConnection(path); }, 201, 5),
                bench::measure(rawOpen, 201, 5), 5.0, QString()});

    {
        // A scope of its own, so big is destroyed and the 3 GB file's temporary folder removed
        // before the searches run.
        QTemporaryDir dir;
        const QString sparse = writeSparseCatalogue(dir.path());
        // Resident memory is taken before and after the open, and the difference goes into the
        // note.
        const double before = residentMb();
        std::unique_ptr<db::Connection> big;
        const bench::Figure figure = bench::once([&] { big = openConnection(sparse); });
        report.add(
            {QStringLiteral("Open, first connection (100 cards in a 3 GB file)"), figure,
             std::nullopt, 50.0,
             QStringLiteral("resident memory grew %1 MB").arg(residentMb() - before, 0, 'f', 1)});
    }

    // For each builder, a selective text with a 30 ms limit and a broad one ('i' or 'de') with 150
    // ms.
    const QList<Search> searches{
        {"FNC_ConsultaFichas", fichas(), 150},
        {"FNC_ConsultaFichasDescriptores 'Revisión investigaciones'",
         descriptores(QStringLiteral("Revisión investigaciones")), 30},
        {"FNC_ConsultaFichasDescriptores 'i'", descriptores(QStringLiteral("i")), 150},
        {"FNC_ConsultaFichasNivelEducativo 'Formación profesorado.'",
         nivel(QStringLiteral("Formación profesorado.")), 30},
        {"FNC_ConsultaFichasNivelEducativo 'i'", nivel(QStringLiteral("i")), 150},
        {"FNC_ConsultaFichas_Descriptores_NivelEducativo 'Infantil', 'Medidas acogida "
         "inmigrantes'",
         descriptoresNivel(QStringLiteral("Infantil"),
                           QStringLiteral("Medidas acogida inmigrantes")),
         30},
        {"FNC_ConsultaFichas_Descriptores_NivelEducativo 'i', 'i'",
         descriptoresNivel(QStringLiteral("i"), QStringLiteral("i")), 150},
        {"FNC_ConsultaFichasTitulo 'astronomía'", titulo(QStringLiteral("astronomía")), 30},
        {"FNC_ConsultaFichasTitulo 'de'", titulo(QStringLiteral("de")), 150},
        {"FNC_ConsultaFichasDescriptoresTitulo 'Ciencias naturales y sociales', 'huerto'",
         descriptoresTitulo(QStringLiteral("Ciencias naturales y sociales"),
                            QStringLiteral("huerto")),
         30},
        {"FNC_ConsultaFichasDescriptoresTitulo 'i', 'de'",
         descriptoresTitulo(QStringLiteral("i"), QStringLiteral("de")), 150},
        {"FNC_ConsultaFichasNivelEducativoTitulo 'Infantil', 'huerto'",
         nivelTitulo(QStringLiteral("Infantil"), QStringLiteral("huerto")), 30},
        {"FNC_ConsultaFichasNivelEducativoTitulo 'i', 'de'",
         nivelTitulo(QStringLiteral("i"), QStringLiteral("de")), 150},
        {"FNC_ConsultaFichas_Descriptores_NivelEducativoTitulo 'Primaria', 'Lengua y "
         "literatura', 'cuento'",
         todos(QStringLiteral("Primaria"), QStringLiteral("Lengua y literatura"),
               QStringLiteral("cuento")),
         30},
        {"FNC_ConsultaFichas_Descriptores_NivelEducativoTitulo 'i', 'i', 'de'",
         todos(QStringLiteral("i"), QStringLiteral("i"), QStringLiteral("de")), 150},
    };
    for (const Search &s : searches) {
        qint64 ours = 0, floor = 0;
        // Ours and the floor run one after the other on each statement. context.runs(11) gives 11
        // runs at 100,000 cards and 3 at a million, since 11 * 100000 / 1000000 is 1.
        const bench::Figure figure = bench::measure(
            [&] { ours = runOurs(*connection, s.sql, &sink); }, context.runs(11), 1);
        const bench::Figure floorFigure = bench::measure(
            [&] { floor = runFloor(raw.handle, s.sql, &sink); }, context.runs(11), 1);
        // The note shows the row counts from the last run of each side, side by side.
        report.add({QString::fromUtf8(s.what), figure, floorFigure, context.target(s.limitMs),
                    QStringLiteral("%1 rows (floor %2)").arg(ours).arg(floor)});
    }

    qint64 ours = 0, floor = 0;
    // Every column of the card whose Id is 4242; the note shows 1 row when the catalogue holds
    // that id.
    const QString card = QStringLiteral(" Select * FROM Ficha where id=4242");
    // 101 runs after 5 warm-ups. There is no target, so this row gets no verdict.
    const bench::Figure figure
        = bench::measure([&] { ours = runOurs(*connection, card, &sink); }, 101, 5);
    const bench::Figure floorFigure
        = bench::measure([&] { floor = runFloor(raw.handle, card, &sink); }, 101, 5);
    report.add({QStringLiteral("FNC_ConsultaPoridFicha, id=4242 (12 fields)"), figure, floorFigure,
                std::nullopt, QStringLiteral("%1 row (floor %2)").arg(ours).arg(floor)});
}
