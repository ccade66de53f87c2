// A message-loop timer on Qt, woken through a timerfd at its due time.
#include "platform/linux/QtTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace zrflash::platform::linux_port {
namespace {

// Never more than this is spun.
constexpr std::chrono::microseconds kLongestEarlyWake{500};

timespec TimespecOf(std::chrono::steady_clock::time_point at) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

}  // namespace

QtTimer::QtTimer(std::shared_ptr<QtDispatchGate> gate) : gate_(std::move(gate)), lead_(kLongestEarlyWake) {
    // steady_clock is CLOCK_MONOTONIC on Linux: the due times are the kernel's own.
    descriptor_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        notifier_->setEnabled(false);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] { Readable(); });
    } else {
        fallback_.setTimerType(Qt::PreciseTimer);
        fallback_.setInterval(interval_);
        QObject::connect(&fallback_, &QTimer::timeout, &context_, [this] { Tick(); });
    }
}

QtTimer::~QtTimer() {
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
}

// A running timer starts its period afresh.
void QtTimer::SetInterval(int milliseconds) {
    interval_ = std::max(milliseconds, 1);
    fallback_.setInterval(interval_);
    tickHeld_ = false;
    if (enabled_) Start();
}

void QtTimer::SetEnabled(bool enabled) {
    if (enabled && !enabled_) {
        enabled_ = true;
        Start();
    } else if (!enabled && enabled_) {
        enabled_ = false;
        // A stopped timer owes no tick.
        tickHeld_ = false;
        Stop();
    }
}

void QtTimer::Start() {
    if (descriptor_ < 0) {
        fallback_.start();
        return;
    }
    due_ = Clock::now() + std::chrono::milliseconds(interval_);
    Arm();
    notifier_->setEnabled(true);
}

void QtTimer::Stop() {
    if (descriptor_ < 0) {
        fallback_.stop();
        return;
    }
    notifier_->setEnabled(false);
    const itimerspec disarmed{};
    ::timerfd_settime(descriptor_, 0, &disarmed, nullptr);
    std::uint64_t expirations = 0;
    (void)!::read(descriptor_, &expirations, sizeof expirations);
}

void QtTimer::Arm() {
    armedFor_ = std::max(due_ - std::chrono::duration_cast<Clock::duration>(lead_.Lead()), Clock::now());
    itimerspec setting{};
    setting.it_value = TimespecOf(armedFor_);
    // A zero it_value would disarm it: a due time already past is the next nanosecond.
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
    if (::timerfd_settime(descriptor_, TFD_TIMER_ABSTIME, &setting, nullptr) != 0) {
        // Cannot be armed: the tick comes from the next look at the loop rather than never.
        armedFor_ = Clock::now();
    }
}

void QtTimer::Readable() {
    std::uint64_t expirations = 0;
    if (::read(descriptor_, &expirations, sizeof expirations) != sizeof expirations || !enabled_) return;
    const auto woke = Clock::now();
    lead_.Observe(woke - armedFor_);
    if (due_ - woke > kLongestEarlyWake) {
        Arm();  // woke early for another reason: wait again
        return;
    }
    while (Clock::now() < due_) {}
    // Ticks that fell due while the loop was busy collapse into this one.
    const auto period = std::chrono::milliseconds(interval_);
    const auto now = Clock::now();
    due_ += period * ((now - due_) / period + 1);
    Arm();
    Tick();
}

void QtTimer::Tick() {
    if (gate_ != nullptr && gate_->Holding()) {
        // However many periods pass while held, one tick is owed.
        if (tickHeld_) return;
        tickHeld_ = true;
        gate_->Defer(&context_, [this] {
            if (!tickHeld_) return;
            tickHeld_ = false;
            if (enabled_ && handler_) handler_();
        });
        return;
    }
    tickHeld_ = false;
    if (handler_) handler_();
}

}  // namespace zrflash::platform::linux_port
