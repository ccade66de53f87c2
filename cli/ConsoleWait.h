// How the command-line program's loop waits between its events: for the next timer, for work
// another thread posts, and for what the system delivers to the thread (device notifications).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zrflash::cli {

using ConsoleClock = std::chrono::steady_clock;

class ConsoleWait {
public:
    virtual ~ConsoleWait() = default;
    // Returns at the deadline at the latest; earlier once Wake has been called (from any thread)
    // or once the system's events for this thread have been dispatched.
    virtual void WaitUntil(ConsoleClock::time_point deadline) = 0;
    virtual void Wake() = 0;
};

// Waits for the deadline or a wake-up only: for buses whose events arrive as posted work.
class PlainConsoleWait final : public ConsoleWait {
public:
    void WaitUntil(ConsoleClock::time_point deadline) override {
        std::unique_lock lock(mutex_);
        woken_.wait_until(lock, deadline, [this] { return wake_; });
        wake_ = false;
    }
    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            wake_ = true;
        }
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

}  // namespace zrflash::cli
