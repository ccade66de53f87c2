// The command-line program's wait on Linux: ppoll over the descriptors the HID system watches
// (the hot-plug monitor) and an eventfd that other threads' posts write to.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "cli/ConsoleWait.h"
#include "platform/linux/DescriptorWatch.h"

namespace zrflash::cli::linux_port {

class LinuxConsoleWait final : public ConsoleWait {
public:
    LinuxConsoleWait();
    ~LinuxConsoleWait() override;
    LinuxConsoleWait(const LinuxConsoleWait&) = delete;
    LinuxConsoleWait& operator=(const LinuxConsoleWait&) = delete;

    void WaitUntil(ConsoleClock::time_point deadline) override;
    void Wake() override;
    // For the HID system: onReadable runs from WaitUntil while the descriptor has data.
    std::unique_ptr<platform::linux_port::DescriptorWatch> Watch(int descriptor, std::function<void()> onReadable);

private:
    class Watching;
    int wakeDescriptor_ = -1;
    int nextWatch_ = 0;
    std::map<int, std::pair<int, std::function<void()>>> watches_;  // watch id -> descriptor, handler
};

}  // namespace zrflash::cli::linux_port
