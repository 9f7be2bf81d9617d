// The layer's public side as the windows use it: a Connection opened on a catalogue and the
// Recordset a statement gives, complete before its first row is read, Null apart from empty text.
#pragma once

#include "common/HeldText.h"
#include "db/util/Growable.h"

#include <QString>
#include <QStringList>

#include <QUtf8StringView>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace db {

class Catalogue;

// Cursor locations and the "options left unspecified" value, as ADO numbers them.
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;
inline constexpr long adOptionUnspecified = -1;
inline constexpr long adCmdText = 1;
inline constexpr long adCmdUnknown = 8;

// One field value: Null, a whole number, a real number or a text. Null is not the empty text.
class Value
{
public:
    enum class Type { Null, Integer, Real, Text };

    Value() = default;
    explicit Value(int integer) : m_data(qint64(integer)) { }
    explicit Value(qint64 integer) : m_data(integer) { }
    explicit Value(double real) : m_data(real) { }
    explicit Value(QString text) : m_data(std::move(text)) { }

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isText() const { return type() == Type::Text; }

    // Null reads as the empty text; numbers as their decimal digits ("." before decimals).
    QString toString() const;
    // Whole numbers as they are; real numbers rounded half to even; text holding a number is
    // converted. Throws orlaneva::Error for Null (94) and for any other text (13).
    qint64 toInteger() const;
    double toReal() const;

    bool operator==(const Value &other) const = default;

private:
    std::variant<std::monostate, qint64, double, QString> m_data;
};

class Recordset;

// A column of a result set; its value is that of the recordset's current row.
class Field
{
public:
    // Throws orlaneva::Error 3021 when no row is current (BOF or EOF).
    const db::Value &Value() const;
    // The same value's text as the result holds it, UTF-8 and not decoded; nothing for a value
    // that is no text. Stays valid as long as the recordset. Throws as Value does.
    std::optional<QUtf8StringView> utf8() const;
    // For a text the catalogue holds, what keeps utf8()'s bytes as they are beyond the
    // recordset: who keeps it may go on referring to them. Null for any other value. Throws
    // as Value does.
    const orlaneva::TextKeeper &keeper() const;
    QString Name() const;

private:
    friend class Recordset;
    Field(const Recordset *recordset, int index) : m_recordset(recordset), m_index(index) { }

    const Recordset *m_recordset;
    int m_index;
};

// A complete, client-side result: every row is read by Execute, so RecordCount is exact
// before any row is read. Rows are kept compactly and a field's value is decoded when it is
// read; the reference Fields(i).Value() returns stays valid until the recordset moves.
class Recordset
{
public:
    // Rows laid end to end, fieldNames.size() values per row. Tests may build recordsets this
    // way. source names the catalogue in error messages.
    Recordset(QStringList fieldNames, const std::vector<db::Value> &values, QString source = {},
              bool countKnown = true);
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // The number of rows; -1 for a result read through a server-side cursor, as ADO does.
    qint64 RecordCount() const { return m_countKnown ? m_rowCount : -1; }
    bool BOF() const { return m_rowCount == 0 || m_current < 0; }
    bool isEOF() const { return m_rowCount == 0 || m_current >= m_rowCount; }
    // Both throw orlaneva::Error 3021 where ADO does: MoveFirst on an empty result,
    // MoveNext at EOF.
    void MoveFirst();
    void MoveNext();
    // Throws orlaneva::Error 3265 for a position past the last column.
    const Field &Fields(int i) const;
    int FieldCount() const { return int(m_fields.size()); }

private:
    friend class Field;
    friend class Connection;
    // Eight bytes: a million rows of four columns hold 32 MB of them. The low two bits say
    // what the rest is: nothing (Null); a whole number within 62 bits, itself; for a text,
    // either (the third bit clear) where its length (seven bits a byte, low bits first) and its
    // bytes start in m_text, or (set) a held text (orlaneva::HeldText); for any other number,
    // where its type (a byte) and its eight bytes start in m_text.
    struct Cell
    {
        enum Kind : quint64 { Null = 0, SmallInteger = 1, Boxed = 2, Text = 3 };
        static constexpr quint64 kHeld = 4;
        quint64 bits = 0;

        Kind kind() const { return Kind(bits & 3); }
        bool held() const { return (bits & 7) == (kHeld | Text); }
        qint64 smallInteger() const { return qint64(bits) >> 2; }
        std::size_t offset() const { return std::size_t(bits >> 3); }
        static Cell at(Kind kind, std::size_t offset) { return {quint64(offset) << 3 | kind}; }
        static Cell heldAt(const char *address, qsizetype size)
        {
            return {orlaneva::HeldText::pack(address, size, kHeld | Text)};
        }
    };
    static_assert(sizeof(Cell) == 8);

    Recordset(QStringList fieldNames, QString source, bool countKnown);
    void appendNull();
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendBoxed(Value::Type type, qint64 bits);
    void appendText(const char *utf8, qsizetype size);
    // Texts found within heldTexts, which owner keeps unchanged, are referred to, not copied.
    void referTo(orlaneva::TextKeeper owner, std::vector<std::span<const char>> heldTexts);
    void finish();
    const db::Value &valueAt(int column) const;
    // Inline, as the two below: a grid of every card reads its texts this way.
    std::optional<QUtf8StringView> utf8At(int column) const
    {
        const Cell &cell = cellAt(column);
        if (cell.kind() != Cell::Text)
            return std::nullopt;
        return textOf(cell);
    }
    const orlaneva::TextKeeper &keeperAt(int column) const
    {
        static const orlaneva::TextKeeper none;
        return cellAt(column).held() ? m_heldOwner : none;
    }
    const Cell &cellAt(int column) const
    {
        if (BOF() || isEOF())
            throwNoCurrentRecord();
        return m_cells[std::size_t(m_current * m_names.size() + column)];
    }
    [[noreturn]] void throwNoCurrentRecord() const;
    QUtf8StringView textOf(const Cell &cell) const
    {
        if (cell.held())
            return orlaneva::HeldText::unpack(cell.bits);
        const char *p = m_text.data() + cell.offset();
        const auto first = static_cast<unsigned char>(*p);
        return first < 0x80 ? QUtf8StringView(p + 1, first) : longTextAt(p);
    }
    static QUtf8StringView longTextAt(const char *p);

    QStringList m_names;
    Growable<Cell> m_cells;
    Growable<char> m_text; // each text's length and UTF-8, and the numbers boxed, end to end
    orlaneva::TextKeeper m_heldOwner;
    std::vector<std::span<const char>> m_heldTexts;
    std::vector<Field> m_fields;
    mutable std::vector<db::Value> m_row; // decoded fields, each of row m_decodedRow[i]
    mutable std::vector<qint64> m_decodedRow;
    // Texts met lately, a few per column, found by their bytes when appended and by their
    // place when decoded; longer texts are not looked for.
    static constexpr int kRecentBits = 6;
    static constexpr std::size_t kRecent = std::size_t(1) << kRecentBits;
    static constexpr qsizetype kRecentTextBytes = 1024;
    struct Decoded
    {
        quint64 cell = 0; // its bits: no text's are 0
        QString text;
    };
    bool sameText(const Cell &cell, const char *utf8, qsizetype size) const;
    std::vector<Cell> m_recentTexts;
    mutable std::vector<Decoded> m_decoded;
    QString m_source;
    qint64 m_rowCount = 0;
    qint64 m_current = 0;
    bool m_countKnown = true;
};

inline std::optional<QUtf8StringView> Field::utf8() const
{
    return m_recordset->utf8At(m_index);
}

inline const orlaneva::TextKeeper &Field::keeper() const
{
    return m_recordset->keeperAt(m_index);
}

// A connection to the card catalogue. The file is only ever read: a SQLite or a Jet file,
// told by its first bytes, copied into an in-memory snapshot that later connections to the
// unchanged file share (see Catalogue). Every failure is an orlaneva::Error (numbers in
// db/Errors.h) whose description names the file.
class Connection
{
public:
    Connection() = default;
    Connection(Connection &&) noexcept = default;
    Connection &operator=(Connection &&) noexcept = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False;
    // Jet OLEDB:Database Password = ". Read by Open.
    QString ConnectionString;
    // Read by every Execute: adUseClient for an exact RecordCount.
    int CursorLocation = adUseServer;

    void Open(const QString &user = {}, const QString &password = {},
              long options = adOptionUnspecified);
    // Runs one SELECT statement exactly as written; *recordsAffected becomes -1 (no row is
    // ever changed).
    std::unique_ptr<Recordset> Execute(const QString &sql, long *recordsAffected = nullptr,
                                       long options = adOptionUnspecified);

    // Begins reading the catalogue that Open would open, on another thread, so that this
    // Open or another connection's finds it read. Reports nothing; Open reports what fails.
    void readAhead() const noexcept;

    bool isOpen() const { return m_catalogue != nullptr; }
    // The catalogue file as opened (native separators); empty before Open.
    QString path() const { return m_path; }

    // An open connection follows the file: a statement after the file changed reads it
    // anew. This one instead reads the catalogue as the latest statement of a connection
    // that follows the file found it, and keeps to that: so a card chosen from a list is
    // looked up in the very catalogue the list came from, even if the file changed since.
    void readAsListed();

private:
    // The file ConnectionString names, once the string, the options and the password pass.
    QString catalogueFile(const QString &password, long options) const;

    std::shared_ptr<const Catalogue> m_catalogue;
    QString m_path;
    bool m_followsFile = true;
};

} // namespace db
