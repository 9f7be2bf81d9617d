// The card schema the program relies on, in one place for every reader.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// What the program relies on in a catalogue: its table of cards, the columns the searches
// read and list the cards by, and which column is the row id. The snapshot, the cards held
// in memory and the index made for a Jet catalogue all take them from here: a column added to
// kListedBy is held, ordered and indexed everywhere.
namespace db::schema {

inline constexpr char kCards[] = "Ficha";
inline constexpr char kTitle[] = "TITULO";
inline constexpr char kId[] = "Id";

// The columns the searches read, in the order they list the cards by: title, then level,
// descriptors and Id for cards of the same title.
inline constexpr std::array<const char *, 4> kListedBy{kTitle, "NIVEL_EDUCATIVO", "DESCRIPTORES",
                                                       kId};

// Whether the searches read the column. Names compare without case, as SQL's do.
bool isSearched(const QString &column);

// Where the column stands among names, without case; -1 when it is not there.
int indexOf(const QStringList &names, const char *column);

// Where the columns the cards are listed by stand among names, in that order, the row id's
// column left out (row ids order the rows anyway) unless it is the title; none without a title.
std::vector<int> listedByColumns(const QStringList &names, int rowIdColumn);

// SQLite's rule: a table whose primary key is one column declared INTEGER reads that column's
// values as its row ids.
bool isRowIdColumn(int primaryKeyColumns, bool inPrimaryKey, const QString &declaredType);

} // namespace db::schema
