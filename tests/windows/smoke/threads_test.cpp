// GoogleTest built for Windows, and the posix thread model it relies on: std::thread, std::mutex and
// std::condition_variable from mingw-w64's libstdc++.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Runs mutual exclusion and signalling between real threads. In the first test four workers each
// add 20000 to one counter under a mutex, so 80000 is expected after the joins and a lost update
// shows as less. The second passes a value through a condition variable.
TEST(WindowsThreads, MutexGuardsCounterAcrossThreads) {
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::mutex mutex;
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(counter, long{threads} * rounds);
}

TEST(WindowsThreads, ConditionVariableHandsValueOver) {
    std::mutex mutex;
    std::condition_variable ready;
    int value = 0;
    std::thread producer([&] {
        std::lock_guard lock(mutex);
        value = 42;
        ready.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        // The predicate is also tested before waiting, so a notification sent before this thread
        // took the lock is not missed.
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(10), [&] { return value != 0; }));
    }
    producer.join();
    EXPECT_EQ(value, 42);
}
