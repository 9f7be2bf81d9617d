// Finding the distinct values of the listed-by columns on a second thread while rows come.
#pragma once

#include "db/cards/StoredColumn.h"
#include "db/cards/ValueOrder.h"
#include "db/util/Growable.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace db::cards {

// Finds the distinct values of some columns, and makes the keys of their texts, on another
// thread while the rows are still being read: the reading leaves the second core idle, and
// finding the values and keying the texts are most of what ordering the cards costs. The
// values go over in batches of copies, as the columns move while they grow. Without a thread
// to be had, they are found here as the rows come.
class DistinctAhead
{
public:
    // columns: the columns' places in the columns rowRead is given.
    explicit DistinctAhead(std::vector<int> columns);
    ~DistinctAhead();
    DistinctAhead(const DistinctAhead &) = delete;
    DistinctAhead &operator=(const DistinctAhead &) = delete;

    // Hands over each followed column's newest row; throws std::bad_alloc.
    void rowRead(const std::vector<Column> &columns);
    // Once every row has been handed over: each followed column's distinct values with their
    // keys, in the order given; rethrows what stopped the finding.
    std::vector<DistinctValues> finish(const std::vector<Column> &columns);

private:
    // Row by row, each followed column's value: value v's bytes end at ends[v].
    struct Batch
    {
        Growable<char> bytes;
        std::vector<std::size_t> ends;
        std::vector<std::uint8_t> types;
    };
    void hand();
    // Sets flag (m_ended or m_givenUp) for the thread and waits for it to end.
    void stop(bool &flag);
    void find(const Batch &batch);
    void work();

    std::vector<int> m_columns;
    std::vector<DistinctFinder> m_finders;
    Batch m_batch;

    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::condition_variable m_taken;
    std::deque<Batch> m_queue;
    bool m_ended = false; // every row handed over
    bool m_givenUp = false; // the reading stopped short
    std::exception_ptr m_failed;
    std::thread m_thread;
};

} // namespace db::cards
