#pragma once

// Numbers of the errors the db layer raises (as orlaneva::Error), chosen as ADO and the Jet
// provider report the same faults, so a message box reads as users of such programs know it.
namespace db::ErrorNumber {

// The provider could not open the file: missing, a folder, unreadable, not a catalogue.
inline constexpr int OpenFailed = -2147467259; // 0x80004005
// The engine rejected a statement (syntax, unknown column, a write on a read-only catalogue).
inline constexpr int StatementRejected = -2147217900; // 0x80040E14
// The file holds no table Ficha.
inline constexpr int TableNotFound = -2147217865; // 0x80040E37
// A password where the catalogue is opened without one.
inline constexpr int InvalidPassword = -2147217843; // 0x80040E4D
// Bad argument: cursor location, option value, connection-string setting.
inline constexpr int InvalidArgument = 3001;
// No row is current (BOF or EOF is true).
inline constexpr int NoCurrentRecord = 3021;
// A field position past the last column.
inline constexpr int ItemNotFound = 3265;
// Open on an open connection.
inline constexpr int AlreadyOpen = 3705;
// The provider named in the connection string is not one this layer stands in for.
inline constexpr int ProviderNotFound = 3706;
// Execute on a connection that is not open.
inline constexpr int NotOpen = 3709;
// A Null read as a number.
inline constexpr int InvalidUseOfNull = 94;
// A text that is no number read as one.
inline constexpr int TypeMismatch = 13;
// The card chosen from a list is no longer in the file as it was listed.
inline constexpr int RecordDeleted = 3167;

} // namespace db::ErrorNumber

#include "common/Error.h"

#include <QString>

#include <concepts>

// The db layer's errors as data: each message its number and its Spanish text, %1, %2... the
// arguments error() is given, in their order. Paths are shown as given.
namespace db::errors {

struct Message
{
    int number;
    const char *text;
};

// Opening and reading a catalogue.
inline constexpr Message fileNotFound{ErrorNumber::OpenFailed,
                                      "No se pudo encontrar el archivo '%1'."};
inline constexpr Message noReadPermission{
    ErrorNumber::OpenFailed, "No se puede abrir el archivo '%1': no tiene permiso para leerlo."};
inline constexpr Message isFolder{ErrorNumber::OpenFailed,
                                  "'%1' es una carpeta, no un archivo de base de datos."};
// %2: the system's reason (systemReason).
inline constexpr Message systemRefused{ErrorNumber::OpenFailed,
                                       "No se puede abrir el archivo '%1': %2."};
// %2: why (damage as engineReason words it).
inline constexpr Message notCatalogue{
    ErrorNumber::OpenFailed,
    "Formato de base de datos no reconocido: '%1' no es un catálogo de fichas (%2)."};
inline constexpr Message cannotRead{ErrorNumber::OpenFailed,
                                    "No se puede leer el catálogo '%1': %2."};
// Reading the file asked for more than the limits the layer sets on any catalogue.
inline constexpr Message tooMuchWork{
    ErrorNumber::OpenFailed,
    "No se puede leer el catálogo '%1': leer su tabla 'Ficha' exige más de %2 segundos de "
    "trabajo, más de lo que necesita cualquier catálogo de fichas. Puede que la tabla sea una "
    "vista o tenga columnas calculadas que no terminan."};
inline constexpr Message tooLarge{
    orlaneva::ErrorNumber::OutOfMemory,
    "No hay memoria suficiente para abrir el catálogo '%1': leer su tabla 'Ficha' pide más de "
    "%2 MB, el límite que este programa pone a un catálogo."};
// %2 MB, %3 rows.
inline constexpr Message tooManyCards{
    orlaneva::ErrorNumber::OutOfMemory,
    "No hay memoria suficiente para abrir el catálogo '%1': su tabla 'Ficha' pasa de los "
    "límites que este programa pone a un catálogo, %3 filas o %2 MB de datos de búsqueda."};
inline constexpr Message noTableFicha{ErrorNumber::TableNotFound,
                                      "El catálogo '%1' no contiene la tabla 'Ficha'."};
inline constexpr Message outOfMemory{orlaneva::ErrorNumber::OutOfMemory,
                                     "No hay memoria suficiente para abrir el catálogo '%1'."};
inline constexpr Message jetUnrecognised{ErrorNumber::OpenFailed,
                                         "Formato de base de datos no reconocido: '%1'."};
inline constexpr Message jetDamaged{
    ErrorNumber::OpenFailed,
    "No se puede leer la base de datos '%1': el archivo está dañado o incompleto."};
inline constexpr Message jetPassword{
    ErrorNumber::InvalidPassword,
    "La contraseña no es válida. La base de datos '%1' está protegida con contraseña."};
inline constexpr Message jetEngine{ErrorNumber::OpenFailed,
                                   "No se puede preparar en memoria la base de datos '%1': %2."};
// %2 table, %3 rows read, %4 rows the table declares.
inline constexpr Message jetIncomplete{
    ErrorNumber::OpenFailed,
    "No se puede leer la base de datos '%1': el archivo está dañado o incompleto (de las %4 "
    "filas de la tabla '%2' se pueden leer %3)."};

// Connections and result sets; path and source as the message shows them.
inline constexpr Message alreadyOpen{ErrorNumber::AlreadyOpen,
                                     "La operación no se permite si el objeto está abierto: la "
                                     "conexión con '%1' ya está abierta."};
inline constexpr Message invalidConnectionString{ErrorNumber::InvalidArgument,
                                                 "La cadena de conexión «%1» no es válida: %2."};
inline constexpr Message unsupportedOpenOption{ErrorNumber::InvalidArgument,
                                               "Opción de apertura %1 no admitida al abrir '%2'."};
inline constexpr Message providerNotFound{
    ErrorNumber::ProviderNotFound,
    "No se puede encontrar el proveedor «%1» para abrir '%2'. Es posible que no esté instalado "
    "correctamente."};
inline constexpr Message noDataSource{
    ErrorNumber::OpenFailed, "La cadena de conexión «%1» no nombra ningún archivo (Data Source)."};
inline constexpr Message passwordGiven{
    ErrorNumber::InvalidPassword,
    "No es una contraseña válida: el catálogo '%1' se abre sin contraseña."};
inline constexpr Message notOpen{ErrorNumber::NotOpen,
                                 "La conexión no se puede usar para realizar esta operación: está "
                                 "cerrada. Ábrala antes de ejecutar «%1»."};
inline constexpr Message invalidCursorLocation{
    ErrorNumber::InvalidArgument, "Ubicación del cursor %1 no válida en la conexión con '%2'."};
inline constexpr Message unsupportedExecuteOption{
    ErrorNumber::InvalidArgument, "Opción de ejecución %1 no admitida en la conexión con '%2'."};
// %1 the statement, %2 the catalogue, %3 why.
inline constexpr Message statementRejected{
    ErrorNumber::StatementRejected,
    "El motor de base de datos rechazó la instrucción SQL «%1» sobre el catálogo '%2': %3."};
inline constexpr Message noFirstRecord{
    ErrorNumber::NoCurrentRecord,
    "BOF o EOF es True: el resultado de la consulta sobre '%1' está vacío y no tiene un primer "
    "registro."};
inline constexpr Message noNextRecord{
    ErrorNumber::NoCurrentRecord,
    "EOF es True: no hay un registro siguiente en el resultado de la consulta sobre '%1'."};
inline constexpr Message noCurrentRecord{
    ErrorNumber::NoCurrentRecord,
    "BOF o EOF es True: la operación requiere un registro actual y el resultado de la consulta "
    "sobre '%1' no lo tiene."};
inline constexpr Message cardNotAsListed{
    ErrorNumber::RecordDeleted,
    "La ficha elegida ya no está en el catálogo '%1' tal como se listó: el archivo ha cambiado "
    "desde la búsqueda. Vuelva a buscar para ver las fichas que tiene ahora."};
// %2 the position asked for, %3 the fields there are, %4 the last position.
inline constexpr Message noSuchField{
    ErrorNumber::ItemNotFound,
    "No se encontró el elemento en la colección: el resultado de la consulta sobre '%1' no "
    "tiene campo %2 (tiene %3, del 0 al %4)."};
inline constexpr Message invalidUseOfNull{ErrorNumber::InvalidUseOfNull, "Uso no válido de Null."};
inline constexpr Message overflow{orlaneva::ErrorNumber::Overflow, "Desbordamiento."};
inline constexpr Message notANumber{ErrorNumber::TypeMismatch,
                                    "No coinciden los tipos: «%1» no es un número."};

inline QString argument(const QString &text)
{
    return text;
}
inline QString argument(std::integral auto number)
{
    return QString::number(number);
}

// The error the message makes with its arguments (texts or whole numbers), each put in its
// place once: a path that holds "%2" stays as it is.
template<class... Arguments>
orlaneva::Error error(const Message &message, const Arguments &...arguments)
{
    QString text = QString::fromUtf8(message.text);
    if constexpr (sizeof...(arguments) > 0)
        text = text.arg(argument(arguments)...);
    return orlaneva::Error(message.number, text);
}

// A file's name as messages show it.
QString shown(const QString &path);

// What the engine reported (its result code and message), said in Spanish, its own words
// following in parentheses for whoever supports the user.
QString engineReason(int resultCode, const QString &engineMessage);
// The reason an errno gives, in Spanish, the system's own words following.
QString systemReason(int error);
// The reason open(2) or stat(2) gave, in the words of fileNotFound, noReadPermission, isFolder
// or outOfMemory where one fits.
orlaneva::Error cannotOpen(const QString &path, int error);

} // namespace db::errors
