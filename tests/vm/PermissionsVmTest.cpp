// Who may open the instrument's hidraw node on a real kernel: a user without the udev rule is
// refused, and the HID system reports the refusal once per plugging; the rule tags the
// instrument's node for the seat and leaves other HID devices alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <libudev.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "UhidRig.h"
#include "platform/linux/LinuxHidSystem.h"
#include "platform/linux/UdevHidDriver.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

using namespace zrflash::hid;
using platform::linux_port::DescriptorWatch;
using platform::linux_port::HidrawNode;
using platform::linux_port::LinuxHidSystem;
using platform::linux_port::UdevHidDriver;

constexpr uid_t kNobody = 65534;

// Runs check as the unprivileged user in a child process; its exit code (0: every check held).
int AsNobody(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(100);
        }
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Permissions, AUserWithoutTheRuleIsRefusedAndToldOncePerPlugging) {
    UhidRig rig(sim::InstrumentBuilder().Model12().Build());
    const auto node = rig.PlugInstrument();
    ASSERT_TRUE(node);
    const std::u16string path(node->devnode.begin(), node->devnode.end());

    const int result = AsNobody([&] {
        UdevHidDriver driver;
        if (driver.Open(node->devnode, platform::linux_port::HidrawOpenMode::ReadWrite) != -EACCES) return 1;
        std::deque<std::function<void()>> posted;
        LinuxHidSystem system(
            driver, [&](std::function<void()> work) { posted.push_back(std::move(work)); },
            [](int, std::function<void()>) { return std::make_unique<DescriptorWatch>(); });
        std::vector<std::u16string> denied;
        system.SetAccessDeniedHandler([&](const hid::HidAccessDenied& refused) {
            denied.push_back(refused.path);
            return std::optional<std::u16string>();
        });
        // Two scans and opens, as two poll ticks would make.
        for (int tick = 0; tick < 2; ++tick) {
            if (!system.EnumerateInterfaces(kDefaultHidGuid)) return 2;
            if (system.Open(path, HidAccess::ReadWrite) != HidHandle::None) return 3;
        }
        // The refusal is reported from the loop.
        while (!posted.empty()) {
            auto work = std::move(posted.front());
            posted.pop_front();
            work();
        }
        return denied == std::vector<std::u16string>{path} ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
}

// The rule installed in udev's runtime rules folder (the shared root is read-only) while it lives.
class InstalledRule {
public:
    InstalledRule() {
        std::error_code error;
        std::filesystem::create_directories(kFolder, error);
        installed_ = !error && std::filesystem::copy_file(ZR_UDEV_RULE, kFolder / kName, error) && Reload();
    }
    ~InstalledRule() {
        std::error_code error;
        std::filesystem::remove(kFolder / kName, error);
        Reload();
    }
    bool Installed() const { return installed_; }

private:
    // udevadm ignores requests made from a chroot unless told otherwise (the test runs in one);
    // the ping returns once the reload is done.
    static bool Reload() { return std::system("SYSTEMD_IGNORE_CHROOT=1 udevadm control --reload --ping") == 0; }

    static inline const std::filesystem::path kFolder = "/run/udev/rules.d";
    static constexpr const char* kName = "70-zrflash.rules";
    bool installed_ = false;
};

// What a command wrote to its standard output and error.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

// Whether udevd's database holds the tag for the device, as it left it after the device's event.
bool TaggedInDatabase(const std::string& syspath, const char* tag) {
    udev* context = udev_new();
    if (context == nullptr) return false;
    udev_device* device = udev_device_new_from_syspath(context, syspath.c_str());
    const bool tagged = device != nullptr && udev_device_has_tag(device, tag) == 1;
    if (device != nullptr) udev_device_unref(device);
    udev_unref(context);
    return tagged;
}

TEST(Permissions, TheRuleTagsTheInstrumentsNodeForTheSeatAndNoOtherDevice) {
    InstalledRule rule;
    ASSERT_TRUE(rule.Installed());
    UhidRig rig(sim::InstrumentBuilder().Model12().Build());
    const auto instrument = rig.PlugInstrument();
    const auto keyboard = rig.PlugKeyboard();
    ASSERT_TRUE(instrument && keyboard);
    // Until udevd has handled both plug events.
    ASSERT_EQ(std::system("SYSTEMD_IGNORE_CHROOT=1 udevadm settle --timeout=20"), 0);
    // A uhid device has no USB parent: only the HID parent's name tells the instrument.
    ASSERT_EQ(instrument->syspath.find("/usb"), std::string::npos);

    for (const auto& [node, tagged] : {std::pair{*instrument, true}, std::pair{*keyboard, false}}) {
        SCOPED_TRACE(node.syspath);
        // First what udevd made of the plug event: udevadm test rewrites the database.
        EXPECT_EQ(TaggedInDatabase(node.syspath, "uaccess"), tagged);
        const std::string test = Output("udevadm test --action=add " + node.syspath);
        std::string tags;
        const auto line = test.find("\nTAGS=");
        if (line != std::string::npos) tags = test.substr(line + 1, test.find('\n', line + 1) - line - 1);
        EXPECT_EQ(tags.find(":uaccess:") != std::string::npos, tagged) << test;
        // The seat's rule grants the access for the tag: its builtin is among what would run.
        EXPECT_EQ(test.find("run: 'uaccess'") != std::string::npos, tagged);
    }
}

#ifdef ZR_PROGRAM
// The program itself as the unprivileged user, its standard error read while it runs.
class ProgramAsNobody {
public:
    explicit ProgramAsNobody(const std::string& home) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        id_ = ::fork();
        if (id_ == 0) {
            ::dup2(pipe[1], STDERR_FILENO);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                ::_exit(100);
            }
            const std::string homeVariable = "HOME=" + home;
            const std::string runtimeVariable = "XDG_RUNTIME_DIR=" + home;
            char* const environment[] = {
                const_cast<char*>(homeVariable.c_str()),        const_cast<char*>(runtimeVariable.c_str()),
                const_cast<char*>("QT_QPA_PLATFORM=offscreen"), const_cast<char*>("LANG=C.UTF-8"),
                const_cast<char*>("PATH=/usr/bin:/bin"),        nullptr};
            ::execle(ZR_PROGRAM, "zrflash", static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
        ::close(pipe[1]);
        if (id_ < 0) {
            ::close(pipe[0]);
            return;
        }
        errors_ = pipe[0];
    }
    ~ProgramAsNobody() {
        Stop();
        if (errors_ >= 0) ::close(errors_);
    }
    bool Started() const { return id_ > 0 && errors_ >= 0; }
    // Reads its standard error for the time given, or until the text holds the line once.
    const std::string& ReadFor(int milliseconds, const std::string& until = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (until.empty() || text_.find(until) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitReadable(errors_, static_cast<int>(left.count()))) break;
            char buffer[4096];
            const ssize_t got = ::read(errors_, buffer, sizeof buffer);
            if (got <= 0) break;
            text_.append(buffer, static_cast<std::size_t>(got));
        }
        return text_;
    }
    // Still running: not ended by itself.
    bool Running() { return id_ > 0 && ::waitpid(id_, &status_, WNOHANG) == 0; }
    void Stop() {
        if (id_ <= 0) return;
        ::kill(id_, SIGTERM);
        ::waitpid(id_, &status_, 0);
        id_ = -1;
    }

private:
    pid_t id_ = -1;
    int errors_ = -1;
    int status_ = 0;
    std::string text_;
};

std::size_t Occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

TEST(Permissions, TheProgramTellsAUserWithoutAccessOnceAndGoesOn) {
    UhidRig rig(sim::InstrumentBuilder().Model12().Build());
    const auto node = rig.PlugInstrument();
    ASSERT_TRUE(node);
    const std::string home = "/tmp/nobody-home";
    std::filesystem::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);

    ProgramAsNobody program(home);
    ASSERT_TRUE(program.Started());
    const std::string line = "zrflash: Нет доступа к прибору " + node->devnode +
                             ". Установите правило udev 70-zrflash.rules и переподключите прибор.\n";
    // The window comes up slowly under emulation; then a few more poll ticks try the node again.
    program.ReadFor(60'000, line);
    const std::string& errors = program.ReadFor(4000);
    EXPECT_TRUE(program.Running()) << errors;
    EXPECT_EQ(Occurrences(errors, line), 1u) << errors;
    program.Stop();
}
#endif

}  // namespace
}  // namespace zrflash::test
