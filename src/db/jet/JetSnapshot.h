// A Jet (Access) catalogue read into an in-memory snapshot.
#pragma once

#include <QString>

#include <memory>
#include <span>
#include <vector>

struct sqlite3;

namespace db::jet {

// Table Ficha of a Jet (Access) file, read with libmdb into the card store and served as
// main.Ficha of an in-memory snapshot, as a SQLite catalogue's is. *heldTexts: where the store
// keeps texts (CardStore::heldTexts). The file is one Catalogue has checked; this reads its
// format. Throws orlaneva::Error.
std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath,
                                      std::vector<std::span<const char>> *heldTexts);
// Every user table of a file, each whole in a store of its own under its own name.
std::shared_ptr<sqlite3> readSnapshot(const QString &nativePath);

} // namespace db::jet
