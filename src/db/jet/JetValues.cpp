// A Jet value as SQLite would hold it: numbers, dates as ISO text, Jet 3 and Jet 4 text as
// UTF-8, long values gathered from their pages.
#include "db/jet/JetFile.h"

#include "db/Errors.h"
#include "db/text/TextRules.h"

#include <QtEndian>

#include <unicode/ustring.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace db::jet {

namespace {

// Jet dates count days from 1899-12-30; below zero the whole part counts back and the
// fraction still runs forward from midnight. Beyond ten million days (Access itself stops at
// the year 9999) a date has no year the calendar types can hold.
std::string isoDate(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e7)
        return {};
    qint64 days = static_cast<qint64>(std::trunc(value));
    qint64 seconds = std::llround(std::fabs(value - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    namespace chrono = std::chrono;
    const chrono::year_month_day date{chrono::sys_days{chrono::days{days - 25569}}};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()),
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// A Single read as the decimal it was typed as (1.1, not 1.100000023841858).
double widenSingle(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = value;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

// Jet 4 text: UCS-2LE, or "compressed" (FF FE, then one byte per character, a zero byte
// switching between one and two bytes per character), read exactly as libmdb reads it but
// written to UTF-8 by ICU with surrogate pairs joined, so that characters outside the BMP
// survive (libmdb's iconv turns them into '?'); a lone surrogate becomes U+FFFD.
void decodeJet4Text(const unsigned char *data, size_t size, std::u16string &units, std::string &out)
{
    units.clear();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bool compressed = true;
        const unsigned char *end = data + size;
        data += 2;
        while (data < end) {
            if (*data == 0) {
                compressed = !compressed;
                ++data;
            } else if (compressed) {
                units += char16_t(*data++);
            } else if (end - data >= 2) {
                units += char16_t(data[0] | (data[1] << 8));
                data += 2;
            } else {
                break;
            }
        }
    } else {
        for (size_t i = 0; i + 1 < size; i += 2)
            units += char16_t(data[i] | (data[i + 1] << 8));
    }
    out.resize(3 * units.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.data(),
                       int32_t(units.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        throw std::bad_alloc();
    out.resize(size_t(length));
}

} // namespace

// Where a Memo or OLE value's bytes are: in the row, on one long-value page, or gathered from a
// chain of them, following libmdb's reading of the 12-byte header. Valid until the next page
// is read.
std::pair<const unsigned char *, size_t> File::readLongValue(const unsigned char *field,
                                                             size_t size)
{
    if (size < MDB_MEMO_OVERHEAD)
        return {field, 0};
    const quint32 header = qFromLittleEndian<quint32>(field);
    const quint32 length = header & 0x3FFFFFFF;
    if (header & 0x80000000)
        return {field + MDB_MEMO_OVERHEAD, size - MDB_MEMO_OVERHEAD};
    if ((header & 0xC0000000) == 0 && (header & 0xFF000000) != 0)
        return {field, 0}; // flags libmdb does not know either
    const bool chained = (header & 0x40000000) == 0;
    m_chain.clear();
    quint32 pageRow = qFromLittleEndian<quint32>(field + 4);
    for (quint64 hops = 0; pageRow; ++hops) {
        void *buffer = nullptr;
        int start = 0;
        size_t rowSize = 0;
        if (!pageExists(pageRow >> 8) || hops > m_pageCount
            || mdb_find_pg_row(m_mdb, static_cast<int>(pageRow), &buffer, &start, &rowSize) != 0)
            failDamaged();
        const auto *row = static_cast<const unsigned char *>(buffer) + start;
        if (!chained)
            return {row, rowSize};
        if (rowSize < 4 || m_chain.size() + rowSize - 4 > length)
            break;
        m_chain.append(reinterpret_cast<const char *>(row) + 4, rowSize - 4);
        pageRow = qFromLittleEndian<quint32>(row);
    }
    // A chain cut short or running long is a value read in part: never shown as whole.
    if (m_chain.size() != length)
        failDamaged();
    return {reinterpret_cast<const unsigned char *>(m_chain.data()), m_chain.size()};
}

void File::bindText(sqlite3_stmt *statement, int index, const unsigned char *data, size_t size)
{
    if (m_text.size() < size_t(index))
        m_text.resize(size_t(index));
    std::string &text = m_text[size_t(index - 1)];
    if (m_header.version != Version::Jet3) {
        decodeJet4Text(data, size, m_units, text);
    } else {
        // Jet 3 text is in the file's code page; libmdb knows which and converts it.
        text.resize(4 * size + 16);
        const int length = mdb_unicode2ascii(m_mdb, reinterpret_cast<const char *>(data), size,
                                             text.data(), text.size());
        text.resize(size_t(std::max(length, 0)));
    }
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

void File::bindValue(sqlite3_stmt *statement, int index, const MdbColumn *column,
                     const MdbField &field)
{
    // Yes/No lives in the null mask: a set bit is Yes, and it is never Null.
    if (column->col_type == MDB_BOOL) {
        sqlite3_bind_int(statement, index, field.is_null ? 0 : 1);
        return;
    }
    if (field.is_null || field.siz < 0) {
        sqlite3_bind_null(statement, index);
        return;
    }
    MdbHandle *mdb = m_mdb;
    const unsigned char *data = mdb->pg_buf + field.start;
    const auto size = static_cast<size_t>(field.siz);
    const auto need = [&](size_t bytes) {
        if (size < bytes || field.start < 0
            || static_cast<size_t>(field.start) + bytes > MDB_PGSIZE)
            failDamaged();
    };

    switch (column->col_type) {
    case MDB_BYTE:
        need(1);
        sqlite3_bind_int(statement, index, data[0]);
        break;
    case MDB_INT:
        need(2);
        sqlite3_bind_int(statement, index, qFromLittleEndian<qint16>(data));
        break;
    case MDB_LONGINT:
    case MDB_COMPLEX:
        need(4);
        sqlite3_bind_int(statement, index, qFromLittleEndian<qint32>(data));
        break;
    case MDB_FLOAT: {
        need(4);
        const auto value = std::bit_cast<float>(qFromLittleEndian<quint32>(data));
        sqlite3_bind_double(statement, index, widenSingle(value));
        break;
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        need(8);
        const auto value = std::bit_cast<double>(qFromLittleEndian<quint64>(data));
        if (column->col_type == MDB_DOUBLE) {
            sqlite3_bind_double(statement, index, value);
        } else {
            const std::string text = isoDate(value);
            if (text.empty())
                sqlite3_bind_null(statement, index);
            else
                sqlite3_bind_text(statement, index, text.data(), int(text.size()),
                                  SQLITE_TRANSIENT);
        }
        break;
    }
    case MDB_MONEY:
        need(8);
        sqlite3_bind_double(statement, index,
                            static_cast<double>(qFromLittleEndian<qint64>(data)) / 10000.0);
        break;
    case MDB_NUMERIC: {
        need(17);
        char *text = mdb_numeric_to_string(mdb, field.start, column->col_scale, column->col_prec);
        double value = 0;
        const size_t length = text ? std::strlen(text) : 0;
        const auto parsed = std::from_chars(text, text + length, value);
        if (text && parsed.ec == std::errc() && parsed.ptr == text + length)
            sqlite3_bind_double(statement, index, value);
        else if (text)
            sqlite3_bind_text(statement, index, text, int(length), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, index);
        g_free(text);
        break;
    }
    case MDB_REPID: {
        need(16);
        char *text = mdb_uuid_to_string(mdb->pg_buf, field.start);
        sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
        g_free(text);
        break;
    }
    case MDB_TEXT:
        need(size);
        bindText(statement, index, data, size);
        break;
    case MDB_MEMO:
    case MDB_OLE: {
        need(size);
        const auto [bytes, length] = readLongValue(data, size);
        if (column->col_type == MDB_MEMO)
            bindText(statement, index, bytes, length);
        else
            sqlite3_bind_blob(statement, index, bytes, int(length), SQLITE_TRANSIENT);
        break;
    }
    case MDB_BINARY:
        need(size);
        sqlite3_bind_blob(statement, index, data, int(size), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

QLatin1String File::declaredType(int columnType)
{
    switch (columnType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return QLatin1String("INTEGER");
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return QLatin1String("REAL");
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_DATETIME:
    case MDB_REPID:
        return QLatin1String("TEXT");
    default:
        return QLatin1String("BLOB");
    }
}

} // namespace db::jet
