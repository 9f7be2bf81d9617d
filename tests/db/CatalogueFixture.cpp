/*
 * Builds SQLite catalogue files for the tests, and the connection text that points the program at
 * one of them. Each writer starts through create, which deletes any file at the path and opens a
 * fresh one, and sends every SQLite result through check, so the first failure throws a
 * runtime_error carrying the engine's message. writeCatalogue binds each Card into one prepared
 * insert inside a single transaction. writeDatabase runs the caller's SQL after registering the
 * given collation and function names. writeInterrupted builds its file in a temporary folder and
 * copies it, with the files beside it, while a transaction is still open.
 */
#include "CatalogueFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {

// SQLITE_DONE and SQLITE_ROW are successful results of sqlite3_step, so step results pass through
// the same check; any other code throws with the connection's latest message.
void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void bind(sqlite3 *db, sqlite3_stmt *statement, int index, const QVariant &value)
{
    // A null QVariant binds SQL NULL; Int and LongLong bind as 64-bit integers; every other type,
    // doubles included, binds as the UTF-8 text of toString.
    if (value.isNull()) {
        check(db, sqlite3_bind_null(statement, index));
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        check(db, sqlite3_bind_int64(statement, index, value.toLongLong()));
    } else {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because text is
        // destroyed when bind returns.
        check(db,
              sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                SQLITE_TRANSIENT));
    }
}

sqlite3 *create(const QString &path)
{
    // Deleting the old file first means no earlier tables or rows remain; only the file at path
    // itself is removed here.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // On failure sqlite3_open_v2 may still hand back a handle, so it is closed before
        // throwing.
        sqlite3_close(db);
        throw std::runtime_error("cannot create the fixture catalogue");
    }
    return db;
}

} // namespace

QString connectionText(const QString &path, const QString &password)
{
    // The password, empty by default, is appended exactly as given after the equals sign and the
    // space.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path
        + QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password = ") + password;
}

QStringList cardColumns()
{
    // The same order as the columns of the tables the writers create.
    return {QStringLiteral("Id"),
            QStringLiteral("TITULO"),
            QStringLiteral("AUTOR"),
            QStringLiteral("ENLACE"),
            QStringLiteral("NIVEL_EDUCATIVO"),
            QStringLiteral("DESCRIPTORES"),
            QStringLiteral("EDITORIAL"),
            QStringLiteral("ANIO"),
            QStringLiteral("IDIOMA"),
            QStringLiteral("FORMATO"),
            QStringLiteral("RESUMEN"),
            QStringLiteral("IMAGEN")};
}

void writeCatalogue(const QString &path, const QList<Card> &cards)
{
    sqlite3 *db = create(path);
    check(db,
          sqlite3_exec(db,
                       "CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, TITULO TEXT, AUTOR TEXT, "
                       "ENLACE TEXT, NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, "
                       "ANIO INTEGER, IDIOMA TEXT, FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT)",
                       nullptr, nullptr, nullptr));
    // One transaction around all the inserts, so the cards are committed together at COMMIT rather
    // than one by one.
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *insert = nullptr;
    // Six parameters, in order: Id, TITULO, ENLACE, NIVEL_EDUCATIVO, DESCRIPTORES and IMAGEN.
    // AUTOR, EDITORIAL, ANIO, IDIOMA and FORMATO take the same fixed values on every row, and
    // RESUMEN is always NULL.
    check(db,
          sqlite3_prepare_v2(db,
                             "INSERT INTO Ficha VALUES (?, ?, 'Autora', ?, ?, ?, 'Editorial', "
                             "2004, 'Español', 'Libro', NULL, ?)",
                             -1, &insert, nullptr));
    for (const Card &card : cards) {
        // card.id is a qint64, so it reaches bind as a LongLong and is stored as an integer; a
        // repeated id breaks the primary key and throws.
        bind(db, insert, 1, card.id);
        bind(db, insert, 2, card.titulo);
        bind(db, insert, 3, card.enlace);
        bind(db, insert, 4, card.nivel);
        bind(db, insert, 5, card.descriptores);
        bind(db, insert, 6, card.imagen);
        check(db, sqlite3_step(insert));
        // Reset readies the statement for the next card; the old bindings stay, but all six are
        // bound again each time.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

void writeDatabase(const QString &path, const QStringList &statements,
                   const QStringList &foreignNames)
{
    sqlite3 *db = create(path);
    for (const QString &name : foreignNames) {
        const QByteArray n = name.toUtf8();
        // Registered only on this writer's connection: the schema can name them, but a connection
        // opened later has neither unless it registers its own.
        sqlite3_create_collation(db, n.constData(), SQLITE_UTF8, nullptr,
                                 [](void *, int a, const void *x, int b, const void *y) {
                                     // Compares the common prefix byte by byte and negates the
                                     // result; on an equal prefix the longer value sorts first.
                                     // For example, 'ab' against 'abc' gives 3 - 2 = 1, so 'ab'
                                     // sorts after 'abc'.
                                     const int c = std::memcmp(x, y, size_t(std::min(a, b)));
                                     return c ? -c
                                              : b - a; // reversed: an order no reader can guess
                                 });
        sqlite3_create_function(
            db, n.constData(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context *context, int, sqlite3_value **values) {
                // The function returns its one argument unchanged.
                sqlite3_result_value(context, values[0]);
            },
            nullptr, nullptr);
    }
    // Statements run one at a time in the order given, each autocommitted unless the SQL itself
    // opens a transaction; the first failure throws and the rest never run.
    for (const QString &sql : statements)
        check(db, sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

void writeInterrupted(const QString &path, Writer writer, const QStringList &committed,
                      const QStringList &pending)
{
    // The writer's files live in a temporary folder, so only the copies end up at path; the folder
    // and what is left in it go when work goes out of scope.
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error("no folder for the writer");
    const QString own = work.filePath(QStringLiteral("writer.db"));
    sqlite3 *db = create(own);
    auto exec
        = [db](const char *sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); };
    if (writer == Writer::Wal) {
        exec("PRAGMA journal_mode = WAL");
        // With automatic checkpoints off, no commit is moved from the -wal into the main file
        // before the copy below.
        exec("PRAGMA wal_autocheckpoint = 0");
    }
    exec("CREATE TABLE Ficha (Id INTEGER PRIMARY KEY, TITULO TEXT, AUTOR TEXT, ENLACE TEXT, "
         "NIVEL_EDUCATIVO TEXT, DESCRIPTORES TEXT, EDITORIAL TEXT, ANIO INTEGER, IDIOMA TEXT, "
         "FORMATO TEXT, RESUMEN TEXT, IMAGEN TEXT)");
    sqlite3_stmt *insert = nullptr;
    check(db,
          sqlite3_prepare_v2(db,
                             "INSERT INTO Ficha VALUES (?, ?, 'Autora', 'https://example.org', "
                             "'Primaria', 'Lengua y literatura', 'Editorial', 2004, 'Español', "
                             "'Libro', ?, '1.png')",
                             -1, &insert, nullptr));
    // Shared by add, so Ids count up from 1 across committed and pending rows alike: two committed
    // titles take 1 and 2, and pending rows go on from 3.
    qint64 id = 0;
    auto add = [&](const QString &title, int padding) {
        const QByteArray text = title.toUtf8();
        // RESUMEN is filled with padding bytes of 'r': 10 for committed rows, and 3000 for pending
        // ones so that the open transaction grows large.
        const QByteArray resumen(padding, 'r');
        check(db, sqlite3_bind_int64(insert, 1, ++id));
        check(db,
              sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT));
        check(db,
              sqlite3_bind_text(insert, 3, resumen.constData(), int(resumen.size()),
                                SQLITE_TRANSIENT));
        check(db, sqlite3_step(insert));
        sqlite3_reset(insert);
    };
    // No BEGIN has run yet, so each committed title is a transaction of its own.
    for (const QString &title : committed)
        add(title, 10);
    // A tiny cache makes the transaction spill its pages before it ends.
    exec("PRAGMA cache_size = 1");
    exec("BEGIN");
    // One pending title makes 100 rows and about 300,000 bytes of RESUMEN, far more than a
    // one-page cache holds.
    for (int round = 0; round < 100; ++round) {
        for (const QString &title : pending)
            add(title, 3000);
    }
    // The files are copied while the transaction is still open. A suffix whose file does not exist
    // is skipped, and any old copy at the destination is removed first, so no stale -wal or
    // -journal stays beside path.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString from = own + QLatin1String(suffix);
        const QString to = path + QLatin1String(suffix);
        QFile::remove(to);
        if (QFile::exists(from) && !QFile::copy(from, to))
            throw std::runtime_error("cannot copy the writer's files");
    }
    sqlite3_finalize(insert);
    // Rolled back only after the copy, so the writer's own files are restored while the copies at
    // path keep the interrupted state.
    exec("ROLLBACK");
    sqlite3_close(db);
}

} // namespace fixture
