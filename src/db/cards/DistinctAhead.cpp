// The distinct values and their keys found on a second thread while the rows are read. Two
// threads: the reader hands over batches of copies; the worker ends when the reader finishes.
#include "db/cards/DistinctAhead.h"

#include "db/text/TextRules.h"

#include <new>
#include <system_error>
#include <utility>

namespace db::cards {

namespace {

// Rows a batch holds: few enough that the thread starts early, enough that handing them
// over costs nothing beside reading them.
constexpr std::size_t kBatchRows = 1024;
constexpr std::size_t kMostWaiting = 32;

} // namespace

DistinctAhead::DistinctAhead(std::vector<int> columns)
    : m_columns(std::move(columns)), m_finders(m_columns.size())
{
    if (m_columns.empty())
        return;
    try {
        m_thread = std::thread([this] { work(); });
    } catch (const std::system_error &) {
        // found here as the rows come, then
    }
}

DistinctAhead::~DistinctAhead()
{
    if (m_thread.joinable())
        stop(m_givenUp); // the reading stopped short: nothing more is wanted
}

void DistinctAhead::stop(bool &flag)
{
    {
        const std::lock_guard lock(m_mutex);
        flag = true;
    }
    m_handed.notify_one();
    m_thread.join();
}

void DistinctAhead::rowRead(const std::vector<Column> &columns)
{
    for (const int i : m_columns) {
        const Column &c = columns[std::size_t(i)];
        const Row r = c.valueCount() - 1;
        m_batch.bytes.append(c.data(r), std::size_t(c.size(r)));
        m_batch.ends.push_back(m_batch.bytes.size());
        m_batch.types.push_back(std::uint8_t(c.type(r)));
    }
    if (m_batch.types.size() >= kBatchRows * m_columns.size())
        hand();
}

void DistinctAhead::hand()
{
    if (m_batch.types.empty())
        return;
    if (!m_thread.joinable()) {
        find(m_batch);
    } else {
        {
            std::unique_lock lock(m_mutex);
            // A thread that falls behind (a busy machine) holds back the reading, where the
            // copies waiting for it would grow towards a copy of every row.
            m_taken.wait(lock, [this] { return m_failed || m_queue.size() < kMostWaiting; });
            if (m_failed)
                std::rethrow_exception(m_failed);
            m_queue.push_back(std::move(m_batch));
        }
        m_handed.notify_one();
    }
    m_batch = Batch();
}

void DistinctAhead::find(const Batch &batch)
{
    std::size_t begin = 0;
    for (std::size_t v = 0; v < batch.types.size(); ++v) {
        m_finders[v % m_finders.size()].add(batch.types[v], batch.bytes.data() + begin,
                                            batch.ends[v] - begin);
        begin = batch.ends[v];
    }
}

void DistinctAhead::work()
{
    // Keys made at a time while no batch waits: a batch handed meanwhile waits for no more.
    constexpr std::size_t kKeysAtATime = 64;
    // While the first rows are read: the keys made here and at the end need it.
    try {
        prepareSpanishCollation();
    } catch (const std::bad_alloc &) {
        // the first key tries again
    }
    std::unique_lock lock(m_mutex);
    while (!m_givenUp) {
        try {
            if (!m_queue.empty()) {
                const Batch batch = std::move(m_queue.front());
                m_queue.pop_front();
                // A reading held back goes on once half the batches are taken: woken at each
                // one it would wait for the scheduler a thousand times a million rows.
                const bool resume = m_queue.size() == kMostWaiting / 2;
                lock.unlock();
                if (resume)
                    m_taken.notify_one();
                find(batch);
                lock.lock();
                continue;
            }
            if (m_ended)
                return; // the keys left are made on both cores
            // Idle: the keys.
            bool more = false;
            lock.unlock();
            for (DistinctFinder &finder : m_finders)
                more = finder.makeKeys(kKeysAtATime) || more;
            lock.lock();
            if (!more)
                m_handed.wait(lock, [this] { return m_ended || m_givenUp || !m_queue.empty(); });
        } catch (...) {
            if (!lock.owns_lock())
                lock.lock();
            m_failed = std::current_exception();
            m_taken.notify_one();
            return;
        }
    }
}

std::vector<DistinctValues> DistinctAhead::finish(const std::vector<Column> &columns)
{
    hand();
    if (m_thread.joinable()) {
        stop(m_ended);
        if (m_failed)
            std::rethrow_exception(m_failed);
    }
    std::vector<DistinctValues> found;
    for (std::size_t k = 0; k < m_columns.size(); ++k)
        found.push_back(m_finders[k].take(columns[std::size_t(m_columns[k])]));
    return found;
}

} // namespace db::cards
