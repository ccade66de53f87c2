// The report descriptor parser against the kernel's own parse: devices made by uhid with the
// descriptors of real device kinds, their report lengths as the program reads them back through
// hidraw beside the reports the kernel's HID core built (debugfs), and malformed descriptors
// refused by both.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/linux/SampleReportDescriptors.h"
#include "UhidRig.h"
#include "platform/linux/HidDescriptorParser.h"
#include "platform/linux/UdevHidDriver.h"
#include "sim/ReportDescriptors.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;
using platform::linux_port::HidReportLengths;
using platform::linux_port::ParseHidDescriptor;

constexpr std::uint16_t kVendor = 0x1209;  // a test vendor of its own: no driver but hid-generic wants it

// A device that is nothing but its report descriptor, plugged through /dev/uhid.
class DescriptorDevice {
public:
    DescriptorDevice(const std::vector<std::uint8_t>& descriptor, std::uint16_t product) : product_(product) {
        descriptor_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (descriptor_ < 0) return;
        uhid_event create{};
        create.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(create.u.create2.name), "zrflash descriptor test");
        create.u.create2.bus = 0x03;
        create.u.create2.vendor = kVendor;
        create.u.create2.product = product;
        create.u.create2.rd_size = static_cast<std::uint16_t>(descriptor.size());
        std::memcpy(create.u.create2.rd_data, descriptor.data(), descriptor.size());
        created_ = ::write(descriptor_, &create, sizeof create) == static_cast<ssize_t>(sizeof create);
    }
    ~DescriptorDevice() {
        Destroy();
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    bool Created() const { return created_; }

    // The HID device's name in sysfs (0003:1209:PPPP.NNNN) once the kernel has added it.
    std::optional<std::string> WaitAdded(int timeoutMs = 10'000) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "0003:%04X:%04X.", kVendor, product_);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator("/sys/bus/hid/devices", error)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(prefix, 0) == 0) return name;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
    // Whether a driver started the device (it parsed the descriptor), waiting up to the time given.
    bool WaitStarted(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!started_) {
            Drain();
            if (started_ || std::chrono::steady_clock::now() >= end) break;
            WaitReadable(descriptor_, 50);
        }
        return started_;
    }
    // Destroys the device. The kernel first finishes adding it, probe included, so a start
    // that was to come is in the queue afterwards: the answer is final.
    bool StartedBeforeDestroyed() {
        Destroy();
        Drain();
        return started_;
    }

private:
    void Drain() {
        uhid_event event{};
        while (::read(descriptor_, &event, sizeof event) >= static_cast<ssize_t>(sizeof event.type)) {
            if (event.type == UHID_START) started_ = true;
        }
    }
    void Destroy() {
        if (!created_) return;
        created_ = false;
        uhid_event destroy{};
        destroy.type = UHID_DESTROY;
        [[maybe_unused]] const auto written = ::write(descriptor_, &destroy, sizeof destroy);
    }

    std::uint16_t product_;
    int descriptor_ = -1;
    bool created_ = false;
    bool started_ = false;
};

// The reports the kernel's HID core built, from its debugfs listing: per report ID, the byte
// length its fields reach with the ID byte counted as the caps count it (also when the ID is 0).
// Padding without usages makes no field, so the cases end each report with a field.
std::optional<HidReportLengths> KernelReports(const std::string& device) {
    std::ifstream listing("/sys/kernel/debug/hid/" + device + "/rdesc");
    if (!listing) return std::nullopt;
    HidReportLengths lengths;
    std::map<std::uint8_t, std::uint16_t>* reports = nullptr;
    std::uint8_t id = 0;
    unsigned size = 0, count = 0;
    const std::regex header(R"(^\s*(INPUT|OUTPUT|FEATURE)(\((\d+)\))?\[)");
    const std::regex value(R"(^\s*Report (Size|Count|Offset)\((\d+)\))");
    std::string line;
    std::smatch match;
    while (std::getline(listing, line)) {
        if (std::regex_search(line, match, header)) {
            reports = match[1] == "INPUT" ? &lengths.input : match[1] == "OUTPUT" ? &lengths.output : &lengths.feature;
            id = static_cast<std::uint8_t>(match[3].matched ? std::stoi(match[3]) : 0);
            (*reports)[id] = 1;
        } else if (reports != nullptr && std::regex_search(line, match, value)) {
            const unsigned number = static_cast<unsigned>(std::stoul(match[2]));
            if (match[1] == "Size") size = number;
            if (match[1] == "Count") count = number;
            if (match[1] == "Offset") {
                const unsigned bytes = (number + size * count + 7) / 8 + 1;
                (*reports)[id] = std::max<std::uint16_t>((*reports)[id], static_cast<std::uint16_t>(bytes));
            }
        }
    }
    return lengths;
}

bool DebugFsMounted() {
    if (fs::exists("/sys/kernel/debug/hid")) return true;
    return ::mount("debugfs", "/sys/kernel/debug", "debugfs", 0, nullptr) == 0 && fs::exists("/sys/kernel/debug/hid");
}

// The hidraw node of a HID device, once its driver has made it.
std::optional<std::string> HidrawNodeOf(const std::string& device) {
    for (int wait = 0; wait < 500; ++wait) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/sys/bus/hid/devices/" + device + "/hidraw", error)) {
            const std::string node = "/dev/" + entry.path().filename().string();
            if (::access(node.c_str(), F_OK) == 0) return node;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string Describe(const std::map<std::uint8_t, std::uint16_t>& reports) {
    std::ostringstream text;
    for (const auto& [id, length] : reports) text << int(id) << ':' << length << ' ';
    return text.str();
}

// Push keeps 8 x 4, the 16-bit setting in between is forgotten by Pop; a four-byte usage names
// its own page. (The kernel refuses long items outright, so hidraw never hands one over.)
const std::vector<std::uint8_t> kPushPop = {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04,
                                            0xA4, 0x75, 0x10, 0x95, 0x01, 0xB4, 0x09, 0x01, 0x81, 0x02, 0xC0};

// Fields of 5 bits across a byte boundary in feature report 7, and an output of 12 bits.
const std::vector<std::uint8_t> kOddBits = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x15,
                                            0x00, 0x25, 0x1F, 0x75, 0x05, 0x95, 0x03, 0x09, 0x02, 0xB1,
                                            0x02, 0x75, 0x04, 0x95, 0x03, 0x09, 0x03, 0x91, 0x02, 0xC0};

TEST(DescriptorsOnTheKernel, TheProgramSizesEveryReportAsTheKernelsHidCoreDoes) {
    ASSERT_TRUE(DebugFsMounted());
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"instrument", sim::InstrumentReportDescriptor()},
        {"boot keyboard", sim::KeyboardReportDescriptor()},
        {"boot mouse", kBootMouse},
        {"report IDs", kWithReportIds},
        {"push and pop", kPushPop},
        {"odd bit sizes", kOddBits},
    };
    std::uint16_t product = 0x0100;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DescriptorDevice device(bytes, ++product);
        ASSERT_TRUE(device.Created());
        ASSERT_TRUE(device.WaitStarted(10'000));
        const auto added = device.WaitAdded();
        ASSERT_TRUE(added);
        const auto node = HidrawNodeOf(*added);
        ASSERT_TRUE(node);

        // What the program does: the descriptor read back through hidraw, then parsed.
        platform::linux_port::UdevHidDriver driver;
        const int descriptor = driver.Open(*node, platform::linux_port::HidrawOpenMode::ReadOnly);
        ASSERT_GE(descriptor, 0);
        std::vector<std::uint8_t> readBack;
        ASSERT_EQ(driver.GetReportDescriptor(descriptor, readBack), 0);
        driver.Close(descriptor);
        EXPECT_EQ(readBack, bytes);
        const auto summary = ParseHidDescriptor(readBack);
        ASSERT_TRUE(summary.valid);

        const auto kernel = KernelReports(*added);
        ASSERT_TRUE(kernel);
        EXPECT_EQ(Describe(summary.lengths.input), Describe(kernel->input));
        EXPECT_EQ(Describe(summary.lengths.output), Describe(kernel->output));
        EXPECT_EQ(Describe(summary.lengths.feature), Describe(kernel->feature));
    }
}

TEST(DescriptorsOnTheKernel, WhatTheParserRefusesTheKernelRefusesToo) {
    const auto& cases = kMalformedDescriptors;
    // A well-formed one beside them: the kernel's refusal is not the harness's.
    const std::vector<std::uint8_t> wellFormed = sim::InstrumentReportDescriptor();
    std::uint16_t product = 0x0200;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ParseHidDescriptor(bytes).valid);
        DescriptorDevice refused(bytes, ++product);
        DescriptorDevice accepted(wellFormed, ++product);
        ASSERT_TRUE(refused.Created() && accepted.Created());
        ASSERT_TRUE(refused.WaitAdded() && accepted.WaitAdded());
        EXPECT_FALSE(refused.StartedBeforeDestroyed());
        EXPECT_TRUE(accepted.StartedBeforeDestroyed());
    }
}

}  // namespace
}  // namespace zrflash::test
