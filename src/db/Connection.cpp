// Connection: the connection string, the read-only open and Execute, which reads a statement's
// rows into a client-side Recordset. Runs on the thread that owns the connection.
#include "db/Connection.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "db/Catalogue.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/cards/CardTable.h"
#include "db/util/Sqlite.h"

#include <cstring>

namespace db {

namespace {

// Statements may read the catalogue and nothing else: no writes (the snapshot is shared by
// every connection), no ATTACH, no PRAGMA.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

[[noreturn]] void rejectStatement(const QString &sql, const QString &path, const QString &why)
{
    throw errors::error(errors::statementRejected, sql, errors::shown(path), why);
}

bool onlyBlanksOrSemicolons(const char *tail)
{
    return tail[std::strspn(tail, "; \t\r\n\f\v")] == '\0';
}

} // namespace

QString Connection::catalogueFile(const QString &password, long options) const
{
    const ConnectionSettings settings = parseConnectionString(ConnectionString);
    const QString path = orlaneva::nativePath(settings.dataSource);
    if (options != adOptionUnspecified && options != 0)
        throw errors::error(errors::unsupportedOpenOption, options, errors::shown(path));
    const QString provider = settings.provider.toLower();
    if (!provider.startsWith(QLatin1String("microsoft.jet.oledb."))
        && !provider.startsWith(QLatin1String("microsoft.ace.oledb.")))
        throw errors::error(errors::providerNotFound, settings.provider, errors::shown(path));
    if (settings.dataSource.trimmed().isEmpty())
        throw errors::error(errors::noDataSource, ConnectionString);
    if (!settings.password.isEmpty() || !password.isEmpty())
        throw errors::error(errors::passwordGiven, path);
    return path;
}

void Connection::Open(const QString &user, const QString &password, long options)
{
    Q_UNUSED(user); // Jet's default user; a read-only snapshot knows no others
    if (m_catalogue)
        throw errors::error(errors::alreadyOpen, errors::shown(m_path));
    const QString path = catalogueFile(password, options);
    m_catalogue = Catalogue::open(path);
    m_path = path;
    m_followsFile = true;
}

void Connection::readAhead() const noexcept
{
    try {
        Catalogue::readAhead(catalogueFile(QString(), adOptionUnspecified));
    } catch (...) {
        // Open meets the same failure, and reports it.
    }
}

void Connection::readAsListed()
{
    if (!m_catalogue)
        return;
    if (std::shared_ptr<const Catalogue> listed = Catalogue::listed(m_path))
        m_catalogue = std::move(listed);
    m_followsFile = false;
}

std::unique_ptr<Recordset> Connection::Execute(const QString &sql, long *recordsAffected,
                                               long options)
{
    if (!m_catalogue)
        throw errors::error(errors::notOpen, sql);
    if (CursorLocation != adUseServer && CursorLocation != adUseClient)
        throw errors::error(errors::invalidCursorLocation, CursorLocation, m_path);
    if (options != adOptionUnspecified && options != adCmdText && options != adCmdUnknown)
        throw errors::error(errors::unsupportedExecuteOption, options, m_path);
    // A file replaced or rewritten since the last statement is read again (and a file gone
    // is reported as Open reports it).
    if (m_followsFile && !m_catalogue->isCurrent())
        m_catalogue = Catalogue::open(m_path);
    if (m_followsFile)
        Catalogue::setListed(m_catalogue);
    sqlite3 *handle = m_catalogue->handle();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    // For this statement's preparation only: the snapshot's handle is shared by every
    // connection to the file. Preparing throws nothing, so the reset always follows.
    sqlite3_set_authorizer(handle, readOnlyAuthorizer, nullptr);
    int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, &tail);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    const sqlite::Statement statement(raw);
    const QString onlySelect
        = QStringLiteral("solo se admiten consultas SELECT; el catálogo es de solo lectura");
    if (rc == SQLITE_AUTH)
        rejectStatement(sql, m_path, onlySelect);
    if (rc != SQLITE_OK)
        rejectStatement(sql, m_path,
                        errors::engineReason(sqlite3_extended_errcode(handle),
                                             QString::fromUtf8(sqlite3_errmsg(handle))));
    if (!statement)
        rejectStatement(sql, m_path, QStringLiteral("la instrucción está vacía"));
    if (tail && !onlyBlanksOrSemicolons(tail))
        rejectStatement(sql, m_path,
                        QStringLiteral("hay caracteres después del final de la instrucción"));
    if (!sqlite3_stmt_readonly(statement.get()))
        rejectStatement(sql, m_path, onlySelect);

    const int columns = sqlite3_column_count(statement.get());
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(statement.get(), i)));
    // Not make_unique: the constructor that fills a recordset row by row is private.
    std::unique_ptr<Recordset> rs(
        new Recordset(std::move(names), m_path, CursorLocation == adUseClient));
    rs->referTo(m_catalogue, m_catalogue->heldTexts());
    sqlite3_stmt *s = statement.get();
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // The value itself: one lookup a field, where sqlite3_column_* each lock and look
            // it up again. The snapshot's handle lives on this thread alone.
            sqlite3_value *v = sqlite3_column_value(s, i);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                rs->appendInteger(sqlite3_value_int64(v));
                break;
            case SQLITE_FLOAT:
                rs->appendReal(sqlite3_value_double(v));
                break;
            case SQLITE_NULL:
                rs->appendNull();
                break;
            default: // text, and blobs read as the text they most likely hold
                // The bytes as they are: the snapshots are UTF-8, and asking for text would
                // have SQLite copy each value only to end it with a NUL.
                rs->appendText(static_cast<const char *>(sqlite3_value_blob(v)),
                               sqlite3_value_bytes(v));
                break;
            }
        }
    }
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        // The layer's own failures, met while reading a card's columns from the file.
        if (rc == kRowNotAsListed)
            throw errors::error(errors::cardNotAsListed, errors::shown(m_path));
        if (rc == kOwnMessage)
            throw orlaneva::Error(ErrorNumber::OpenFailed, message);
        if ((rc & 0xFF) == SQLITE_NOMEM)
            throw errors::error(errors::outOfMemory, errors::shown(m_path));
        rejectStatement(sql, m_path,
                        errors::engineReason(sqlite3_extended_errcode(handle), message));
    }
    rs->finish();
    if (recordsAffected)
        *recordsAffected = -1;
    return rs;
}

} // namespace db
