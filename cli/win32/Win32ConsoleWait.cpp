// The command-line program's wait on Windows.
#include "cli/win32/Win32ConsoleWait.h"

#include <stdexcept>

namespace zrflash::cli::win32 {
namespace {

// Missing from older headers; Windows 10 1803 and later know it, Wine and older Windows refuse it.
constexpr DWORD kHighResolutionTimerFlag = 0x00000002;

}  // namespace

// Tries a high-resolution waitable timer first and falls back to a plain one where the flag is
// refused. The wake event is auto-reset, so it clears itself once a wait has taken it.
Win32ConsoleWait::Win32ConsoleWait() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimerFlag, TIMER_ALL_ACCESS);
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Closes whatever was made before throwing, because a destructor does not run for a
    // constructor that throws.
    if (timer_ == nullptr || wake_ == nullptr) {
        if (timer_ != nullptr) CloseHandle(timer_);
        if (wake_ != nullptr) CloseHandle(wake_);
        throw std::runtime_error("the program cannot make its timer: it cannot wait for its events");
    }
}

Win32ConsoleWait::~Win32ConsoleWait() {
    CloseHandle(timer_);
    CloseHandle(wake_);
}

void Win32ConsoleWait::Wake() { SetEvent(wake_); }

void Win32ConsoleWait::WaitUntil(ConsoleClock::time_point deadline) {
    const auto left = deadline - ConsoleClock::now();
    if (left > ConsoleClock::duration::zero()) {
        // Relative due time in 100 ns units, negative.
        LARGE_INTEGER due{};
        // The negative value makes the due time relative, counted in 100 ns units. For example,
        // 2.5 ms left is 2,500,000 ns, or 25,000 units, giving -25000. Less than 100 ns left still
        // waits one unit rather than zero.
        due.QuadPart = -std::max<LONGLONG>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);
        const HANDLE handles[] = {timer_, wake_};
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            // Returns when the timer fires, when Wake signals wake_, or when input arrives in the
            // thread's message queue.
            MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } else {
            // Without the timer, it waits on wake_ with a 1 ms timeout, so the loop soon comes
            // back to check its deadline.
            MsgWaitForMultipleObjectsEx(1, &wake_, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        // Stops a timer that did not fire because wake_ or a message ended the wait first.
        CancelWaitableTimer(timer_);
    }
    MSG message;
    // Runs even when the deadline had already passed, so pending messages are dispatched on every
    // call, however short the wait.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace zrflash::cli::win32
