/*
 * Builds a Jet 4 database file in memory as a list of 4096-byte pages, then writes it out in one
 * go. writeDatabase hands the tables to a Writer. Writer::write reserves pages 0 to 3, puts the
 * encrypted header on page 0 and writes each table in turn: its definition page, a page holding
 * its usage maps, and its data pages. It then writes the catalogue table, which lists every table
 * and uses the fixed pages 1 to 3. A page's number is always its index in m_pages, so the order of
 * newPage calls decides where everything lands, and the file is just the pages joined in order.
 * Long memo text goes to long-value pages that all tables share. Every error is thrown as
 * std::runtime_error through fail.
 */
#include "jetwriter/JetWriter.h"

#include "db/jet/JetHeader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace jetwriter {

namespace {

// Every page, the header included, has this size, so the file length is the page count times 4096.
constexpr int kPageSize = 4096;
constexpr int kRowOffsets = 14; // data and long-value pages: row offsets start here
constexpr int kMaxRowsPerPage = 255; // a page-row pointer keeps the row in one byte
// write() reserves pages 0 to 3 before anything else, so the catalogue's definition (2), its first
// data page (3) and its maps (page 1) keep these numbers.
constexpr int kCatalogPage = 2;
constexpr int kCatalogDataPage = 3;
// A usage map of kind 1 points at map pages that each cover this many pages.
constexpr int kPagesPerMapPage = (kPageSize - 4) * 8;

// These bits go in byte 15 of a column entry. Every column is Updatable, and each fixed-size type
// is also FixedLength.
enum ColumnFlag : quint8 { FixedLength = 0x01, Updatable = 0x02 };

// write builds the whole image before writeDatabase opens the file, so a failure while encoding
// leaves the target path untouched.
[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

// The put helpers write at a fixed offset without any bounds check, so the caller must already
// have sized the buffer. Values are little-endian.
void put8(QByteArray &b, int at, quint8 v)
{
    b[at] = char(v);
}
void put16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
// The append helpers grow the buffer. The row and field formats are built from these in sequence.
void append16(QByteArray &b, quint16 v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    b.append(bytes, 2);
}
void append32(QByteArray &b, quint32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    b.append(bytes, 4);
}
void append64(QByteArray &b, quint64 v)
{
    char bytes[8];
    qToLittleEndian(v, bytes);
    b.append(bytes, 8);
}

// Each QChar becomes one UTF-16 code unit in little-endian order, so "abc" gives 6 bytes and a
// surrogate pair gives two units.
QByteArray ucs2(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        append16(out, c.unicode());
    return out;
}

// Jet 4's "Unicode compression": FF FE, then one byte per character, a zero byte switching
// to two bytes per character and back. A character whose low byte is zero cannot be written
// that way (the reader would take it for a switch), nor can U+0000.
QByteArray encodeText(const QString &text, bool compress)
{
    // The uncompressed form is kept as the fallback for every early return and for the final size
    // comparison.
    const QByteArray plain = ucs2(text);
    // Empty text yields an empty array with no FF FE marker, so the variable field has zero
    // length.
    if (!compress || text.isEmpty())
        return plain;
    QByteArray packed("\xFF\xFE", 2);
    bool single = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // A single such character anywhere makes the whole text fall back to plain UCS-2.
        if ((u & 0xFF) == 0)
            return plain;
        // Characters up to 0xFF take one byte in single mode. A zero byte is emitted only when the
        // mode actually changes.
        if (u <= 0xFF) {
            if (!single) {
                packed.append('\0');
                single = true;
            }
            packed.append(char(u));
        } else {
            if (single) {
                packed.append('\0');
                single = false;
            }
            append16(packed, u);
        }
    }
    // The packed form is used only when it is strictly smaller. "Hola" packs to 6 bytes against 8
    // plain, so it is packed. "ab中" packs to FF FE a b 00 2D 4E, 7 bytes against 6 plain, so it
    // stays plain.
    return packed.size() < plain.size() ? packed : plain;
}

// Only Text and Memo go in the variable area. Boolean counts as fixed but takes no bytes, because
// its value is kept in the null mask.
bool isFixed(ColumnType type)
{
    return type != ColumnType::Text && type != ColumnType::Memo;
}

int fixedSize(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
        return 4;
    case ColumnType::Double:
    case ColumnType::DateTime:
        return 8;
    default:
        return 0; // Boolean lives in the null mask
    }
}

// This code is written as byte 0 of each column's 25-byte entry in the table definition.
quint8 typeCode(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean:
        return 0x01;
    case ColumnType::Integer:
        return 0x03;
    case ColumnType::Long:
        return 0x04;
    case ColumnType::Double:
        return 0x07;
    case ColumnType::DateTime:
        return 0x08;
    case ColumnType::Text:
        return 0x0A;
    case ColumnType::Memo:
        return 0x0C;
    }
    return 0;
}

// The columns as the table definition lays them out.
struct Layout
{
    // fixedOffset and varIndex hold one entry per column, in column order. The entry that does not
    // apply to a column's kind is 0.
    QList<Column> columns;
    QList<int> fixedOffset; // fixed columns: offset in the fixed area
    QList<int> varIndex; // variable columns: index in the variable-offset table
    int fixedBytes = 0;
    int varCount = 0;
};

// Offsets are given out in column order. For example, Long, Text, Integer, Memo gives fixedOffset
// [0,0,4,0], varIndex [0,0,0,1], fixedBytes 6 and varCount 2.
Layout layoutOf(const QList<Column> &columns)
{
    Layout layout;
    layout.columns = columns;
    for (const Column &c : columns) {
        if (isFixed(c.type)) {
            layout.fixedOffset.append(layout.fixedBytes);
            layout.varIndex.append(0);
            layout.fixedBytes += fixedSize(c.type);
        } else {
            layout.fixedOffset.append(0);
            layout.varIndex.append(layout.varCount++);
        }
    }
    return layout;
}

// One page of rows packed from the end down, as data and long-value pages hold them.
struct RowPage
{
    // number is the page's index in m_pages. bytes is a separate working copy that reaches m_pages
    // only through store or a direct assignment, so changes made after that are lost.
    int number = 0;
    QByteArray bytes;
    int rows = 0;
    // Start of the lowest row written so far. Rows are placed from the page end downward, toward
    // the offset table that grows up from byte 14.
    int lowest = kPageSize;

    // Free bytes left once the offset slot for the next row is also reserved. An empty page gives
    // 4096 - (14 + 2) = 4080.
    int room() const { return lowest - (kRowOffsets + 2 * (rows + 1)); }
    bool fits(qsizetype size) const { return rows < kMaxRowsPerPage && room() >= size; }
    // The caller must check fits first. The row's offset goes into slot `rows`. Byte 12 receives
    // the row count, and byte 2 the free space, which is room() plus the 2 bytes it had held back
    // for a further slot.
    int add(const QByteArray &row)
    {
        lowest -= int(row.size());
        std::memcpy(bytes.data() + lowest, row.constData(), std::size_t(row.size()));
        put16(bytes, kRowOffsets + 2 * rows, quint16(lowest));
        ++rows;
        put16(bytes, 12, quint16(rows));
        put16(bytes, 2, quint16(std::max(0, room() + 2)));
        return rows - 1;
    }
};

// The largest row an empty page can take: 4096 - 14 - 2 = 4080. This equals room() on a fresh
// page, so any row up to this size always fits a new page.
constexpr int kMaxRow = kPageSize - kRowOffsets - 2;

class Writer
{
public:
    explicit Writer(const Options &options) : m_options(options) { }

    QByteArray write(const QList<Table> &tables);

private:
    // Appends a zeroed page and returns its index. Because page numbers come from call order, a
    // table's definition page comes before its data pages.
    int newPage()
    {
        m_pages.append(QByteArray(kPageSize, '\0'));
        return int(m_pages.size() - 1);
    }
    // Takes a page number now, but fills a separate buffer that store later copies in. Long-value
    // pages carry "LVAL" at byte 4, while data pages carry their owner's definition page number
    // there. Byte 2 starts at 4082, the bytes after the 14-byte header.
    RowPage newRowPage(quint32 owner, bool longValues)
    {
        RowPage page;
        page.number = newPage();
        page.bytes = QByteArray(kPageSize, '\0');
        put8(page.bytes, 0, 0x01);
        put8(page.bytes, 1, 0x01);
        if (longValues)
            std::memcpy(page.bytes.data() + 4, "LVAL", 4);
        else
            put32(page.bytes, 4, owner);
        put16(page.bytes, 2, quint16(page.room() + 2));
        return page;
    }
    void store(const RowPage &page) { m_pages[page.number] = page.bytes; }

    quint32 addLongValueRow(const QByteArray &row);
    QByteArray memoField(const QByteArray &data, bool inlineAllowed);
    QByteArray encodeRow(const Layout &layout, const Row &row, const QString &table);
    void writeHeader();
    QByteArray tableDefinition(const Layout &layout, quint32 rows, bool system, quint32 usedMap,
                               quint32 freeMap) const;
    QByteArray usageMap(const QList<int> &pages);
    int writeTable(const Table &table, bool system, int mapPage);

    Options m_options;
    QList<QByteArray> m_pages;
    // The long-value page currently being filled, shared by all tables. m_haveLongValues says
    // whether one is open, and write must store it at the end.
    RowPage m_longValues;
    bool m_haveLongValues = false;
};

// Puts a long value (or one link of a chain) on a long-value page; returns its page-row.
quint32 Writer::addLongValueRow(const QByteArray &row)
{
    // A page that cannot take the row is stored and never reopened, so a smaller later row will
    // not fill its leftover space.
    if (!m_haveLongValues || !m_longValues.fits(row.size())) {
        if (m_haveLongValues)
            store(m_longValues);
        m_longValues = newRowPage(0, true);
        m_haveLongValues = true;
    }
    const int rowNumber = m_longValues.add(row);
    // A page-row pointer keeps the page number in the upper 24 bits and the row in the low byte.
    // Page 7, row 3 gives 0x703.
    return quint32(m_longValues.number) << 8 | quint32(rowNumber);
}

// Builds the 12-byte memo field: a length word with flag bits, a page-row pointer, and a zero
// word. Bit 31 means the data follows inline. Bit 30 means one long-value row holds it all. No
// flag means a chain of linked rows. The length always counts the encoded bytes.
QByteArray Writer::memoField(const QByteArray &data, bool inlineAllowed)
{
    QByteArray field;
    const auto length = quint32(data.size());
    if (inlineAllowed) {
        append32(field, 0x80000000u | length);
        append32(field, 0);
        append32(field, 0);
        field.append(data);
        return field;
    }
    const int singleRoom = kMaxRow;
    if (data.size() <= singleRoom) {
        append32(field, 0x40000000u | length);
        append32(field, addLongValueRow(data));
        append32(field, 0);
        return field;
    }
    // A chain: each link starts with the page-row of the next; written last link first.
    const int chunk = kMaxRow - 4;
    // Each chunk is 4076 bytes, so a chunk plus its 4-byte next pointer is exactly kMaxRow. For
    // example, 10000 bytes split into 4076, 4076 and 1848.
    QList<QByteArray> links;
    for (qsizetype at = 0; at < data.size(); at += chunk)
        links.append(data.mid(at, chunk));
    // The last link is written with next = 0. Each earlier link then gets the pointer of the link
    // already written after it, and the field ends up pointing at the first link.
    quint32 next = 0;
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        QByteArray link;
        append32(link, next);
        link.append(links[i]);
        next = addLongValueRow(link);
    }
    append32(field, length);
    append32(field, next);
    append32(field, 0);
    return field;
}

// Checks the value count, then fills the fixed area, the variable fields and the null mask. It
// assembles the row and, if the row is longer than kMaxRow, moves inline memos out to long-value
// pages until it fits, or fails.
QByteArray Writer::encodeRow(const Layout &layout, const Row &row, const QString &table)
{
    const auto &columns = layout.columns;
    if (row.size() != columns.size())
        fail(QStringLiteral("%1: a row with %2 values for %3 columns")
                 .arg(table)
                 .arg(row.size())
                 .arg(columns.size()));

    QByteArray fixed(layout.fixedBytes, '\0');
    QList<QByteArray> variable(layout.varCount);
    QList<int> memoColumns;
    // One bit per column, rounded up to whole bytes, so 9 columns give 2 bytes.
    QByteArray mask((columns.size() + 7) / 8, '\0');

    for (int i = 0; i < columns.size(); ++i) {
        const Column &column = columns[i];
        const QVariant &value = row[i];
        // A set bit means the value is present. For Boolean, the bit is the value itself: true
        // sets it, while false and null both leave it clear.
        bool present = value.isValid();
        if (column.type == ColumnType::Boolean)
            present = present && value.toBool();
        if (present)
            mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));
        if (!value.isValid() || column.type == ColumnType::Boolean)
            continue;
        const int at = layout.fixedOffset[i];
        switch (column.type) {
        case ColumnType::Integer:
            // Only the low 16 bits of the integer are kept, stored as two's complement.
            put16(fixed, at, quint16(qint16(value.toInt())));
            break;
        case ColumnType::Long:
            put32(fixed, at, quint32(qint32(value.toLongLong())));
            break;
        case ColumnType::Double:
        case ColumnType::DateTime: {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            QByteArray tmp;
            append64(tmp, bits);
            std::memcpy(fixed.data() + at, tmp.constData(), 8);
            break;
        }
        case ColumnType::Text: {
            const QString text = value.toString();
            // The length is counted in UTF-16 units, before compression.
            if (text.size() > column.maxLength)
                fail(QStringLiteral("%1.%2: %3 characters where %4 fit")
                         .arg(table, column.name)
                         .arg(text.size())
                         .arg(column.maxLength));
            variable[layout.varIndex[i]] = encodeText(text, m_options.compressText);
            break;
        }
        case ColumnType::Memo: {
            const QByteArray data = encodeText(value.toString(), m_options.compressText);
            // Inline storage is used only when the encoded data is at most inlineMemoBytes. Those
            // columns are remembered as the only candidates for moving out later.
            variable[layout.varIndex[i]]
                = memoField(data, data.size() <= m_options.inlineMemoBytes);
            if (data.size() <= m_options.inlineMemoBytes)
                memoColumns.append(i);
            break;
        }
        case ColumnType::Boolean:
            break;
        }
    }

    // Rebuilt after each memo is moved out. The layout is column count, fixed area, variable data,
    // end offset, the variable offsets last first, the variable count, then the mask. For a Long
    // plus the Text "ab" (4 bytes packed), the offsets are 6 and end 10, for 17 bytes in all.
    const auto assemble = [&] {
        QByteArray out;
        append16(out, quint16(columns.size()));
        out.append(fixed);
        QList<int> offsets;
        for (const QByteArray &v : variable) {
            offsets.append(int(out.size()));
            out.append(v);
        }
        // A table with no variable columns has none of these trailing words, only the mask.
        if (layout.varCount > 0) {
            append16(out, quint16(out.size())); // end of the variable data
            for (qsizetype k = offsets.size() - 1; k >= 0; --k)
                append16(out, quint16(offsets[k]));
            append16(out, quint16(layout.varCount));
        }
        out.append(mask);
        return out;
    };

    QByteArray out = assemble();
    // A row over the page: move inline memos out, the longest first.
    std::sort(memoColumns.begin(), memoColumns.end(), [&](int a, int b) {
        return variable[layout.varIndex[a]].size() > variable[layout.varIndex[b]].size();
    });
    for (int i : memoColumns) {
        if (out.size() <= kMaxRow)
            break;
        // The text is encoded again and stored without the inline option, so it goes onto a
        // long-value page or a chain.
        const QByteArray data = encodeText(row[i].toString(), m_options.compressText);
        variable[layout.varIndex[i]] = memoField(data, false);
        out = assemble();
    }
    if (out.size() > kMaxRow)
        fail(QStringLiteral("%1: a row of %2 bytes does not fit in a page")
                 .arg(table)
                 .arg(out.size()));
    return out;
}

QByteArray Writer::tableDefinition(const Layout &layout, quint32 rows, bool system, quint32 usedMap,
                                   quint32 freeMap) const
{
    // A 63-byte header comes first, then a 25-byte entry per column, then the names as
    // length-prefixed uncompressed UCS-2. Byte 8 receives the total size minus 8 once this is
    // known.
    QByteArray page(63, '\0');
    put8(page, 0, 0x02);
    put8(page, 1, 0x01);
    put16(page, 2, 0x4356); // "VC"
    put32(page, 16, rows);
    // This byte tells the system catalogue (0x53) apart from user tables (0x4E).
    put8(page, 40, system ? 0x53 : 0x4E);
    const auto count = quint16(layout.columns.size());
    put16(page, 41, count);
    put16(page, 43, quint16(layout.varCount));
    put16(page, 45, count);
    // These are the page-row pointers to the two map rows that writeTable placed on the table's
    // map page.
    put32(page, 55, usedMap);
    put32(page, 59, freeMap);
    for (int i = 0; i < layout.columns.size(); ++i) {
        const Column &column = layout.columns[i];
        QByteArray entry(25, '\0');
        put8(entry, 0, typeCode(column.type));
        put16(entry, 5, quint16(i));
        put16(entry, 7, quint16(layout.varIndex[i]));
        put16(entry, 9, quint16(i));
        if (!isFixed(column.type))
            put16(entry, 11, 0x0409); // General sort order
        put8(entry, 15, quint8(Updatable | (isFixed(column.type) ? FixedLength : 0)));
        put16(entry, 21, quint16(layout.fixedOffset[i]));
        // Boolean gets 1 and Text gets two bytes per character, so maxLength 50 gives 100. Memo
        // keeps fixedSize's 0.
        int length = fixedSize(column.type);
        if (column.type == ColumnType::Boolean)
            length = 1;
        else if (column.type == ColumnType::Text)
            length = column.maxLength * 2;
        put16(entry, 23, quint16(length));
        page.append(entry);
    }
    for (const Column &column : layout.columns) {
        const QByteArray name = ucs2(column.name);
        append16(page, quint16(name.size()));
        page.append(name);
    }
    // This is checked before the resize, which pads the definition to exactly one page.
    if (page.size() > kPageSize)
        fail(QStringLiteral("a table definition over one page"));
    put32(page, 8, quint32(page.size() - 8));
    page.resize(kPageSize, '\0');
    return page;
}

// Kind 0 (a start page and a bitmap) while it fits a row; else kind 1, a list of map pages
// each holding a bitmap of (page size - 4) * 8 pages counted from zero.
QByteArray Writer::usageMap(const QList<int> &pages)
{
    QByteArray map;
    // A table with no rows gets five zero bytes: kind 0, start page 0, and no bitmap.
    if (pages.isEmpty()) {
        map = QByteArray(5, '\0');
        return map;
    }
    const int first = pages.first();
    const int last = pages.last();
    // For pages 10, 11 and 30 this gives (30 - 10) / 8 + 1 = 3 bytes. The bits 0, 1 and 20 land in
    // map[5] bits 0 and 1, and map[7] bit 4.
    const int bitmapBytes = (last - first) / 8 + 1;
    // The map page also holds the five-byte free-space map.
    if (!m_options.referenceUsageMaps && 5 + bitmapBytes <= kPageSize - kRowOffsets - 4 - 5) {
        map = QByteArray(5 + bitmapBytes, '\0');
        put32(map, 1, quint32(first));
        for (int p : pages) {
            const int bit = p - first;
            map[5 + bit / 8] = char(map[5 + bit / 8] | (1 << (bit % 8)));
        }
        return map;
    }
    // There is one 4-byte slot for every map-page range from zero up to the last page. A slot for
    // a range holding no pages stays zero.
    const int mapPages = last / kPagesPerMapPage + 1;
    map = QByteArray(1 + 4 * mapPages, '\0');
    put8(map, 0, 1);
    QList<int> numbers(mapPages, 0);
    for (int p : pages) {
        // Each map page covers 32736 pages, with its bitmap from byte 4. Page 40000 lands in slot
        // 1 at bit 7264.
        const int index = p / kPagesPerMapPage;
        if (!numbers[index]) {
            // Map pages are appended as they are needed, so they get numbers after this table's
            // data pages.
            numbers[index] = newPage();
            put8(m_pages[numbers[index]], 0, 0x05);
            put8(m_pages[numbers[index]], 1, 0x01);
            put32(map, 1 + 4 * index, quint32(numbers[index]));
        }
        const int bit = p % kPagesPerMapPage;
        QByteArray &bitmap = m_pages[numbers[index]];
        bitmap[4 + bit / 8] = char(bitmap[4 + bit / 8] | (1 << (bit % 8)));
    }
    return map;
}

// Writes the table's data pages after its definition page; the usage maps go on mapPage.
// Returns the definition's page.
int Writer::writeTable(const Table &table, bool system, int mapPage)
{
    const Layout layout = layoutOf(table.columns);
    // The catalogue's definition is fixed at page 2. A user table takes a new page before its
    // rows, so its definition precedes its data.
    const int definition = system ? kCatalogPage : newPage();
    if (mapPage < 0)
        mapPage = newPage();

    QList<int> dataPages;
    RowPage page;
    bool open = false;
    for (const Row &row : table.rows) {
        const QByteArray bytes = encodeRow(layout, row, table.name);
        // Rows are packed in table order, and a new page starts whenever the next row does not
        // fit. A table with no rows gets no data page and an empty usage map.
        if (!open || !page.fits(bytes.size())) {
            if (open)
                store(page);
            // The catalogue's first data page is the reserved page 3, built here by hand because
            // newRowPage would take a fresh number. Any later catalogue pages are new.
            if (system && !open) {
                page = RowPage{};
                page.number = kCatalogDataPage;
                page.bytes = QByteArray(kPageSize, '\0');
                put8(page.bytes, 0, 0x01);
                put8(page.bytes, 1, 0x01);
                put32(page.bytes, 4, quint32(definition));
            } else {
                page = newRowPage(quint32(definition), false);
            }
            dataPages.append(page.number);
            open = true;
        }
        page.add(bytes);
    }
    if (open)
        store(page);

    // Each table's maps have a page of their own (the catalogue's: page 1).
    RowPage maps;
    // The used map becomes row 0 and the free map row 1 of this page. Both pointers are known only
    // once the rows are added.
    maps.number = mapPage;
    maps.bytes = QByteArray(kPageSize, '\0');
    put8(maps.bytes, 0, 0x01);
    put8(maps.bytes, 1, 0x01);
    const QByteArray used = usageMap(dataPages);
    const QByteArray free(5, '\0');
    // fits covers one row and its slot. The extra 2 bytes are for the second row's offset slot.
    if (!maps.fits(used.size() + free.size() + 2))
        fail(QStringLiteral("%1: usage map over its page").arg(table.name));
    const int usedRow = maps.add(used);
    const int freeRow = maps.add(free);
    m_pages[mapPage] = maps.bytes;

    // The definition is written last, when the row count and both map pointers are known.
    m_pages[definition] = tableDefinition(layout, quint32(table.rows.size()), system,
                                          quint32(mapPage) << 8 | quint32(usedRow),
                                          quint32(mapPage) << 8 | quint32(freeRow));
    return definition;
}

void Writer::writeHeader()
{
    // Page 0 is one of the pages write reserves before calling this.
    QByteArray &page = m_pages[0];
    const char signature[] = "\x00\x01\x00\x00Standard Jet DB";
    std::memcpy(page.data(), signature, sizeof signature); // with its NUL
    put32(page, 0x14, 1); // Jet 4

    // These 128 bytes mirror the header from offset 0x18. They are filled using absolute offsets
    // minus base, then RC4-encrypted and copied into the page.
    QByteArray plain(128, '\0');
    const int base = 0x18;
    put16(plain, 0x3C - base, 1252);
    put32(plain, 0x3E - base, 0); // no page encoding
    const QString password = m_options.password;
    // The password field holds 40 bytes, that is 20 UTF-16 units.
    if (password.size() > 20)
        fail(QStringLiteral("a database password of more than 20 characters"));
    const double created = m_options.creationDate;
    // The XOR mask comes from the whole days of the creation date. Unused password positions are
    // zero, so they store the mask bytes themselves.
    const auto days = qint32(std::floor(created));
    unsigned char mask[4];
    qToLittleEndian(days, mask);
    for (int i = 0; i < 40; ++i) {
        const int unit = i / 2;
        const char16_t c = unit < password.size() ? password[unit].unicode() : 0;
        const auto byte = quint8(i % 2 ? c >> 8 : c & 0xFF);
        plain[0x42 - base + i] = char(byte ^ mask[i % 4]);
    }
    put16(plain, 0x6E - base, 0x0409);
    quint64 bits;
    std::memcpy(&bits, &created, sizeof bits);
    qToLittleEndian(bits, plain.data() + 0x72 - base);

    // The header key every Jet 4 file shares; the reader decodes with the same RC4.
    db::jet::rc4(QByteArrayView("\xC7\xDA\x39\x6B", 4),
                 reinterpret_cast<unsigned char *>(plain.data()), plain.size());
    std::memcpy(page.data() + base, plain.constData(), std::size_t(plain.size()));
}

// The catalogue's six columns, in the order that the rows built in write supply values.
QList<Column> catalogColumns()
{
    return {
        {QStringLiteral("Id"), ColumnType::Long},    {QStringLiteral("ParentId"), ColumnType::Long},
        {QStringLiteral("Name"), ColumnType::Text},  {QStringLiteral("Type"), ColumnType::Integer},
        {QStringLiteral("Flags"), ColumnType::Long}, {QStringLiteral("LvProp"), ColumnType::Memo},
    };
}

QByteArray Writer::write(const QList<Table> &tables)
{
    // Pages 0 to 3 are reserved first so that the header, the catalogue map page, its definition
    // and its first data page keep their fixed numbers.
    for (int i = 0; i <= kCatalogDataPage; ++i)
        newPage();
    writeHeader();

    QList<Row> catalogRows;
    // The catalogue lists itself, with its definition page 2 as its Id.
    catalogRows.append(
        {kCatalogPage, 0, QStringLiteral("MSysObjects"), 1, qint64(0x80000002), QVariant()});
    for (const Table &table : tables) {
        const int definition = writeTable(table, false, -1);
        // Each table's Id is its definition page number, as returned by writeTable.
        catalogRows.append({definition, 0, table.name, 1, 0, QVariant()});
    }
    // The last long-value page is stored here. The catalogue rows add none, because their LvProp
    // value is always null.
    if (m_haveLongValues)
        store(m_longValues);

    Table catalog{QStringLiteral("MSysObjects"), catalogColumns(), catalogRows};
    // Map page 1 is passed in, so the catalogue does not take a map page of its own.
    writeTable(catalog, true, 1);
    // LvProp (always Null here) is an OLE column in real files; the writer knows it as Memo.
    put8(m_pages[kCatalogPage], 63 + 5 * 25, 0x0B);

    // Pages are joined in index order, which is how their numbers become file offsets.
    QByteArray file;
    file.reserve(m_pages.size() * kPageSize);
    for (const QByteArray &page : m_pages)
        file.append(page);
    return file;
}

} // namespace

// The full image is built before the file is opened. Open, write and flush failures are all
// reported with the file's error string.
void writeDatabase(const QString &path, const QList<Table> &tables, const Options &options)
{
    Writer writer(options);
    const QByteArray bytes = writer.write(tables);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Each Row written for this table must give its values in this order, because encodeRow matches
// values to columns by position.
QList<Column> fichaColumns()
{
    return {{QStringLiteral("Id"), ColumnType::Long},
            {QStringLiteral("TITULO"), ColumnType::Text},
            {QStringLiteral("NIVEL_EDUCATIVO"), ColumnType::Text},
            {QStringLiteral("ENLACE"), ColumnType::Text},
            {QStringLiteral("DESCRIPTORES"), ColumnType::Text},
            {QStringLiteral("AUTOR"), ColumnType::Text},
            {QStringLiteral("EDITORIAL"), ColumnType::Text, 120},
            {QStringLiteral("FECHA"), ColumnType::Text, 50},
            {QStringLiteral("FORMATO"), ColumnType::Text, 100},
            {QStringLiteral("IDIOMA"), ColumnType::Text, 50},
            {QStringLiteral("RESUMEN"), ColumnType::Memo},
            {QStringLiteral("IMAGEN"), ColumnType::Text},
            {QStringLiteral("OBSERVACIONES"), ColumnType::Memo}};
}

} // namespace jetwriter
