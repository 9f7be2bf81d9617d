// Work split over both cores of the machine.
#pragma once

#include <cstddef>
#include <future>
#include <system_error>
#include <thread>

namespace db {

// Does work(first, last, part) over 0 to count: with many, the second core takes the second
// half as part 1 while this thread does the first as part 0. Returns where the second half
// starts (count when there was none).
template<class Work>
std::size_t onBothCores(std::size_t count, const Work &work)
{
    constexpr std::size_t kWorthASecondCore = 4096; // below, starting a thread costs more
    std::size_t half = count;
    if (count >= kWorthASecondCore && std::thread::hardware_concurrency() > 1)
        half = count / 2;
    std::future<void> other;
    if (half < count) {
        try {
            other = std::async(std::launch::async, [&] { work(half, count, 1); });
        } catch (const std::system_error &) {
            half = count; // no thread to be had: all of it here
        }
    }
    try {
        work(0, half, 0);
    } catch (...) {
        if (other.valid())
            other.wait(); // the other half uses what the caller holds
        throw;
    }
    if (other.valid())
        other.get();
    return half;
}

} // namespace db
