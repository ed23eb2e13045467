/*
 * Moves handlers from worker threads to the thread that calls runPending. One mutex guards the
 * queue, the closed flag and each item's done flag, and one condition variable serves both the
 * workers that wait for their item and a window thread that waits for work. Handlers and the wake
 * call run outside the lock, so they may use the bridge themselves.
 */
#include "jobs/completion_bridge.h"

namespace jobs {

CompletionBridge::CompletionBridge(std::function<void()> wake) : m_wake(std::move(wake)) {}

void CompletionBridge::enqueue(const std::shared_ptr<Item>& item)
{
    {
        const std::lock_guard guard(m_lock);
        if (m_closed) {
            // An item that arrives after close counts as done without having run; handOver still
            // returns false because it also looks at m_closed.
            item->done = true;
            return;
        }
        m_queue.push_back(item);
    }
    // Waiters of both kinds share this condition variable, so waking just one could pick a worker
    // whose item is not done and leave runPendingFor asleep.
    m_changed.notify_all();
    if (m_wake)
        m_wake();
}

bool CompletionBridge::handOver(std::function<void()> handler)
{
    auto item = std::make_shared<Item>();
    item->handler = std::move(handler);
    enqueue(item);
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [&] { return item->done || m_closed; });
    // A close while the handler is still running also releases the worker with false, so false
    // does not prove that the handler never began.
    return item->done && !m_closed;
}

void CompletionBridge::post(std::function<void()> handler)
{
    auto item = std::make_shared<Item>();
    item->handler = std::move(handler);
    enqueue(item);
}

void CompletionBridge::runPending()
{
    // The queue is read afresh each round, so a handler posted by another handler runs within the
    // same call, and a close from inside one ends the loop.
    for (;;) {
        std::shared_ptr<Item> item;
        {
            const std::lock_guard guard(m_lock);
            if (m_closed || m_queue.empty())
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Marks the item done however the handler ends, so its worker goes on.
        struct Release {
            CompletionBridge& bridge;
            Item& item;
            ~Release()
            {
                {
                    const std::lock_guard guard(bridge.m_lock);
                    // Set under the lock, so a worker between testing the flag and falling asleep
                    // cannot miss the notification.
                    item.done = true;
                }
                bridge.m_changed.notify_all();
            }
        } release{*this, *item};
        try {
            item->handler();
        } catch (...) {
            bool more = false;
            {
                const std::lock_guard guard(m_lock);
                more = !m_queue.empty();
            }
            // The wake-ups for the remaining items may already have been spent on this call, so a
            // new one is needed before the exception leaves.
            if (more && m_wake)
                m_wake(); // the rest is run by the next call
            throw;
        }
    }
}

bool CompletionBridge::runPendingFor(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock guard(m_lock);
        if (!m_changed.wait_for(guard, timeout, [&] { return m_closed || !m_queue.empty(); }) || m_closed)
            return false;
    }
    runPending();
    return true;
}

void CompletionBridge::close()
{
    {
        const std::lock_guard guard(m_lock);
        m_closed = true;
        m_queue.clear();
    }
    m_changed.notify_all();
}

bool CompletionBridge::closed() const
{
    const std::lock_guard guard(m_lock);
    return m_closed;
}

std::size_t CompletionBridge::pending() const
{
    const std::lock_guard guard(m_lock);
    return m_queue.size();
}

} // namespace jobs
