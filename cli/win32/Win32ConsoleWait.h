// The command-line program's wait on Windows: the thread's message queue (the HID system's
// device-change window lives there) and a high-resolution waitable timer for the next due time.
#pragma once

#include <windows.h>

#include "cli/ConsoleWait.h"

namespace zrflash::cli::win32 {

class Win32ConsoleWait final : public ConsoleWait {
public:
    // Made on the thread whose loop waits.
    Win32ConsoleWait();
    ~Win32ConsoleWait() override;
    Win32ConsoleWait(const Win32ConsoleWait&) = delete;
    Win32ConsoleWait& operator=(const Win32ConsoleWait&) = delete;

    void WaitUntil(ConsoleClock::time_point deadline) override;
    void Wake() override;

private:
    HANDLE timer_ = nullptr;
    HANDLE wake_ = nullptr;
};

}  // namespace zrflash::cli::win32
