// The command-line program's wait on Linux.
#include "cli/linux/LinuxConsoleWait.h"

#include "platform/linux/PreciseWakeUps.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zrflash::cli::linux_port {

class LinuxConsoleWait::Watching final : public platform::linux_port::DescriptorWatch {
public:
    Watching(LinuxConsoleWait& wait, int id) : wait_(wait), id_(id) {}
    ~Watching() override { wait_.watches_.erase(id_); }

private:
    LinuxConsoleWait& wait_;
    int id_;
};

LinuxConsoleWait::LinuxConsoleWait() : wakeDescriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeDescriptor_ < 0) throw std::runtime_error("eventfd failed: the program cannot wait for its events");
    // Made on the thread that waits. Refused, its ticks come a little later; nothing else depends on it.
    (void)platform::linux_port::AskForPreciseWakeUps();
}

LinuxConsoleWait::~LinuxConsoleWait() { ::close(wakeDescriptor_); }

void LinuxConsoleWait::Wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the loop; nothing else can fail here.
    (void)!::write(wakeDescriptor_, &one, sizeof one);
}

std::unique_ptr<platform::linux_port::DescriptorWatch> LinuxConsoleWait::Watch(int descriptor,
                                                                               std::function<void()> onReadable) {
    const int id = nextWatch_++;
    watches_[id] = {descriptor, std::move(onReadable)};
    return std::make_unique<Watching>(*this, id);
}

void LinuxConsoleWait::WaitUntil(ConsoleClock::time_point deadline) {
    std::vector<pollfd> descriptors{{wakeDescriptor_, POLLIN, 0}};
    std::vector<int> ids;
    for (const auto& [id, watch] : watches_) {
        descriptors.push_back({watch.first, POLLIN, 0});
        ids.push_back(id);
    }
    const auto left = std::max(deadline - ConsoleClock::now(), ConsoleClock::duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                           static_cast<long>(nanoseconds % 1'000'000'000)};
    const int ready = ::ppoll(descriptors.data(), descriptors.size(), &timeout, nullptr);
    if (ready <= 0) return;  // the deadline, or a signal: the loop looks again either way
    if (descriptors[0].revents != 0) {
        std::uint64_t count = 0;
        (void)!::read(wakeDescriptor_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < descriptors.size(); ++i) {
        if (descriptors[i].revents == 0) continue;
        // A handler may end watches (its own among them).
        const auto found = watches_.find(ids[i - 1]);
        if (found == watches_.end()) continue;
        auto handler = found->second.second;
        handler();
    }
}

}  // namespace zrflash::cli::linux_port
