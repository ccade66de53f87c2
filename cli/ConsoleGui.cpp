// The GUI port of the command-line program: in-memory controls and a real-time loop.
#include "cli/ConsoleGui.h"

#include <algorithm>
#include <stdexcept>

namespace zrflash::cli {
namespace {

// With nothing due the loop still looks at the system now and then; device notifications wake it
// earlier where the platform's wait can see them.
constexpr auto kLongestWait = std::chrono::milliseconds(50);

}  // namespace

ConsoleGui::ConsoleGui(ConsoleWait& wait, ConsoleObservers observers) : wait_(wait), observers_(std::move(observers)) {}

ConsoleGui::~ConsoleGui() = default;

std::unique_ptr<platform::Window> ConsoleGui::CreateMainWindow(const platform::WindowDefinition& definition) {
    auto window = std::make_unique<platform::headless::HeadlessWindow>(definition);
    for (const auto& control : definition.controls) {
        if (auto* log = dynamic_cast<platform::headless::HeadlessListBox*>(window->Find(control.name))) {
            log->SetOnAdd([this](std::u16string_view line) {
                if (observers_.logLine) observers_.logLine(line);
            });
        }
        if (auto* bar = dynamic_cast<platform::headless::HeadlessProgressBar*>(window->Find(control.name))) {
            bar->SetOnPosition([this](int position, int maximum) {
                if (observers_.progress) observers_.progress(position, maximum);
            });
        }
    }
    mainWindow_ = window.get();
    return window;
}

std::unique_ptr<platform::Timer> ConsoleGui::CreateTimer() { return std::make_unique<ConsoleTimer>(*this); }

void ConsoleGui::Post(std::function<void()> work) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
    }
    wait_.Wake();
}

void ConsoleGui::ShowMessageBox(std::u16string_view text, std::u16string_view, platform::MessageBoxIcon) {
    if (observers_.messageBox) observers_.messageBox(text);
}

void ConsoleGui::RunMessageLoop() {
    while (mainWindow_ != nullptr && !mainWindow_->Closed()) {
        if (!DispatchOne()) WaitUntil(ConsoleClock::time_point::max());
    }
}

bool ConsoleGui::RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = ConsoleClock::now() + limit;
    while (!condition()) {
        if (DispatchOne()) continue;
        if (ConsoleClock::now() >= deadline) return condition();
        WaitUntil(deadline);
    }
    return true;
}

// A wake-up comes late by the system's latency, and every tick of the upload pays it: its timer
// restarts at the end of each tick. The wait for a timer therefore ends early by the lateness the
// wake-ups have shown, and the short remainder is spun.
void ConsoleGui::WaitUntil(ConsoleClock::time_point limit) {
    const auto due = NextDue();
    const bool forTimer = due < ConsoleClock::now() + kLongestWait && due <= limit;
    if (!forTimer) {
        wait_.WaitUntil(std::min(due, limit));
        return;
    }
    const auto wakeAt = due - lead_.Lead();
    wait_.WaitUntil(wakeAt);
    const auto woke = ConsoleClock::now();
    if (woke < wakeAt) return;  // something else woke the loop: it goes first
    lead_.Observe(woke - wakeAt);
    if (due - woke > kLongestEarlyWake) return;
    while (ConsoleClock::now() < due) {}
}

bool ConsoleGui::DispatchOne() {
    std::function<void()> work;
    {
        std::lock_guard lock(postedMutex_);
        if (!posted_.empty()) {
            work = std::move(posted_.front());
            posted_.pop_front();
        }
    }
    if (work) {
        work();
        return true;
    }
    const auto now = ConsoleClock::now();
    ConsoleTimer* due = nullptr;
    for (ConsoleTimer* timer : timers_) {
        if (timer->Enabled() && timer->DueAt() <= now && (due == nullptr || timer->DueAt() < due->DueAt())) due = timer;
    }
    if (due == nullptr) return false;
    due->Fire();
    return true;
}

ConsoleClock::time_point ConsoleGui::NextDue() const {
    auto next = ConsoleClock::now() + kLongestWait;
    for (const ConsoleTimer* timer : timers_) {
        if (timer->Enabled()) next = std::min(next, timer->DueAt());
    }
    return next;
}

void ConsoleGui::Register(ConsoleTimer* timer) { timers_.push_back(timer); }
void ConsoleGui::Unregister(ConsoleTimer* timer) { std::erase(timers_, timer); }

ConsoleTimer::ConsoleTimer(ConsoleGui& gui) : gui_(gui) { gui_.Register(this); }
ConsoleTimer::~ConsoleTimer() { gui_.Unregister(this); }

void ConsoleTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    if (enabled_) dueAt_ = ConsoleClock::now() + std::chrono::milliseconds(interval_);
}

void ConsoleTimer::SetEnabled(bool enabled) {
    if (enabled && !enabled_) dueAt_ = ConsoleClock::now() + std::chrono::milliseconds(interval_);
    enabled_ = enabled;
}

void ConsoleTimer::Fire() {
    dueAt_ = ConsoleClock::now() + std::chrono::milliseconds(interval_);
    if (handler_) handler_();
}

}  // namespace zrflash::cli
