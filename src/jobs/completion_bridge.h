#pragma once

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace jobs {

// Hands work from worker threads to the window thread. A worker's handOver
// blocks until the window thread has run the handler, so a completion is
// handled while its worker still waits, one at a time and in arrival order.
//
// The bridge is shared by the window side and every worker, so it outlives
// whichever goes first. Once closed (the window is gone) it drops what is
// queued and whatever comes later, and releases the waiting workers; it never
// waits for a worker itself.
class CompletionBridge final {
public:
    // wake is called from a worker thread after it queued a handler: it must
    // make the window thread call runPending() soon. It may be empty when the
    // window thread polls with runPendingFor().
    explicit CompletionBridge(std::function<void()> wake = {});
    CompletionBridge(const CompletionBridge&) = delete;
    CompletionBridge& operator=(const CompletionBridge&) = delete;

    // Worker thread: queues handler and waits until the window thread has run
    // it (true) or the bridge was closed first (false).
    bool handOver(std::function<void()> handler);

    // Any thread: queues handler without waiting for it.
    void post(std::function<void()> handler);

    // Window thread: runs the queued handlers, one after another. When one
    // throws, its worker is released all the same and the exception goes on
    // to the caller; what is still queued waits for the next call.
    void runPending();

    // Window thread, without an event loop: waits up to timeout for at least
    // one handler, then runs what is queued. True when something ran.
    bool runPendingFor(std::chrono::milliseconds timeout);

    // Window thread: drops every queued and future handler and releases the
    // workers that wait.
    void close();
    bool closed() const;

    // Hand-overs queued and not yet run.
    std::size_t pending() const;

private:
    struct Item {
        std::function<void()> handler;
        bool done = false;
    };
    void enqueue(const std::shared_ptr<Item>& item);

    std::function<void()> m_wake;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Item>> m_queue;
    bool m_closed = false;
};

} // namespace jobs
