// Reading rows of either format into a CardStore and putting them in the order the searches
// list them. Runs on the reading thread; the distinct values are found on a second thread as
// the rows come (DistinctAhead), and the texts are folded on another after the order.
#include "db/cards/CardTable.h"

#include "db/EngineLimits.h"
#include "db/Errors.h"
#include "db/cards/CardSchema.h"
#include "db/cards/CardStore.h"
#include "db/cards/DistinctAhead.h"
#include "db/cards/ValueOrder.h"
#include "db/text/TextRules.h"
#include "db/util/Sqlite.h"

#include <QStringList>

#include <algorithm>
#include <future>
#include <numeric>
#include <system_error>
#include <vector>

namespace db {

int StatementRows::step()
{
    return sqlite3_step(m_statement);
}

using cards::Column;
using cards::Deadline;
using cards::DistinctValues;
using cards::Ranking;
using cards::rankValues;
using cards::Row;
using cards::sortByRank;

namespace {

// The type a column is declared with in the card table: the name of the affinity the file's
// declared type gives it, by SQLite's rules in their order. The file's own words are not
// repeated: a virtual table reads some of them (HIDDEN) as more than a type.
QLatin1String affinityName(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QLatin1String("INTEGER");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return QLatin1String("TEXT");
    if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
        return QLatin1String("BLOB");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return QLatin1String("REAL");
    return QLatin1String("NUMERIC");
}

// 0 to n - 1, the rows in reading order.
std::vector<Row> everyRow(Row n)
{
    std::vector<Row> rows(n);
    std::iota(rows.begin(), rows.end(), Row(0));
    return rows;
}

// Sorts rows by a whole number of each, stably; rows often come already sorted.
template<class Key>
void sortBy(std::vector<Row> &rows, const Key &key)
{
    const auto before = [&key](Row a, Row b) { return key(a) < key(b); };
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
}

} // namespace

std::shared_ptr<CardStore> readCards(CardRows &source, const QList<CardColumn> &columns,
                                     int rowIdColumn, std::shared_ptr<RowSource> rest,
                                     const qint64 *deadlineAt, const QString &path, int *rc)
{
    const Deadline deadline(deadlineAt, path);
    auto store = std::make_shared<CardStore>();
    const int count = int(columns.size());
    store->columns.resize(std::size_t(count));
    store->rest = std::move(rest);
    // Where each held column stands in rows.
    std::vector<int> heldAt;
    int restCount = 0;
    for (int i = 0; i < count; ++i) {
        const CardColumn &c = columns[i];
        if (!c.held && store->rest) {
            store->columns[std::size_t(i)].restIndex = restCount++;
            continue;
        }
        heldAt.push_back(i);
        store->columns[std::size_t(i)].readsAsText = affinityName(c.type) == QLatin1String("TEXT");
    }
    if (store->rest) {
        for (std::size_t k = 0; k < heldAt.size(); ++k)
            store->columns[std::size_t(heldAt[k])].checkIndex = restCount + int(k);
    }
    const int rowIdAt = store->rest ? int(heldAt.size()) : -1;
    // The row ids read are then the INTEGER PRIMARY KEY's values, as long as they agree: one
    // declared DESC is a column of its own.
    if (rowIdAt >= 0 && rowIdColumn >= 0)
        store->columns[std::size_t(rowIdColumn)].rowIdAlias = true;
    std::vector<sqlite3_int64> readRowIds;
    QStringList names;
    for (const CardColumn &c : columns)
        names.append(c.name);
    // The cards are listed by these: their values are told apart and keyed while rows come.
    // Whole numbers are ordered as numbers, with no distinct values: a column declared so (a Jet
    // Long, an Id that is not the row id) is left out, and told apart after the reading in the
    // rare file where it holds something else.
    std::vector<int> followed;
    for (const int i : schema::listedByColumns(names, rowIdColumn)) {
        if (i != rowIdColumn && store->columns[std::size_t(i)].held()
            && affinityName(columns[i].type) != QLatin1String("INTEGER"))
            followed.push_back(i);
    }
    cards::DistinctAhead ahead(followed);
    // Whatever a file holds, the cards kept stay within the layer's limits: the order and the
    // searches made of them later take a few times as much again.
    const auto overLimits = [&] {
        std::size_t bytes = std::size_t(store->rowCount) * sizeof(sqlite3_int64);
        for (const int i : heldAt)
            bytes += store->columns[std::size_t(i)].footprint();
        return store->rowCount >= limits::current().heldRows || bytes > limits::current().heldBytes;
    };
    sqlite3_stmt *rows = source.values();
    int step;
    while ((step = source.step()) == SQLITE_ROW) {
        if (overLimits())
            throw errors::error(errors::tooManyCards, path,
                                qint64(limits::current().heldBytes >> 20),
                                qint64(limits::current().heldRows));
        const sqlite3_int64 rowId = rowIdAt >= 0 ? sqlite3_column_int64(rows, rowIdAt) : 0;
        for (std::size_t k = 0; k < heldAt.size(); ++k) {
            Column &c = store->columns[std::size_t(heldAt[k])];
            if (c.rowIdAlias) {
                sqlite3_value *v = sqlite3_column_value(rows, int(k));
                if (sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) == rowId)
                    continue;
                c.rowIdAlias = false;
                for (const sqlite3_int64 earlier : readRowIds)
                    c.appendInteger(earlier);
            }
            c.append(rows, int(k));
        }
        ahead.rowRead(store->columns);
        deadline.check();
        if (rowIdAt >= 0)
            readRowIds.push_back(rowId);
        ++store->rowCount;
    }
    if (step != SQLITE_DONE) {
        *rc = step;
        return nullptr;
    }
    *rc = SQLITE_OK;
    const Row n = store->rowCount;
    std::vector<DistinctValues> found = ahead.finish(store->columns);

    // The row ids a table would have: its INTEGER PRIMARY KEY, or the order of reading; those
    // the source gave, when the rest of a row is read by them.
    if (rowIdColumn >= 0 && !store->columns[std::size_t(rowIdColumn)].integers())
        rowIdColumn = -1;
    if (rowIdAt >= 0 && rowIdColumn >= 0 && !store->columns[std::size_t(rowIdColumn)].rowIdAlias)
        rowIdColumn = -1;
    if (rowIdAt >= 0) {
        store->rowIds.swap(readRowIds);
    } else {
        store->rowIds.resize(n);
        for (Row r = 0; r < n; ++r)
            store->rowIds[r] = rowIdColumn >= 0
                ? store->columns[std::size_t(rowIdColumn)].integer(r)
                : sqlite3_int64(r) + 1;
    }

    store->titleColumn = schema::indexOf(names, schema::kTitle);
    store->idColumn = schema::indexOf(names, schema::kId);
    store->idIsRowId = store->idColumn >= 0 && store->idColumn == rowIdColumn;
    // The Id column when its whole numbers are looked up apart from the row ids.
    const Column *id = store->idColumn >= 0 && !store->idIsRowId
            && store->columns[std::size_t(store->idColumn)].integers()
        ? &store->columns[std::size_t(store->idColumn)]
        : nullptr;
    if (!id && !store->idIsRowId)
        store->idColumn = -1;
    const std::vector<int> keys = schema::listedByColumns(names, rowIdColumn);
    // The order, one key at a time from the last, each sort stable: first the row ids, then
    // Id, descriptors, level and title.
    std::vector<Row> order = everyRow(n);
    const auto rowIdOf = [&](Row r) { return store->rowIds[r]; };
    sortBy(order, rowIdOf);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const Column &c = store->columns[std::size_t(*k)];
        if (c.integers()) {
            sortBy(order, [&c](Row r) { return c.integer(r); });
            continue;
        }
        const auto f = std::find(followed.begin(), followed.end(), *k);
        Ranking ranking
            = rankValues(c,
                         f != followed.end() ? std::move(found[std::size_t(f - followed.begin())])
                                             : cards::findDistinct(c, n),
                         deadline);
        std::vector<Row> rankOfRow(n);
        for (Row r = 0; r < n; ++r)
            rankOfRow[r] = ranking.rankOf[ranking.valueOf[r]];
        sortByRank(order, rankOfRow);
        rankOfRow = {};
        // Values that repeat are kept once, in order, each tested once by a search.
        if (ranking.distinct.size() <= std::size_t(n) / 2)
            keepValuesOnce(store->columns[std::size_t(*k)], std::move(ranking));
    }
    // Where each row read went; read in row id order, that is also the row id order. Read in
    // the order of Ids all different (a Jet catalogue's, most often), that is the Id order too.
    std::vector<Row> rank(n);
    for (Row i = 0; i < n; ++i)
        rank[order[i]] = i;
    bool idsRise = id != nullptr;
    for (Row r = 1; idsRise && r < n; ++r)
        idsRise = id->integer(r - 1) < id->integer(r);
    if (idsRise)
        store->byId = rank;
    const bool readInRowIdOrder = std::is_sorted(store->rowIds.begin(), store->rowIds.end());
    for (Column &c : store->columns)
        c.reorder(order);
    // The folded copies together stay within what the cards themselves may hold.
    const auto fold = [columns = &store->columns, budget = limits::current().heldBytes] {
        std::size_t left = budget;
        for (Column &c : *columns) {
            if (c.textOrNull() && !c.rowIdAlias) {
                c.fold(left); // LIKE is tested on these
                left -= std::min(left, c.foldedBytes());
            }
        }
    };
    try {
        store->folded = std::async(std::launch::async, fold).share();
    } catch (const std::system_error &) {
        fold(); // no thread to be had
    }
    {
        std::vector<sqlite3_int64> ids(n);
        for (Row i = 0; i < n; ++i)
            ids[i] = store->rowIds[order[i]];
        store->rowIds.swap(ids);
    }
    order = {};
    if (readInRowIdOrder) {
        store->byRowId.swap(rank);
    } else {
        rank = {};
        store->byRowId = everyRow(n);
        sortBy(store->byRowId, rowIdOf);
    }
    if (id && !idsRise) {
        store->byId = everyRow(n);
        sortBy(store->byId, [id](Row r) { return id->integer(r); });
    }

    QStringList definitions;
    for (const CardColumn &c : columns)
        definitions.append(sqlite::quoted(c.name) + QLatin1Char(' ') + affinityName(c.type)
                           + QStringLiteral(" COLLATE ") + QLatin1String(kSpanishCollation));
    store->schema
        = QStringLiteral("CREATE TABLE x(%1)").arg(definitions.join(QStringLiteral(", "))).toUtf8();
    return store;
}

} // namespace db
