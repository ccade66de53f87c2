// A message-loop timer on Qt. It wakes the loop through a timerfd, a descriptor the kernel makes
// readable at a nanosecond due time, armed early by the wake-ups' observed lateness, and spins the
// short remainder: the upload's 2 ms timer restarts at the end of each tick, so every late
// wake-up would lengthen every tick (a QTimer wakes 0.1 ms late and more). Where no timerfd can
// be had, a precise QTimer does the work.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/Gui.h"
#include "platform/WakeUpLead.h"
#include "platform/linux/QtDispatchGate.h"

namespace zrflash::platform::linux_port {

class QtTimer final : public Timer {
public:
    // A tick that falls due while the gate is held is delivered once the gate lets go.
    explicit QtTimer(std::shared_ptr<QtDispatchGate> gate = nullptr);
    ~QtTimer() override;
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void SetInterval(int milliseconds) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void SetOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    using Clock = std::chrono::steady_clock;

    void Start();
    void Stop();
    // Arms the timerfd for the due time, less the lateness the wake-ups have shown.
    void Arm();
    void Readable();
    void Tick();

    std::shared_ptr<QtDispatchGate> gate_;
    bool tickHeld_ = false;
    bool enabled_ = false;
    int interval_ = 1000;
    std::function<void()> handler_;
    QObject context_;  // deferred ticks die with the timer
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;
    Clock::time_point due_{};
    Clock::time_point armedFor_{};
    WakeUpLead lead_;
};

}  // namespace zrflash::platform::linux_port
