// The layer's messages, in Spanish, each with the number ADO would give for the same fault.
#include "db/Errors.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace db::errors {

using orlaneva::Error;

namespace {

QString withEngineWords(const QString &spanish, const QString &engineMessage)
{
    if (engineMessage.isEmpty())
        return spanish;
    return QStringLiteral("%1 (mensaje del motor: %2)").arg(spanish, engineMessage);
}

// SQLite words most of its SQLITE_ERROR reasons as a fixed beginning, then, for some, a name.
QString knownMessage(const QString &message)
{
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
        if (!spanish.contains(u"%1"))
            return spanish;
        QString rest = message.mid(prefix.size());
        if (rest.endsWith(u": syntax error"))
            rest.chop(14);
        return spanish.arg(rest);
    }
    static const QString circularView = QStringLiteral(" is circularly defined");
    if (message.startsWith(u"view ") && message.endsWith(circularView))
        return QStringLiteral("la vista %1 se define a partir de sí misma")
            .arg(message.mid(5, message.size() - 5 - circularView.size()));
    return {};
}

} // namespace

QString shown(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("(sin nombre)") : path;
}

QString engineReason(int resultCode, const QString &engineMessage)
{
    const QString known = knownMessage(engineMessage);
    if (!known.isEmpty())
        return withEngineWords(known, engineMessage);
    const char *spanish = nullptr;
    switch (resultCode & 0xFF) {
    case SQLITE_SCHEMA:
        spanish = "el esquema de la base de datos cambió mientras se leía";
        break;
    case SQLITE_INTERNAL:
    case SQLITE_MISUSE:
        spanish = "falló el motor de base de datos";
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        spanish = "no se permite la operación";
        break;
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT:
        spanish = "la lectura se interrumpió";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        spanish = "otro programa lo tiene bloqueado mientras escribe en él; vuelva a intentarlo "
                  "cuando termine";
        break;
    case SQLITE_NOMEM:
        spanish = "no hay memoria suficiente";
        break;
    case SQLITE_READONLY:
        spanish = "el catálogo es de solo lectura";
        break;
    case SQLITE_IOERR:
        spanish = "no se pudo leer del disco (error de entrada/salida)";
        break;
    case SQLITE_CORRUPT:
        spanish = "el archivo está dañado";
        break;
    case SQLITE_FULL:
        spanish = "no queda espacio";
        break;
    case SQLITE_CANTOPEN:
        spanish = "no se puede abrir el archivo";
        break;
    case SQLITE_PROTOCOL:
        spanish = "otro programa cambió los bloqueos del archivo mientras se leía";
        break;
    case SQLITE_TOOBIG:
        spanish = "un valor es demasiado grande";
        break;
    case SQLITE_CONSTRAINT:
        spanish = "no se cumple una restricción de la tabla";
        break;
    case SQLITE_MISMATCH:
        spanish = "los tipos de los datos no coinciden";
        break;
    case SQLITE_NOLFS:
        spanish = "el archivo es demasiado grande para este sistema";
        break;
    case SQLITE_RANGE:
        spanish = "un parámetro está fuera de su rango";
        break;
    case SQLITE_NOTADB:
        spanish = "no es una base de datos";
        break;
    default:
        spanish = "el motor de base de datos no lo puede leer";
        break;
    }
    return withEngineWords(QString::fromUtf8(spanish), engineMessage);
}

QString systemReason(int error)
{
    const char *spanish = nullptr;
    switch (error) {
    case EMFILE:
        spanish = "el programa tiene abiertos demasiados archivos";
        break;
    case ENFILE:
        spanish = "el sistema tiene abiertos demasiados archivos";
        break;
    case EIO:
        spanish = "no se pudo leer del disco (error de entrada/salida)";
        break;
    case ELOOP:
        spanish = "su ruta da demasiadas vueltas por enlaces simbólicos";
        break;
    case ENAMETOOLONG:
        spanish = "su nombre o su ruta son demasiado largos";
        break;
    case EOVERFLOW:
    case EFBIG:
        spanish = "el archivo es demasiado grande para este sistema";
        break;
    case ENXIO:
    case ENODEV:
        spanish = "el dispositivo que lo guarda no está disponible";
        break;
    case ESTALE:
        spanish = "la carpeta compartida que lo guarda ya no está disponible";
        break;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
        spanish = "otro programa lo está usando";
        break;
    case EINTR:
        spanish = "la lectura se interrumpió";
        break;
    case ENOSPC:
        spanish = "no queda espacio";
        break;
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        spanish = "el equipo que lo guarda no responde";
        break;
    default:
        spanish = "el sistema no lo permite";
        break;
    }
    return QStringLiteral("%1 (mensaje del sistema: %2)")
        .arg(QString::fromUtf8(spanish), QString::fromLocal8Bit(std::strerror(error)));
}

Error fileNotFound(const QString &path)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se pudo encontrar el archivo '%1'.").arg(path));
}

Error noReadPermission(const QString &path)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede abrir el archivo '%1': no tiene permiso para leerlo.")
                     .arg(path));
}

Error isFolder(const QString &path)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("'%1' es una carpeta, no un archivo de base de datos.").arg(path));
}

Error cannotOpen(const QString &path, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return fileNotFound(path);
    case EACCES:
    case EPERM:
        return noReadPermission(path);
    case EISDIR:
        return isFolder(path);
    case ENOMEM:
        return outOfMemory(path);
    default:
        return Error(ErrorNumber::OpenFailed,
                     QStringLiteral("No se puede abrir el archivo '%1': %2.")
                         .arg(path, systemReason(error)));
    }
}

Error notCatalogue(const QString &path, const QString &why)
{
    return Error(
        ErrorNumber::OpenFailed,
        QStringLiteral(
            "Formato de base de datos no reconocido: '%1' no es un catálogo de fichas (%2).")
            .arg(path, why));
}

Error damaged(const QString &path, const QString &reason)
{
    return notCatalogue(path, reason);
}

Error cannotRead(const QString &path, const QString &reason)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede leer el catálogo '%1': %2.").arg(path, reason));
}

Error tooMuchWork(const QString &path, int seconds)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede leer el catálogo '%1': leer su tabla 'Ficha' exige "
                                "más de %2 segundos de trabajo, más de lo que necesita cualquier "
                                "catálogo de fichas. Puede que la tabla sea una vista o tenga "
                                "columnas calculadas que no terminan.")
                     .arg(path)
                     .arg(seconds));
}

Error tooLarge(const QString &path, qint64 megabytes)
{
    return Error(orlaneva::ErrorNumber::OutOfMemory,
                 QStringLiteral("No hay memoria suficiente para abrir el catálogo '%1': leer su "
                                "tabla 'Ficha' pide más de %2 MB, el límite que este programa "
                                "pone a un catálogo.")
                     .arg(path)
                     .arg(megabytes));
}

Error noTableFicha(const QString &path)
{
    return Error(ErrorNumber::TableNotFound,
                 QStringLiteral("El catálogo '%1' no contiene la tabla 'Ficha'.").arg(path));
}

Error outOfMemory(const QString &path)
{
    return Error(
        orlaneva::ErrorNumber::OutOfMemory,
        QStringLiteral("No hay memoria suficiente para abrir el catálogo '%1'.").arg(path));
}

Error tooManyCards(const QString &path, qint64 megabytes, qint64 rows)
{
    return Error(orlaneva::ErrorNumber::OutOfMemory,
                 QStringLiteral("No hay memoria suficiente para abrir el catálogo '%1': su tabla "
                                "'Ficha' pasa de los límites que este programa pone a un catálogo, "
                                "%2 filas o %3 MB de datos de búsqueda.")
                     .arg(path)
                     .arg(rows)
                     .arg(megabytes));
}

Error jetUnrecognised(const QString &path)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("Formato de base de datos no reconocido: '%1'.").arg(path));
}

Error jetDamaged(const QString &path)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede leer la base de datos '%1': el archivo está dañado o "
                                "incompleto.")
                     .arg(path));
}

Error jetPassword(const QString &path)
{
    return Error(ErrorNumber::InvalidPassword,
                 QStringLiteral("La contraseña no es válida. La base de datos '%1' está protegida "
                                "con contraseña.")
                     .arg(path));
}

Error jetEngine(const QString &path, const QString &reason)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede preparar en memoria la base de datos '%1': %2.")
                     .arg(path, reason));
}

Error jetIncomplete(const QString &path, const QString &table, qint64 read, qint64 declared)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("No se puede leer la base de datos '%1': el archivo está dañado o "
                                "incompleto (de las %2 filas de la tabla '%3' se pueden leer %4).")
                     .arg(path)
                     .arg(declared)
                     .arg(table)
                     .arg(read));
}

Error alreadyOpen(const QString &path)
{
    return Error(ErrorNumber::AlreadyOpen,
                 QStringLiteral("La operación no se permite si el objeto está abierto: la "
                                "conexión con '%1' ya está abierta.")
                     .arg(path));
}

Error invalidConnectionString(const QString &text, const QString &reason)
{
    return Error(ErrorNumber::InvalidArgument,
                 QStringLiteral("La cadena de conexión «%1» no es válida: %2.").arg(text, reason));
}

Error unsupportedOpenOption(long options, const QString &path)
{
    return Error(
        ErrorNumber::InvalidArgument,
        QStringLiteral("Opción de apertura %1 no admitida al abrir '%2'.").arg(options).arg(path));
}

Error providerNotFound(const QString &provider, const QString &path)
{
    return Error(ErrorNumber::ProviderNotFound,
                 QStringLiteral("No se puede encontrar el proveedor «%1» para abrir '%2'. Es "
                                "posible que no esté instalado correctamente.")
                     .arg(provider, path));
}

Error noDataSource(const QString &connectionString)
{
    return Error(ErrorNumber::OpenFailed,
                 QStringLiteral("La cadena de conexión «%1» no nombra ningún archivo "
                                "(Data Source).")
                     .arg(connectionString));
}

Error passwordGiven(const QString &path)
{
    return Error(ErrorNumber::InvalidPassword,
                 QStringLiteral("No es una contraseña válida: el catálogo '%1' se abre sin "
                                "contraseña.")
                     .arg(path));
}

Error notOpen(const QString &sql)
{
    return Error(ErrorNumber::NotOpen,
                 QStringLiteral("La conexión no se puede usar para realizar esta operación: "
                                "está cerrada. Ábrala antes de ejecutar «%1».")
                     .arg(sql));
}

Error invalidCursorLocation(int location, const QString &path)
{
    return Error(ErrorNumber::InvalidArgument,
                 QStringLiteral("Ubicación del cursor %1 no válida en la conexión con '%2'.")
                     .arg(location)
                     .arg(path));
}

Error unsupportedExecuteOption(long options, const QString &path)
{
    return Error(ErrorNumber::InvalidArgument,
                 QStringLiteral("Opción de ejecución %1 no admitida en la conexión con '%2'.")
                     .arg(options)
                     .arg(path));
}

Error statementRejected(const QString &sql, const QString &path, const QString &why)
{
    return Error(ErrorNumber::StatementRejected,
                 QStringLiteral("El motor de base de datos rechazó la instrucción SQL «%1» "
                                "sobre el catálogo '%2': %3.")
                     .arg(sql, path, why));
}

Error noFirstRecord(const QString &source)
{
    return Error(ErrorNumber::NoCurrentRecord,
                 QStringLiteral("BOF o EOF es True: el resultado de la consulta sobre '%1' "
                                "está vacío y no tiene un primer registro.")
                     .arg(source));
}

Error noNextRecord(const QString &source)
{
    return Error(ErrorNumber::NoCurrentRecord,
                 QStringLiteral("EOF es True: no hay un registro siguiente en el resultado "
                                "de la consulta sobre '%1'.")
                     .arg(source));
}

Error noCurrentRecord(const QString &source)
{
    return Error(ErrorNumber::NoCurrentRecord,
                 QStringLiteral("BOF o EOF es True: la operación requiere un registro actual "
                                "y el resultado de la consulta sobre '%1' no lo tiene.")
                     .arg(source));
}

Error cardNotAsListed(const QString &path)
{
    return Error(ErrorNumber::RecordDeleted,
                 QStringLiteral("La ficha elegida ya no está en el catálogo '%1' tal como se "
                                "listó: el archivo ha cambiado desde la búsqueda. Vuelva a buscar "
                                "para ver las fichas que tiene ahora.")
                     .arg(path));
}

Error noSuchField(const QString &source, int index, int count)
{
    return Error(ErrorNumber::ItemNotFound,
                 QStringLiteral("No se encontró el elemento en la colección: el resultado de "
                                "la consulta sobre '%1' no tiene campo %2 (tiene %3, del 0 "
                                "al %4).")
                     .arg(source)
                     .arg(index)
                     .arg(count)
                     .arg(count - 1));
}

Error invalidUseOfNull()
{
    return Error(ErrorNumber::InvalidUseOfNull, QStringLiteral("Uso no válido de Null."));
}

Error overflow()
{
    return Error(orlaneva::ErrorNumber::Overflow, QStringLiteral("Desbordamiento."));
}

Error notANumber(const QString &text)
{
    return Error(ErrorNumber::TypeMismatch,
                 QStringLiteral("No coinciden los tipos: «%1» no es un número.").arg(text));
}

} // namespace db::errors
