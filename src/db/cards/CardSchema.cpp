// What the program relies on in a catalogue: its table, the searched columns, the row id.
#include "db/cards/CardSchema.h"

#include <algorithm>

namespace db::schema {

bool isSearched(const QString &column)
{
    // True when the name matches any of kListedBy ignoring case, so "titulo" counts as "TITULO".
    return std::any_of(kListedBy.begin(), kListedBy.end(), [&](const char *searched) {
        return column.compare(QLatin1String(searched), Qt::CaseInsensitive) == 0;
    });
}

int indexOf(const QStringList &names, const char *column)
{
    // Scans in order, so the first of two names differing only in case wins.
    for (int i = 0; i < int(names.size()); ++i) {
        if (names[i].compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::vector<int> listedByColumns(const QStringList &names, int rowIdColumn)
{
    const int title = indexOf(names, kTitle);
    std::vector<int> columns;
    // Without a title no column is listed by, even if the others exist.
    if (title < 0)
        return columns;
    for (const char *name : kListedBy) {
        const int c = indexOf(names, name);
        // Columns missing from names are skipped; the row id's column is dropped unless it is the
        // title itself.
        if (c >= 0 && (c == title || c != rowIdColumn))
            columns.push_back(c);
    }
    return columns;
}

bool isRowIdColumn(int primaryKeyColumns, bool inPrimaryKey, const QString &declaredType)
{
    // The declared type must be INTEGER exactly, in any case: "INT" or "BIGINT" gives false.
    return primaryKeyColumns == 1 && inPrimaryKey
        && declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

} // namespace db::schema
