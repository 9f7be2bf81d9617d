// The limits on what reading any file may cost, the watch on a reader's processor time and the
// allocator that keeps SQLite's heap under its ceiling (installed by process::configure).
#include "db/EngineLimits.h"

#include <sqlite3.h>

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

namespace db::limits {

namespace {

// SQLite's allocator, counting what it holds: its own hard heap limit would need its memory
// statistics, which take a lock on every allocation.
Limits inForce;
std::atomic<qint64> held{0};
std::atomic<qint64> ceiling{Limits().engineBytes};
std::atomic<bool> refused{false};

bool fits(qint64 more)
{
    if (held.load(std::memory_order_relaxed) + more <= ceiling.load(std::memory_order_relaxed))
        return true;
    refused.store(true, std::memory_order_relaxed);
    return false;
}

void *engineMalloc(int size)
{
    if (!fits(size))
        return nullptr;
    void *p = std::malloc(std::size_t(size));
    if (p)
        held.fetch_add(qint64(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void engineFree(void *p)
{
    if (!p)
        return;
    held.fetch_sub(qint64(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void *engineRealloc(void *p, int size)
{
    const qint64 before = p ? qint64(malloc_usable_size(p)) : 0;
    if (size > before && !fits(size - before))
        return nullptr;
    void *grown = std::realloc(p, std::size_t(size));
    if (grown)
        held.fetch_add(qint64(malloc_usable_size(grown)) - before, std::memory_order_relaxed);
    return grown;
}

int onProgress(void *deadline)
{
    return threadTime() > *static_cast<const qint64 *>(deadline) ? 1 : 0;
}

} // namespace

void installEngineAllocator()
{
    // Counting its memory as SQLite does would take a lock on every allocation, and reading a
    // catalogue makes millions of them.
    static const sqlite3_mem_methods methods = [] {
        sqlite3_mem_methods m{};
        m.xMalloc = engineMalloc;
        m.xFree = engineFree;
        m.xRealloc = engineRealloc;
        m.xSize = [](void *p) { return p ? int(malloc_usable_size(p)) : 0; };
        m.xRoundup = [](int size) { return (size + 7) & ~7; };
        m.xInit = [](void *) { return SQLITE_OK; };
        m.xShutdown = [](void *) {};
        return m;
    }();
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

qint64 threadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void limitReader(sqlite3 *handle, const qint64 *deadline)
{
    // SQL written by whoever made the file (views, computed columns, the schema itself) may
    // do no more than a catalogue's needs: values up to 64 MB (a long memo, a picture kept in
    // the table), schema statements up to 1 MB, short expressions, few compound parts, no
    // attached files, no trigger that could run.
    static const struct
    {
        int id;
        int value;
    } statementLimits[] = {
        {SQLITE_LIMIT_LENGTH, 64 << 20},    {SQLITE_LIMIT_SQL_LENGTH, 1 << 20},
        {SQLITE_LIMIT_EXPR_DEPTH, 100},     {SQLITE_LIMIT_COMPOUND_SELECT, 50},
        {SQLITE_LIMIT_VDBE_OP, 1'000'000},  {SQLITE_LIMIT_FUNCTION_ARG, 32},
        {SQLITE_LIMIT_ATTACHED, 0},         {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10'000},
        {SQLITE_LIMIT_VARIABLE_NUMBER, 16}, {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
        {SQLITE_LIMIT_WORKER_THREADS, 0},
    };
    for (const auto &l : statementLimits)
        sqlite3_limit(handle, l.id, l.value);
    // Every few thousand steps of the engine: often enough to stop within a fraction of a
    // second, rarely enough that the clock costs nothing to a catalogue read whole.
    sqlite3_progress_handler(handle, 10'000, onProgress,
                             const_cast<void *>(static_cast<const void *>(deadline)));
}

bool engineCeilingReached()
{
    return refused.exchange(false, std::memory_order_relaxed);
}

const Limits &current()
{
    return inForce;
}

void setForTesting(const Limits &limits)
{
    inForce = limits;
    ceiling.store(limits.engineBytes, std::memory_order_relaxed);
}

} // namespace db::limits
