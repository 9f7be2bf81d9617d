// The cards held in memory, column by column in title order, with their lookups by Id and row
// id. Read by the card table module on the thread of the statement; the folding of its texts
// runs on a thread of its own, awaited by the first LIKE.
#pragma once

#include "db/cards/CardTable.h"
#include "db/cards/StoredColumn.h"

#include <QByteArray>

#include <algorithm>
#include <future>
#include <memory>
#include <span>
#include <vector>

namespace db {

class CardStore
{
public:
    std::vector<cards::Column> columns;
    std::vector<sqlite3_int64> rowIds; // by title rank
    std::vector<cards::Row> byRowId; // the ranks in row id order
    std::vector<cards::Row> byId; // the ranks in Id order, when Id is not the row id
    cards::Row rowCount = 0;
    int titleColumn = -1;
    int idColumn = -1; // when its values are whole numbers, found by lookup
    bool idIsRowId = false;
    QByteArray schema;
    std::shared_ptr<RowSource> rest; // reads the columns not held
    // The text columns folded for LIKE, begun as the cards are read and awaited by the first
    // LIKE, so that the open does not wait for it. Last: it is ended before what it reads.
    std::shared_future<void> folded;

    // Throws what folding threw (std::bad_alloc).
    void awaitFolded() const
    {
        if (folded.valid())
            folded.get();
    }

    // Where the held columns keep their texts; what a statement reads of them points there.
    std::vector<std::span<const char>> heldTexts() const
    {
        std::vector<std::span<const char>> texts;
        for (const cards::Column &c : columns) {
            if (c.held() && !c.bytes().empty())
                texts.push_back(c.bytes());
        }
        return texts;
    }

    // The ranks whose Id (or row id) is key, in rank order.
    std::vector<cards::Row> lookup(bool rowId, sqlite3_int64 key) const
    {
        const std::vector<cards::Row> &index = rowId || idIsRowId ? byRowId : byId;
        const auto value = [&](cards::Row r) {
            return rowId || idIsRowId ? rowIds[r] : columns[std::size_t(idColumn)].integer(r);
        };
        // Not std::ranges::equal_range: clang's fuzzing build cannot compile libstdc++ 12's.
        const auto first = std::partition_point(index.begin(), index.end(),
                                                [&](cards::Row r) { return value(r) < key; });
        const auto last = std::partition_point(first, index.end(),
                                               [&](cards::Row r) { return value(r) == key; });
        std::vector<cards::Row> found(first, last);
        std::sort(found.begin(), found.end());
        return found;
    }
};

} // namespace db
