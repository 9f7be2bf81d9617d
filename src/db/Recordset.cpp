// Recordset: a statement's rows held whole, client-side, each value Null, a number or text;
// texts the catalogue holds are referred to where they lie.
#include "db/Connection.h"

#include "common/Rounding.h"
#include "common/SameBytes.h"
#include "db/Errors.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace db {

// ---- Value ----

QString Value::toString() const
{
    // Null gives a null QString, an integer goes through std::to_chars, and a real keeps 15
    // significant digits, so 0.1 reads "0.1" rather than its binary tail.
    switch (type()) {
    case Type::Null:
        return QString();
    case Type::Integer: {
        // As QString::number writes it, at a fraction of its cost: a grid of every card
        // turns a number into text on every row.
        char digits[24];
        // 24 bytes always suffice: the longest qint64, -9223372036854775808, takes 20 characters
        // with its sign.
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
    // Real and Text values go through toReal() and are then rounded, so a Text "12.5" converts the
    // same way as the Real 12.5.
    switch (type()) {
    case Type::Null:
        throw errors::error(errors::invalidUseOfNull);
    case Type::Integer:
        return std::get<qint64>(m_data);
    case Type::Real:
    case Type::Text: {
        const double real = toReal();
        // The negated comparison also sends NaN to overflow, since every comparison with NaN is
        // false; 9.2e18 stays below qint64's maximum (about 9.223e18), so the cast after rounding
        // cannot overflow.
        if (!(std::fabs(real) < 9.2e18))
            throw errors::error(errors::overflow);
        return qint64(orlaneva::roundHalfEven(real));
    }
    }
    return 0;
}

double Value::toReal() const
{
    switch (type()) {
    case Type::Null:
        throw errors::error(errors::invalidUseOfNull);
    case Type::Integer:
        return double(std::get<qint64>(m_data));
    case Type::Real:
        return std::get<double>(m_data);
    case Type::Text: {
        bool ok = false;
        const double real = std::get<QString>(m_data).trimmed().toDouble(&ok);
        if (!ok)
            throw errors::error(errors::notANumber, std::get<QString>(m_data));
        return real;
    }
    }
    return 0;
}

// ---- Field and Recordset ----

const db::Value &Field::Value() const
{
    // The reference points into the recordset's per-column cache and is overwritten when the same
    // column is read on another row.
    return m_recordset->valueAt(m_index);
}

QString Field::Name() const
{
    return m_recordset->m_names.at(m_index);
}

Recordset::Recordset(QStringList fieldNames, QString source, bool countKnown)
    : m_names(std::move(fieldNames)), m_source(std::move(source)), m_countKnown(countKnown)
{
    // Each Field stores this recordset's address, and m_recentTexts and m_decoded hold kRecent
    // slots per column.
    const qsizetype columns = m_names.size();
    m_fields.reserve(std::size_t(columns));
    for (int i = 0; i < columns; ++i)
        m_fields.push_back(Field(this, i));
    m_row.resize(std::size_t(columns));
    // -1 matches no row; m_current starts at 0, so any other start value would return a default
    // Value as if row 0 were decoded.
    m_decodedRow.assign(std::size_t(columns), -1);
    m_recentTexts.resize(std::size_t(columns) * kRecent);
    m_decoded.resize(std::size_t(columns) * kRecent);
}

Recordset::Recordset(QStringList fieldNames, const std::vector<db::Value> &values, QString source,
                     bool countKnown)
    : Recordset(std::move(fieldNames), std::move(source), countKnown)
{
    const std::size_t columns = std::size_t(m_names.size());
    // Values are taken in whole rows only: with 3 columns and 7 values, 6 are appended and the
    // last is dropped; with no columns nothing is.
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
            // Text is stored as UTF-8 bytes, so a QString is re-encoded before appendText.
            const QByteArray utf8 = v.toString().toUtf8();
            appendText(utf8.constData(), utf8.size());
            break;
        }
        }
    }
    // finish() must follow the last append: it derives the row count from the cells and puts the
    // cursor on row 0.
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
    // The value is shifted left by 2 to make room for the tag bits, so only [-2^61, 2^61) survives
    // the shift with its sign; for example, 5 is stored as 20 | SmallInteger.
    if (value >= -kSmallLimit && value < kSmallLimit)
        m_cells.push_back({quint64(value) << 2 | Cell::SmallInteger});
    else
        appendBoxed(Value::Type::Integer, value);
}

void Recordset::appendReal(double value)
{
    // bit_cast keeps all 64 bits, so NaN payloads and -0.0 come back unchanged.
    appendBoxed(Value::Type::Real, std::bit_cast<qint64>(value));
}

void Recordset::appendBoxed(Value::Type type, qint64 bits)
{
    // A boxed value is one type tag byte followed by 8 raw bytes in m_text, and the cell holds its
    // offset; valueAt reads it back with memcpy because offset + 1 is unaligned.
    m_cells.push_back(Cell::at(Cell::Boxed, m_text.size()));
    const char tag = char(type);
    m_text.append(&tag, 1);
    m_text.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

QUtf8StringView Recordset::longTextAt(const char *p)
{
    std::size_t size = 0;
    // The length is 7 bits per byte, lowest first, with the high bit meaning more follow: bytes AC
    // 02 give 0x2C | 2 << 7 = 300.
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

void Recordset::referTo(orlaneva::TextKeeper owner, std::vector<std::span<const char>> heldTexts)
{
    // The owner keeps the memory of the held spans alive as long as this recordset, whose cells
    // point into it.
    m_heldOwner = std::move(owner);
    m_heldTexts = std::move(heldTexts);
}

void Recordset::appendText(const char *utf8, qsizetype size)
{
    // A text the catalogue holds is referred to where it lies: every title of a million
    // distinct ones would otherwise be copied here, and a grid of them is filled from here.
    if (size > 0 && orlaneva::HeldText::fits(utf8, size)) {
        const quintptr at = quintptr(utf8);
        for (const std::span<const char> &held : m_heldTexts) {
            // If utf8 lies before the span, the unsigned difference wraps to a huge value and
            // fails the first test, so one comparison checks both ends; the second test keeps the
            // whole text inside the span.
            const quintptr into = at - quintptr(held.data()); // wraps when before it
            if (into < held.size() && std::size_t(size) <= held.size() - into) {
                m_cells.push_back(Cell::heldAt(utf8, size));
                return;
            }
        }
    }
    // A text met lately in its column is kept once: results come sorted, so titles repeat
    // row after row, and a few levels and descriptors fill a whole column.
    const std::size_t columns = std::size_t(m_names.size());
    // The column is derived from the cell count: with 3 columns and 7 cells already appended, the
    // next cell is in column 1.
    const std::size_t column = m_cells.size() % columns;
    // Reusing the Cell of the row above shares its offset, so the bytes are stored once and
    // valueAt can reuse the decoded text.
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
    // For example, 200 is written as C8 01; ten bytes hold any 64-bit size, since ceil(64 / 7) =
    // 10.
    for (std::size_t rest = std::size_t(size);; rest >>= 7) {
        length[lengthBytes++] = char((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
        if (rest <= 0x7F)
            break;
    }
    // extend may move m_text, but cells keep offsets rather than pointers, so earlier cells stay
    // valid.
    char *to = m_text.extend(lengthBytes + std::size_t(size));
    std::memcpy(to, length, lengthBytes);
    if (size > 0) // an empty text may come as no bytes at all
        std::memcpy(to + lengthBytes, utf8, std::size_t(size));
    // The slot is updated only after the bytes are stored, so it always names a complete text.
    if (recent)
        *recent = cell;
}

void Recordset::finish()
{
    const qsizetype columns = m_names.size();
    // Integer division; with zero columns there are zero rows instead of a division by zero.
    m_rowCount = columns > 0 ? qint64(m_cells.size()) / columns : 0;
    m_current = 0;
}

void Recordset::MoveFirst()
{
    if (m_rowCount == 0)
        throw errors::error(errors::noFirstRecord, errors::shown(m_source));
    m_current = 0;
}

void Recordset::MoveNext()
{
    if (isEOF())
        throw errors::error(errors::noNextRecord, errors::shown(m_source));
    ++m_current;
}

const Field &Recordset::Fields(int i) const
{
    if (i < 0 || i >= FieldCount())
        throw errors::error(errors::noSuchField, errors::shown(m_source), i, FieldCount(),
                            FieldCount() - 1);
    return m_fields[std::size_t(i)];
}

void Recordset::throwNoCurrentRecord() const
{
    throw errors::error(errors::noCurrentRecord, errors::shown(m_source));
}

const db::Value &Recordset::valueAt(int column) const
{
    const Cell &cell = cellAt(column);
    const std::size_t c = std::size_t(column);
    // m_row and m_decodedRow act as a one-row cache per column, refilled when the cursor moves.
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
        m_row[c] = Value::Type(*boxed) == Value::Type::Integer
            ? db::Value(bits)
            : db::Value(std::bit_cast<double>(bits));
        break;
    }
    case Cell::Text: {
        const QUtf8StringView text = textOf(cell);
        // A text kept once is decoded once, while it stays among the recent ones.
        if (text.size() > kRecentTextBytes) {
            m_row[c] = db::Value(text.toString());
            break;
        }
        Decoded &decoded
            = m_decoded[c * kRecent
                        + std::size_t(cell.bits * 0x9E3779B97F4A7C15ull >> (64 - kRecentBits))];
        if (decoded.cell != cell.bits)
            decoded = {cell.bits, text.toString()};
        m_row[c] = db::Value(decoded.text);
        break;
    }
    }
    // Marking the column last means an exception thrown while decoding leaves no stale cache hit.
    m_decodedRow[c] = m_current;
    return m_row[c];
}

} // namespace db
