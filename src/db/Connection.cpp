#include "db/Connection.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "common/Rounding.h"
#include "common/SameBytes.h"
#include "db/CardTable.h"
#include "db/Catalogue.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/Sqlite.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace db {

namespace {

QString shown(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("(sin nombre)") : path;
}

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

// Installs the authorizer for one statement's preparation; the Jet snapshot's handle
// belongs to its own module, which may need to write to it later.
class AuthorizerScope
{
public:
    explicit AuthorizerScope(sqlite3 *handle) : m_handle(handle)
    {
        sqlite3_set_authorizer(m_handle, readOnlyAuthorizer, nullptr);
    }
    ~AuthorizerScope() { sqlite3_set_authorizer(m_handle, nullptr, nullptr); }
    AuthorizerScope(const AuthorizerScope &) = delete;
    AuthorizerScope &operator=(const AuthorizerScope &) = delete;

private:
    sqlite3 *m_handle;
};

[[noreturn]] void rejectStatement(const QString &sql, const QString &path, const QString &why)
{
    throw errors::statementRejected(sql, shown(path), why);
}

bool onlyBlanksOrSemicolons(const char *tail)
{
    for (; *tail; ++tail) {
        const char c = *tail;
        if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

} // namespace

// ---- Value ----

QString Value::toString() const
{
    switch (type()) {
    case Type::Null:
        return QString();
    case Type::Integer: {
        // As QString::number writes it, at a fraction of its cost: a grid of every card
        // turns a number into text on every row.
        char digits[24];
        const auto written
            = std::to_chars(digits, digits + sizeof digits, std::get<qint64>(m_data));
        return QString::fromLatin1(digits, written.ptr - digits);
    }
    case Type::Real:
        return QString::number(std::get<double>(m_data), 'g', 15);
    case Type::Text:
        return std::get<QString>(m_data);
    }
    return QString();
}

qint64 Value::toInteger() const
{
    switch (type()) {
    case Type::Null:
        throw errors::invalidUseOfNull();
    case Type::Integer:
        return std::get<qint64>(m_data);
    case Type::Real:
    case Type::Text: {
        const double real = toReal();
        if (!(std::fabs(real) < 9.2e18))
            throw errors::overflow();
        return qint64(orlaneva::roundHalfEven(real));
    }
    }
    return 0;
}

double Value::toReal() const
{
    switch (type()) {
    case Type::Null:
        throw errors::invalidUseOfNull();
    case Type::Integer:
        return double(std::get<qint64>(m_data));
    case Type::Real:
        return std::get<double>(m_data);
    case Type::Text: {
        bool ok = false;
        const double real = std::get<QString>(m_data).trimmed().toDouble(&ok);
        if (!ok)
            throw errors::notANumber(std::get<QString>(m_data));
        return real;
    }
    }
    return 0;
}

// ---- Field and Recordset ----

const db::Value &Field::Value() const
{
    return m_recordset->valueAt(m_index);
}

QString Field::Name() const
{
    return m_recordset->m_names.at(m_index);
}

Recordset::Recordset(QStringList fieldNames, QString source, bool countKnown)
    : m_names(std::move(fieldNames)), m_source(std::move(source)), m_countKnown(countKnown)
{
    const qsizetype columns = m_names.size();
    m_fields.reserve(std::size_t(columns));
    for (int i = 0; i < columns; ++i)
        m_fields.push_back(Field(this, i));
    m_row.resize(std::size_t(columns));
    m_decodedRow.assign(std::size_t(columns), -1);
    m_recentTexts.resize(std::size_t(columns) * kRecent);
    m_decoded.resize(std::size_t(columns) * kRecent);
}

Recordset::Recordset(QStringList fieldNames, const std::vector<db::Value> &values, QString source,
                     bool countKnown)
    : Recordset(std::move(fieldNames), std::move(source), countKnown)
{
    const std::size_t columns = std::size_t(m_names.size());
    const std::size_t complete = columns > 0 ? values.size() / columns * columns : 0;
    for (std::size_t i = 0; i < complete; ++i) {
        const db::Value &v = values[i];
        switch (v.type()) {
        case Value::Type::Null:
            appendNull();
            break;
        case Value::Type::Integer:
            appendInteger(v.toInteger());
            break;
        case Value::Type::Real:
            appendReal(v.toReal());
            break;
        case Value::Type::Text: {
            const QByteArray utf8 = v.toString().toUtf8();
            appendText(utf8.constData(), utf8.size());
            break;
        }
        }
    }
    finish();
}

void Recordset::appendNull()
{
    m_cells.push_back({});
}

void Recordset::appendInteger(qint64 value)
{
    // Most are card numbers: in the cell itself.
    constexpr qint64 kSmallLimit = qint64(1) << 61;
    if (value >= -kSmallLimit && value < kSmallLimit)
        m_cells.push_back({quint64(value) << 2 | Cell::SmallInteger});
    else
        appendBoxed(Value::Type::Integer, value);
}

void Recordset::appendReal(double value)
{
    qint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendBoxed(Value::Type::Real, bits);
}

void Recordset::appendBoxed(Value::Type type, qint64 bits)
{
    m_cells.push_back(Cell::at(Cell::Boxed, m_text.size()));
    const char tag = char(type);
    m_text.append(&tag, 1);
    m_text.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

QUtf8StringView Recordset::longTextAt(const char *p)
{
    std::size_t size = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(*p++);
        size |= std::size_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    return QUtf8StringView(p, qsizetype(size));
}

bool Recordset::sameText(const Cell &cell, const char *utf8, qsizetype size) const
{
    if (cell.kind() != Cell::Text)
        return false;
    const QUtf8StringView text = textOf(cell);
    return text.size() == size && orlaneva::sameBytes(text.data(), utf8, std::size_t(size));
}

void Recordset::appendText(const char *utf8, qsizetype size)
{
    // A text met lately in its column is kept once: results come sorted, so titles repeat
    // row after row, and a few levels and descriptors fill a whole column.
    const std::size_t columns = std::size_t(m_names.size());
    const std::size_t column = m_cells.size() % columns;
    if (m_cells.size() >= columns && sameText(m_cells[m_cells.size() - columns], utf8, size)) {
        m_cells.push_back(m_cells[m_cells.size() - columns]);
        return;
    }
    Cell *recent = nullptr;
    if (size <= kRecentTextBytes) {
        // Its length and first and last bytes: a text that shares them is only compared.
        const std::size_t n = std::min<std::size_t>(std::size_t(size), 8);
        quint64 head = 0;
        quint64 tail = 0;
        if (n > 0) {
            std::memcpy(&head, utf8, n);
            std::memcpy(&tail, utf8 + size - qsizetype(n), n);
        }
        const quint64 hash
            = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + quint64(size)) * 0xC2B2AE3D27D4EB4Full);
        recent = &m_recentTexts[column * kRecent + std::size_t(hash >> (64 - kRecentBits))];
        if (sameText(*recent, utf8, size)) {
            m_cells.push_back(*recent);
            return;
        }
    }
    const Cell cell = Cell::at(Cell::Text, m_text.size());
    m_cells.push_back(cell);
    char length[10];
    std::size_t lengthBytes = 0;
    for (std::size_t rest = std::size_t(size);; rest >>= 7) {
        length[lengthBytes++] = char((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
        if (rest <= 0x7F)
            break;
    }
    char *to = m_text.extend(lengthBytes + std::size_t(size));
    std::memcpy(to, length, lengthBytes);
    std::memcpy(to + lengthBytes, utf8, std::size_t(size));
    if (recent)
        *recent = cell;
}

void Recordset::finish()
{
    const qsizetype columns = m_names.size();
    m_rowCount = columns > 0 ? qint64(m_cells.size()) / columns : 0;
    m_current = 0;
}

void Recordset::MoveFirst()
{
    if (m_rowCount == 0)
        throw errors::noFirstRecord(shown(m_source));
    m_current = 0;
}

void Recordset::MoveNext()
{
    if (isEOF())
        throw errors::noNextRecord(shown(m_source));
    ++m_current;
}

const Field &Recordset::Fields(int i) const
{
    if (i < 0 || i >= FieldCount())
        throw errors::noSuchField(shown(m_source), i, FieldCount());
    return m_fields[std::size_t(i)];
}

void Recordset::throwNoCurrentRecord() const
{
    throw errors::noCurrentRecord(shown(m_source));
}

const db::Value &Recordset::valueAt(int column) const
{
    const Cell &cell = cellAt(column);
    const std::size_t c = std::size_t(column);
    if (m_decodedRow[c] == m_current)
        return m_row[c];
    switch (cell.kind()) {
    case Cell::Null:
        m_row[c] = db::Value();
        break;
    case Cell::SmallInteger:
        m_row[c] = db::Value(cell.smallInteger());
        break;
    case Cell::Boxed: {
        const char *boxed = m_text.data() + cell.offset();
        qint64 bits;
        std::memcpy(&bits, boxed + 1, sizeof bits);
        if (Value::Type(*boxed) == Value::Type::Integer) {
            m_row[c] = db::Value(bits);
        } else {
            double real;
            std::memcpy(&real, &bits, sizeof real);
            m_row[c] = db::Value(real);
        }
        break;
    }
    case Cell::Text: {
        const QUtf8StringView text = textOf(cell);
        // A text kept once is decoded once, while it stays among the recent ones.
        if (text.size() > kRecentTextBytes) {
            m_row[c] = db::Value(text.toString());
            break;
        }
        Decoded &decoded = m_decoded[c * kRecent
                                     + (std::size_t(cell.offset()) * 0x9E3779B97F4A7C15ull
                                        >> (64 - kRecentBits))];
        if (decoded.offset != cell.offset())
            decoded = {cell.offset(), text.toString()};
        m_row[c] = db::Value(decoded.text);
        break;
    }
    }
    m_decodedRow[c] = m_current;
    return m_row[c];
}

// ---- Connection ----

Connection::Connection() = default;
Connection::~Connection() = default;
Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;

QString Connection::catalogueFile(const QString &password, long options) const
{
    const ConnectionSettings settings = parseConnectionString(ConnectionString);
    const QString path = orlaneva::nativePath(settings.dataSource);
    if (options != adOptionUnspecified && options != 0)
        throw errors::unsupportedOpenOption(options, shown(path));
    const QString provider = settings.provider.toLower();
    if (!provider.startsWith(QLatin1String("microsoft.jet.oledb."))
        && !provider.startsWith(QLatin1String("microsoft.ace.oledb.")))
        throw errors::providerNotFound(settings.provider, shown(path));
    if (settings.dataSource.trimmed().isEmpty())
        throw errors::noDataSource(ConnectionString);
    if (!settings.password.isEmpty() || !password.isEmpty())
        throw errors::passwordGiven(path);
    return path;
}

void Connection::Open(const QString &user, const QString &password, long options)
{
    Q_UNUSED(user); // Jet's default user; a read-only snapshot knows no others
    if (m_catalogue)
        throw errors::alreadyOpen(shown(m_path));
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
        throw errors::notOpen(sql);
    if (CursorLocation != adUseServer && CursorLocation != adUseClient)
        throw errors::invalidCursorLocation(CursorLocation, m_path);
    if (options != adOptionUnspecified && options != adCmdText && options != adCmdUnknown)
        throw errors::unsupportedExecuteOption(options, m_path);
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
    int rc;
    {
        const AuthorizerScope readOnly(handle);
        rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, &tail);
    }
    const sqlite::Statement statement(raw);
    if (rc == SQLITE_AUTH)
        rejectStatement(sql, m_path,
                        QStringLiteral("solo se admiten consultas SELECT; el catálogo es de solo "
                                       "lectura"));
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
        rejectStatement(sql, m_path,
                        QStringLiteral("solo se admiten consultas SELECT; el catálogo es de solo "
                                       "lectura"));

    const int columns = sqlite3_column_count(statement.get());
    QStringList names;
    names.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(statement.get(), i)));
    // Not make_unique: the constructor that fills a recordset row by row is private.
    std::unique_ptr<Recordset> rs(
        new Recordset(std::move(names), m_path, CursorLocation == adUseClient));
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
            throw errors::cardNotAsListed(shown(m_path));
        if (rc == kOwnMessage)
            throw orlaneva::Error(ErrorNumber::OpenFailed, message);
        if ((rc & 0xFF) == SQLITE_NOMEM)
            throw errors::outOfMemory(shown(m_path));
        rejectStatement(sql, m_path,
                        errors::engineReason(sqlite3_extended_errcode(handle), message));
    }
    rs->finish();
    if (recordsAffected)
        *recordsAffected = -1;
    return rs;
}

} // namespace db
