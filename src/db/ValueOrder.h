#pragma once

#include "db/StoredColumn.h"

#include <vector>

// The order of a column's values as SQLite's would be with every text in the Spanish
// collation: what lists the cards by title without a sort at each search.
namespace db::cards {

struct Ranking
{
    std::vector<Row> valueOf; // each row's distinct value
    std::vector<Row> distinct; // each distinct value's first row
    std::vector<Row> rankOf; // each distinct value's place in the column's order
};

// The column's distinct values and their order, equal values sharing a place.
Ranking rankValues(const Column &c, Row n);

// Sorts rows by their rank; stable: rows of equal rank keep the order they had.
void sortByRank(std::vector<Row> &order, const std::vector<Row> &rank);

// Keeps each of the column's distinct values once, in their order.
void keepValuesOnce(Column &c, Ranking ranking);

} // namespace db::cards
