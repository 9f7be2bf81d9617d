// The layer's messages, in Spanish, each with the number ADO would give for the same fault.
#include "db/Errors.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace db::errors {

using orlaneva::Error;

namespace {

// Appends the engine's own words in parentheses unless it gave none.
QString withEngineWords(const QString &spanish, const QString &engineMessage)
{
    if (engineMessage.isEmpty())
        return spanish;
    return QStringLiteral("%1 (mensaje del motor: %2)").arg(spanish, engineMessage);
}

// SQLite words most of its SQLITE_ERROR reasons as a fixed beginning, then, for some, a name.
QString knownMessage(const QString &message)
{
    // Maps a SQLite message to Spanish by its fixed beginning. The first entry whose prefix
    // matches wins, and an empty result means no entry fits, which engineReason takes as unknown.
    static const struct
    {
        const char *prefix;
        const char *spanish; // %1: the name that follows the beginning
    } known[] = {
        {"near ", "error de sintaxis cerca de %1"},
        {"no such column: ", "no existe la columna %1"},
        {"no such table: ", "no existe la tabla %1"},
        {"no such function: ", "no existe la función %1"},
        {"no such module: ", "la tabla necesita el módulo %1, que este programa no tiene"},
        {"no such collation sequence: ", "no existe la intercalación %1"},
        {"unrecognized token: ", "símbolo no reconocido %1"},
        {"ambiguous column name: ", "el nombre de columna %1 es ambiguo"},
        {"duplicate column name: ", "la columna %1 está repetida"},
        {"unsafe use of ", "el esquema usa %1 de una forma que no es segura"},
        {"circular reference: ", "la columna %1 se calcula a partir de sí misma"},
        {"too many arguments on function ", "la función %1 recibe demasiados argumentos"},
        {"malformed database schema", "el esquema de la base de datos está dañado"},
        {"too many columns", "hay demasiadas columnas"},
        {"too many terms in compound SELECT", "una consulta une demasiadas consultas"},
        {"Expression tree is too large", "una expresión está anidada demasiado"},
        {"parser stack overflow", "una instrucción está anidada demasiado"},
        {"string or blob too big", "un valor es demasiado grande"},
        {"too many SQL variables", "la instrucción tiene demasiados parámetros"},
        {"too many levels of trigger recursion", "los disparadores se llaman demasiadas veces"},
        {"incomplete input", "la instrucción está incompleta"},
        {"no tables specified", "falta la tabla"},
    };
    for (const auto &k : known) {
        const QString prefix = QString::fromUtf8(k.prefix);
        if (!message.startsWith(prefix))
            continue;
        const QString spanish = QString::fromUtf8(k.spanish);
        // Entries without %1 ignore whatever follows their beginning.
        if (!spanish.contains(u"%1"))
            return spanish;
        QString rest = message.mid(prefix.size());
        // Drops the 14 characters of ": syntax error", so near "FROM": syntax error becomes error
        // de sintaxis cerca de "FROM".
        if (rest.endsWith(u": syntax error"))
            rest.chop(14);
        return spanish.arg(rest);
    }
    // "view v is circularly defined" yields the name v: it starts after the five characters of
    // "view " and ends before the 22-character suffix.
    static const QString circularView = QStringLiteral(" is circularly defined");
    if (message.startsWith(u"view ") && message.endsWith(circularView))
        return QStringLiteral("la vista %1 se define a partir de sí misma")
            .arg(message.mid(5, message.size() - 5 - circularView.size()));
    return {};
}

} // namespace

QString shown(const QString &path)
{
    // An empty path would leave the quotes in a message empty, so a placeholder stands in.
    return path.isEmpty() ? QStringLiteral("(sin nombre)") : path;
}

// Tries the message first, then the primary result code. Extended codes are masked with 0xFF, so
// SQLITE_IOERR_READ (266) reads as SQLITE_IOERR (10). A code in no entry gets a generic reason,
// and the engine's words are appended in every case.
QString engineReason(int resultCode, const QString &engineMessage)
{
    const QString known = knownMessage(engineMessage);
    if (!known.isEmpty())
        return withEngineWords(known, engineMessage);
    // SQLITE_BUSY and SQLITE_LOCKED share this text.
    static const char busy[] = "otro programa lo tiene bloqueado mientras escribe en él; vuelva a "
                               "intentarlo cuando termine";
    static const struct
    {
        int code;
        const char *spanish;
    } reasons[] = {
        {SQLITE_SCHEMA, "el esquema de la base de datos cambió mientras se leía"},
        {SQLITE_INTERNAL, "falló el motor de base de datos"},
        {SQLITE_MISUSE, "falló el motor de base de datos"},
        {SQLITE_PERM, "no se permite la operación"},
        {SQLITE_AUTH, "no se permite la operación"},
        {SQLITE_ABORT, "la lectura se interrumpió"},
        {SQLITE_INTERRUPT, "la lectura se interrumpió"},
        {SQLITE_BUSY, busy},
        {SQLITE_LOCKED, busy},
        {SQLITE_NOMEM, "no hay memoria suficiente"},
        {SQLITE_READONLY, "el catálogo es de solo lectura"},
        {SQLITE_IOERR, "no se pudo leer del disco (error de entrada/salida)"},
        {SQLITE_CORRUPT, "el archivo está dañado"},
        {SQLITE_FULL, "no queda espacio"},
        {SQLITE_CANTOPEN, "no se puede abrir el archivo"},
        {SQLITE_PROTOCOL, "otro programa cambió los bloqueos del archivo mientras se leía"},
        {SQLITE_TOOBIG, "un valor es demasiado grande"},
        {SQLITE_CONSTRAINT, "no se cumple una restricción de la tabla"},
        {SQLITE_MISMATCH, "los tipos de los datos no coinciden"},
        {SQLITE_NOLFS, "el archivo es demasiado grande para este sistema"},
        {SQLITE_RANGE, "un parámetro está fuera de su rango"},
        {SQLITE_NOTADB, "no es una base de datos"},
    };
    const char *spanish = "el motor de base de datos no lo puede leer";
    // The loop has no break, but each code appears once, so at most one entry matches.
    for (const auto &r : reasons) {
        if (r.code == (resultCode & 0xFF))
            spanish = r.spanish;
    }
    return withEngineWords(QString::fromUtf8(spanish), engineMessage);
}

// Maps an errno to Spanish, with a generic reason for values not listed. strerror's text is always
// appended, decoded with the local 8-bit encoding.
QString systemReason(int error)
{
    static const struct
    {
        int error;
        const char *spanish;
    } reasons[] = {
        {EMFILE, "el programa tiene abiertos demasiados archivos"},
        {ENFILE, "el sistema tiene abiertos demasiados archivos"},
        {EIO, "no se pudo leer del disco (error de entrada/salida)"},
        {ELOOP, "su ruta da demasiadas vueltas por enlaces simbólicos"},
        {ENAMETOOLONG, "su nombre o su ruta son demasiado largos"},
        {EOVERFLOW, "el archivo es demasiado grande para este sistema"},
        {EFBIG, "el archivo es demasiado grande para este sistema"},
        {ENXIO, "el dispositivo que lo guarda no está disponible"},
        {ENODEV, "el dispositivo que lo guarda no está disponible"},
        {ESTALE, "la carpeta compartida que lo guarda ya no está disponible"},
        {EAGAIN, "otro programa lo está usando"},
        {EBUSY, "otro programa lo está usando"},
        {ETXTBSY, "otro programa lo está usando"},
        {EINTR, "la lectura se interrumpió"},
        {ENOSPC, "no queda espacio"},
        {ETIMEDOUT, "el equipo que lo guarda no responde"},
        {EHOSTDOWN, "el equipo que lo guarda no responde"},
        {EHOSTUNREACH, "el equipo que lo guarda no responde"},
    };
    const char *spanish = "el sistema no lo permite";
    for (const auto &r : reasons) {
        if (r.error == error)
            spanish = r.spanish;
    }
    return QStringLiteral("%1 (mensaje del sistema: %2)")
        .arg(QString::fromUtf8(spanish), QString::fromLocal8Bit(std::strerror(error)));
}

Error cannotOpen(const QString &path, int error)
{
    // Common failures get their own messages. ENOTDIR counts as not found, since a component of
    // the path is not a folder. Every other errno goes to systemRefused, with systemReason filling
    // its %2.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return errors::error(fileNotFound, path);
    case EACCES:
    case EPERM:
        return errors::error(noReadPermission, path);
    case EISDIR:
        return errors::error(isFolder, path);
    case ENOMEM:
        return errors::error(outOfMemory, path);
    default:
        return errors::error(systemRefused, path, systemReason(error));
    }
}

} // namespace db::errors
