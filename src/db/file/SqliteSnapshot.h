// A SQLite catalogue read into an in-memory snapshot.
#pragma once

#include "db/util/Sqlite.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <memory>
#include <span>
#include <vector>

struct sqlite3;

namespace db::sqlite {

// SQLite opens the file itself, through the read-only VFS, so that it sees the committed
// state as any reader would; table Ficha is then copied into an in-memory snapshot with every
// column in the Spanish collation. *read is what the file was when SQLite opened it;
// *heldTexts, the bytes where the snapshot keeps texts of Ficha, unchanged while it lives. The
// file is one Catalogue has checked. Throws orlaneva::Error naming the file.
std::shared_ptr<sqlite3> readSnapshot(const QString &path, const QByteArray &encoded,
                                      struct stat *read,
                                      std::vector<std::span<const char>> *heldTexts);

// An empty in-memory snapshot, with the text rules, whose sorts keep their scratch in memory:
// where the cards of either format are declared.
Handle newSnapshot(const QString &path);

// Runs a statement that returns no rows; a failure throws the error that names the file.
void run(sqlite3 *handle, const char *sql, const QString &path);

} // namespace db::sqlite
