#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace uz::detail {

// Runs work(i) (or work(i, worker), worker below threads, for scratch space
// of each thread's own) for every i below count on up to threads threads,
// this one among them. The first exception thrown ends the rest and goes on
// to the caller; a thread that cannot be made leaves its share to the others.
template <class Work>
void parallelFor(std::size_t count, unsigned threads, const Work& work)
{
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&](unsigned worker) {
        for (std::size_t i; (i = next++) < count;) {
            try {
                if constexpr (std::is_invocable_v<const Work&, std::size_t, unsigned>)
                    work(i, worker);
                else
                    work(i);
            } catch (...) {
                const std::lock_guard guard(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    try {
        for (std::size_t k = 1; k < wanted; ++k)
            helpers.emplace_back(run, static_cast<unsigned>(k));
    } catch (const std::system_error&) {
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace uz::detail
