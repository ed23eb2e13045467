#include "jobs/completion_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A loop may fold all the wakes that came before its turn into one call of
// runPending. A handler that throws ends that call early; the completions
// queued behind it must not wait for a wake that nobody sends.
TEST(CompletionBridge, AHandlerThatThrowsLeavesNoLaterCompletionWaitingForAnotherWake)
{
    std::atomic<int> wakes{0};
    const auto bridge = std::make_shared<jobs::CompletionBridge>([&] { ++wakes; });
    std::vector<int> ran;
    bool released = false;
    std::thread worker([&] {
        released = bridge->handOver([&] {
            ran.push_back(1);
            throw std::runtime_error("Cannot open file /maps/a.unr.uz");
        });
    });
    // The worker wakes the loop once its handler is queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wakes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    bridge->post([&] { ran.push_back(2); });
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(bridge->pending(), 2u);

    // The loop: one call for every wake that came before it.
    int thrown = 0;
    for (int calls = 0; wakes.exchange(0) > 0 && calls < 10; ++calls) {
        try {
            bridge->runPending();
        } catch (const std::runtime_error&) {
            ++thrown;
        }
    }
    worker.join();
    EXPECT_EQ(thrown, 1);
    EXPECT_TRUE(released) << "the worker of the handler that threw went on";
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(bridge->pending(), 0u);
}

} // namespace
