// The GUI port of the command-line program: the window's controls in memory, the program's timers
// and posted work on a loop that runs in real time, message boxes answered at once. Whatever the
// window would show (log lines, the progress bar, boxes) goes to observers, which print it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/ConsoleWait.h"
#include "platform/Gui.h"
#include "platform/WakeUpLead.h"
#include "platform/headless/HeadlessWindow.h"

namespace zrflash::cli {

class ConsoleTimer;

struct ConsoleObservers {
    std::function<void(std::u16string_view line)> logLine;
    std::function<void(int position, int maximum)> progress;
    std::function<void(std::u16string_view text)> messageBox;
};

class ConsoleGui final : public platform::Gui {
public:
    ConsoleGui(ConsoleWait& wait, ConsoleObservers observers);
    ~ConsoleGui() override;
    ConsoleGui(const ConsoleGui&) = delete;
    ConsoleGui& operator=(const ConsoleGui&) = delete;

    std::unique_ptr<platform::Window> CreateMainWindow(const platform::WindowDefinition& definition) override;
    std::unique_ptr<platform::Timer> CreateTimer() override;
    // Callable from any thread.
    void Post(std::function<void()> work) override;
    // Nobody is there to press OK: the box is reported and counts as answered at once.
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption, platform::MessageBoxIcon icon) override;
    void RunMessageLoop() override;
    // Nothing waits for the loop but the program itself.
    void KeepResponsive() override {}

    // Runs the loop until the condition holds (checked after every dispatch) or the limit passes;
    // returns whether it holds.
    bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // The window the form made, to act on its controls as a user would.
    platform::headless::HeadlessWindow* MainWindow() const { return mainWindow_; }

    // Called by timers.
    void Register(ConsoleTimer* timer);
    void Unregister(ConsoleTimer* timer);

private:
    // Runs one piece of posted work or one due timer; false when nothing was due.
    bool DispatchOne();
    ConsoleClock::time_point NextDue() const;
    // Waits for the next event, a timer's due time or the limit, whichever comes first.
    void WaitUntil(ConsoleClock::time_point limit);

    ConsoleWait& wait_;
    ConsoleObservers observers_;
    std::vector<ConsoleTimer*> timers_;
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    platform::headless::HeadlessWindow* mainWindow_ = nullptr;
    // Never more than this is spun before a timer's due time.
    static constexpr std::chrono::microseconds kLongestEarlyWake{500};
    platform::WakeUpLead lead_{kLongestEarlyWake};
};

class ConsoleTimer final : public platform::Timer {
public:
    explicit ConsoleTimer(ConsoleGui& gui);
    ~ConsoleTimer() override;
    ConsoleTimer(const ConsoleTimer&) = delete;
    ConsoleTimer& operator=(const ConsoleTimer&) = delete;

    void SetInterval(int milliseconds) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

    ConsoleClock::time_point DueAt() const { return dueAt_; }
    // One tick now; the next period counts from now, so ticks missed while the loop was busy
    // collapse into this one.
    void Fire();

private:
    ConsoleGui& gui_;
    int interval_ = 1000;
    bool enabled_ = false;
    ConsoleClock::time_point dueAt_{};
    std::function<void()> handler_;
};

}  // namespace zrflash::cli
