#pragma once

// What reading any file may cost, whatever the file holds: a Ficha that is a view, or has
// computed columns, is SQL written by whoever made the file, and it must end, and end small.
// Internal to src/db.

#include <QtGlobal>

#include <cstddef>

struct sqlite3;

namespace db::limits {

struct Limits
{
    // Processor time (of the reading thread) one read of the file may take: opening the
    // catalogue, or reading one card's columns. A million-card catalogue reads in about one
    // second.
    int readSeconds = 10;
    // SQLite's heap, every connection together: the Jet snapshot lives there (a million
    // cards take a few hundred MB), a SQLite catalogue's cards do not.
    qint64 engineBytes = qint64(1) << 30;
    // The searched columns held in memory: their values, each cell's bookkeeping and the
    // rows' ids. A million cards hold about 150 MB.
    std::size_t heldBytes = std::size_t(512) << 20;
    std::size_t heldRows = 4'000'000;
};

// The limits in force: the program's own, unless a test has lowered them.
const Limits &current();
// Tests lower the limits to see them hold without spending seconds and gigabytes; Limits{}
// puts the program's own back.
void setForTesting(const Limits &limits);

// Puts SQLite's heap under the ceiling above: before SQLite's first use, once per process
// (process::configure).
void installEngineAllocator();

// Sets the limits above and SQLite's own limits on what a statement may do on a handle that
// reads a file, and the watch on its time. deadline: the thread's processor time (from
// threadTime) past which a statement is interrupted, SQLITE_INTERRUPT; it must outlive the
// handle.
void limitReader(sqlite3 *handle, const qint64 *deadline);

// This thread's processor time, in nanoseconds.
qint64 threadTime();
inline qint64 deadlineFromNow()
{
    return threadTime() + qint64(current().readSeconds) * 1'000'000'000;
}

// Whether an allocation failed since the last call because SQLite's heap would have grown past
// the ceiling (rather than because the system ran out of memory); clears it.
bool engineCeilingReached();

} // namespace db::limits
