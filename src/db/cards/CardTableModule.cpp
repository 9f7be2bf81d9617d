// The cards held in memory served to SQLite as a virtual table: the plan of a statement, its
// lookups and LIKE tested on the held text, the columns not held read from the file.
#include "db/cards/CardTable.h"

#include "db/cards/CardSchema.h"
#include "db/cards/CardStore.h"
#include "db/text/TextRules.h"
#include "db/util/Sqlite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace db {

using cards::Column;
using cards::Row;

namespace {

struct Table
{
    sqlite3_vtab base{};
    std::shared_ptr<const CardStore> store;
};

struct Like
{
    int column;
    LikeMatcher matcher;
    // Each value's verdict (by value number where the column numbers its values), -1 until
    // tested; none: each row tested as it comes.
    std::vector<std::int8_t> verdicts;
};

struct Cursor
{
    sqlite3_vtab_cursor base{};
    const CardStore *store = nullptr;
    std::vector<Like> likes;
    std::vector<Row> found; // the rows of a lookup
    const Row *list = nullptr; // the rows in turn; none: every rank in title order
    std::size_t at = 0;
    std::size_t end = 0;
    // The columns not held, of the current row once asked for.
    std::unique_ptr<RowReader> reader;
    sqlite3_stmt *rest = nullptr;
    bool restRead = false;

    Row row() const { return list ? list[at] : Row(at); }
    bool matches(Row r)
    {
        for (Like &l : likes) {
            const Column &c = store->columns[std::size_t(l.column)];
            const Row v = c.valueOf(r);
            if (l.verdicts.empty()) {
                if (!like(l, c, v))
                    return false;
                continue;
            }
            std::int8_t &verdict = l.verdicts[v];
            if (verdict < 0)
                verdict = like(l, c, v) ? 1 : 0;
            if (verdict == 0)
                return false;
        }
        return true;
    }
    // LIKE on the column's value v.
    static bool like(const Like &l, const Column &c, Row v)
    {
        if (c.valueType(v) != SQLITE_TEXT)
            return false;
        if (!c.foldedKept()) {
            const std::string_view text = c.value(v);
            return l.matcher.matches(text.data(), int(text.size()));
        }
        const std::string_view folded = c.foldedValue(v);
        return l.matcher.matchesFolded(folded.data(), folded.size());
    }
    // Every value's verdict at once, for a search through every row.
    void judgeEveryValue()
    {
        for (Like &l : likes) {
            const Column &c = store->columns[std::size_t(l.column)];
            l.verdicts.resize(c.valueCount());
            if (!c.foldedKept()) {
                for (Row v = 0; v < c.valueCount(); ++v)
                    l.verdicts[v] = like(l, c, v) ? 1 : 0;
                continue;
            }
            l.matcher.matchFoldedRun(c.foldedValues(), c.foldedEnds(), c.valueCount(),
                                     l.verdicts.data());
            if (c.anyNull()) {
                for (Row v = 0; v < c.valueCount(); ++v) {
                    if (c.valueType(v) != SQLITE_TEXT)
                        l.verdicts[v] = 0; // LIKE on Null is Null
                }
            }
        }
    }
    void settle()
    {
        while (at < end && !matches(row()))
            ++at;
        restRead = false;
    }

    // The current row's columns not held; false, with the reason in context, on failure.
    bool readRest(sqlite3_context *context)
    {
        if (restRead)
            return true;
        int rc = SQLITE_OK;
        std::string message;
        if (!reader)
            reader = store->rest->open(&rc, &message);
        if (reader)
            rest = reader->find(store->rowIds[row()], &rc, &message);
        // A file written to since it was read may hold another card under that row id, or
        // none: its columns are never shown beside the held ones of the card listed.
        if (rc == SQLITE_OK && !sameCard()) {
            rc = kRowNotAsListed;
            message = "the row is no longer the card listed";
        }
        if (rc != SQLITE_OK) {
            sqlite3_result_error(context, message.c_str(), int(message.size()));
            sqlite3_result_error_code(context, rc);
            return false;
        }
        restRead = true;
        return true;
    }

    bool sameCard() const
    {
        if (!rest)
            return false;
        const Row r = row();
        for (const Column &c : store->columns) {
            if (c.checkIndex >= 0 && !c.rowIdAlias
                && !c.holds(r, sqlite3_column_value(rest, c.checkIndex)))
                return false;
        }
        return true;
    }
};

const CardStore &storeOf(sqlite3_vtab *vtab)
{
    return *reinterpret_cast<Table *>(vtab)->store;
}

int connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **)
{
    const auto &store = *static_cast<std::shared_ptr<const CardStore> *>(aux);
    const int rc = sqlite3_declare_vtab(db, store->schema.constData());
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *table = new (std::nothrow) Table;
    if (!table)
        return SQLITE_NOMEM;
    table->store = store;
    *out = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vtab)
{
    delete reinterpret_cast<Table *>(vtab);
    return SQLITE_OK;
}

// The plan, for filter: 'T' (title order) or 'R' (row id order), then for each argument 'L'
// and a column (LIKE on it) or 'E' and a column, -1 for the row id (equals).
int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    const CardStore &store = storeOf(vtab);
    std::string plan;
    int arguments = 0;
    int likes = 0;
    bool lookup = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable)
            continue;
        if (c.op == SQLITE_INDEX_CONSTRAINT_LIKE && c.iColumn >= 0
            && store.columns[std::size_t(c.iColumn)].textOrNull()) {
            plan += 'L' + std::to_string(c.iColumn) + ',';
            info->aConstraintUsage[i].argvIndex = ++arguments;
            info->aConstraintUsage[i].omit = 1;
            ++likes;
        } else if (c.op == SQLITE_INDEX_CONSTRAINT_EQ && !lookup
                   && (c.iColumn == -1 || (c.iColumn == store.idColumn && c.iColumn >= 0))) {
            // SQLite still compares: the lookup only narrows the rows.
            plan += 'E' + std::to_string(c.iColumn) + ',';
            info->aConstraintUsage[i].argvIndex = ++arguments;
            lookup = true;
        }
    }
    const bool titleOrder = info->nOrderBy == 1 && info->aOrderBy[0].iColumn == store.titleColumn
        && store.titleColumn >= 0 && !info->aOrderBy[0].desc;
    info->orderByConsumed = titleOrder;
    plan.insert(plan.begin(), titleOrder ? 'T' : 'R');
    const double rows = double(store.rowCount) + 1;
    info->estimatedRows = lookup ? 1 : sqlite3_int64(rows / std::pow(10.0, likes));
    info->estimatedCost = lookup ? 10.0 : rows * (titleOrder ? 1.0 : 1.1) - likes;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    if (!info->idxStr)
        return SQLITE_NOMEM;
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

int open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->store = &storeOf(vtab);
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

// The whole number a lookup key stands for; false when no whole number can equal it.
bool wholeNumber(sqlite3_value *value, sqlite3_int64 *key)
{
    sqlite3_value *copy = sqlite3_value_dup(value);
    if (!copy)
        return false;
    const int type = sqlite3_value_numeric_type(copy);
    bool whole = false;
    if (type == SQLITE_INTEGER) {
        *key = sqlite3_value_int64(copy);
        whole = true;
    } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(copy);
        whole = std::floor(d) == d && std::fabs(d) < 9.2e18;
        if (whole)
            *key = sqlite3_int64(d);
    }
    sqlite3_value_free(copy);
    return whole;
}

int filter(sqlite3_vtab_cursor *base, int, const char *plan, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    const CardStore &store = *cursor->store;
    cursor->likes.clear();
    cursor->found.clear();
    cursor->at = 0;
    bool none = false;
    bool lookedUp = false;
    try {
        const char *p = plan + 1;
        for (int i = 0; i < argc && *p; ++i) {
            const char kind = *p++;
            char *next = nullptr;
            const int column = int(std::strtol(p, &next, 10));
            p = next + 1;
            if (kind == 'L') {
                // LIKE with a Null pattern is Null: no row.
                if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                    none = true;
                    continue;
                }
                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
                if (!text)
                    return SQLITE_NOMEM;
                store.awaitFolded();
                const Column &c = store.columns[std::size_t(column)];
                cursor->likes.push_back(
                    {column, LikeMatcher(text, sqlite3_value_bytes(argv[i])),
                     std::vector<std::int8_t>(c.numbered() ? c.valueCount() : 0, std::int8_t(-1))});
            } else {
                sqlite3_int64 key = 0;
                if (!wholeNumber(argv[i], &key)) {
                    none = none || sqlite3_value_type(argv[i]) != SQLITE_TEXT;
                    continue; // a text SQLite may still find equal: every row, for it to judge
                }
                cursor->found = store.lookup(column < 0, key);
                lookedUp = true;
            }
        }
        if (none) {
            cursor->list = nullptr;
            cursor->end = 0;
        } else if (lookedUp) {
            if (plan[0] == 'R')
                std::sort(cursor->found.begin(), cursor->found.end(),
                          [&](Row a, Row b) { return store.rowIds[a] < store.rowIds[b]; });
            cursor->list = cursor->found.data();
            cursor->end = cursor->found.size();
        } else {
            cursor->list = plan[0] == 'T' ? nullptr : store.byRowId.data();
            cursor->end = store.rowCount;
            cursor->judgeEveryValue();
        }
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    cursor->settle();
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    ++cursor->at;
    cursor->settle();
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    return cursor->at >= cursor->end;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int i)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    const Column &c = cursor->store->columns[std::size_t(i)];
    if (!c.held()) {
        if (cursor->readRest(context))
            sqlite3_result_value(context, sqlite3_column_value(cursor->rest, c.restIndex));
        return SQLITE_OK;
    }
    const Row r = cursor->row();
    if (c.rowIdAlias) {
        sqlite3_result_int64(context, cursor->store->rowIds[r]);
        return SQLITE_OK;
    }
    // An empty text or blob still needs a pointer, or SQLite reads it as Null.
    const char *data = c.size(r) > 0 ? c.data(r) : "";
    switch (c.type(r)) {
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, c.integer(r));
        break;
    case SQLITE_FLOAT:
        sqlite3_result_double(context, c.real(r));
        break;
    case SQLITE_TEXT:
        // The store outlives every statement on the snapshot.
        sqlite3_result_text(context, data, c.size(r), SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_result_blob(context, data, c.size(r), SQLITE_STATIC);
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

int rowId(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    *out = cursor->store->rowIds[cursor->row()];
    return SQLITE_OK;
}

const sqlite3_module kModule = [] {
    sqlite3_module m{};
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowId;
    return m;
}();

void releaseStore(void *aux)
{
    delete static_cast<std::shared_ptr<const CardStore> *>(aux);
}

} // namespace

int createCardTable(sqlite3 *snapshot, std::shared_ptr<CardStore> cards, const QString &name)
{
    const QString table = name.isEmpty() ? QLatin1String(schema::kCards) : name;
    // A module a table: each holds its own store.
    const QByteArray module = "orlaneva_cards_" + table.toUtf8().toHex();
    auto *aux = new std::shared_ptr<const CardStore>(std::move(cards));
    // On failure SQLite itself releases aux.
    int rc = sqlite3_create_module_v2(snapshot, module.constData(), &kModule, aux, releaseStore);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(snapshot,
                          QStringLiteral("CREATE VIRTUAL TABLE main.%1 USING %2")
                              .arg(sqlite::quoted(table), QLatin1String(module))
                              .toUtf8()
                              .constData(),
                          nullptr, nullptr, nullptr);
    return rc;
}

} // namespace db
