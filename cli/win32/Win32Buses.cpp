// The buses of the command-line program on Windows.
#include "cli/win32/Win32Buses.h"

#include "cli/win32/Win32ConsoleWait.h"
#include "platform/win32/Win32HidSystem.h"
#include "sim/SimHidSystem.h"
#include "sim/VirtualHidBus.h"

namespace zrflash::cli::win32 {
namespace {

// A connection to the Windows HID stack. Each one has its own wait and, after Attach, its own
// Win32HidSystem over the console GUI.
class WindowsConnection final : public BusConnection {
public:
    ConsoleWait& Wait() override { return wait_; }
    // The system argument is unused. Calling Attach again replaces the HID system and ends the
    // reference returned before.
    hid::HidSystem& Attach(ConsoleGui& gui, platform::System&) override {
        hidSystem_ = std::make_unique<platform::win32::Win32HidSystem>(gui);
        return *hidSystem_;
    }

private:
    // Declared before hidSystem_, so it is destroyed after the HID system.
    Win32ConsoleWait wait_;
    std::unique_ptr<platform::win32::Win32HidSystem> hidSystem_;
};

class WindowsBus final : public InstrumentBus {
public:
    // The path is ignored: every connection sees the whole Windows HID stack.
    std::unique_ptr<BusConnection> Connect(const std::u16string&) override {
        return std::make_unique<WindowsConnection>();
    }
};

// The simulated instruments on a virtual bus of the connection's own, each at the instance number
// of its place in the list. A connection for one instrument carries that one alone, so no
// instrument is ever reached from two threads.
class SimulatedConnection final : public BusConnection {
public:
    SimulatedConnection(const std::vector<std::shared_ptr<sim::SimDevice>>& instruments, const std::u16string& onlyPath)
        : instruments_(instruments), onlyPath_(onlyPath) {}
    // The HID system reads through bus_, so it is reset first. Member order alone would give the
    // same order, and the explicit resets keep it visible.
    ~SimulatedConnection() override {
        hidSystem_.reset();
        bus_.reset();
    }
    ConsoleWait& Wait() override { return wait_; }
    // Builds a new virtual bus at each Attach. Its posts go to gui and its delays to system.Sleep,
    // both captured by reference, so they must outlive bus_.
    hid::HidSystem& Attach(ConsoleGui& gui, platform::System& system) override {
        bus_ = std::make_unique<sim::VirtualHidBus>([&gui](std::function<void()> work) { gui.Post(std::move(work)); },
                                                    [&system](int milliseconds) { system.Sleep(milliseconds); });
        hidSystem_ = std::make_unique<sim::SimHidSystem>(*bus_);
        for (std::size_t i = 0; i < instruments_.size(); ++i) {
            // Instance numbers start at 1 and follow the list position: the third instrument is
            // instance 3 even when earlier ones are skipped.
            const auto instance = static_cast<std::uint32_t>(i + 1);
            // With onlyPath set, only the instrument whose interface path for its identity and
            // instance equals it is plugged. No match leaves the bus empty.
            if (!onlyPath_.empty() &&
                sim::VirtualHidBus::InterfacePath(instruments_[i]->Identity(), instance) != onlyPath_) {
                continue;
            }
            sim::BusInterfaceOptions options;
            options.instance = instance;
            bus_->Plug(instruments_[i], options);
        }
        return *hidSystem_;
    }

private:
    std::vector<std::shared_ptr<sim::SimDevice>> instruments_;
    std::u16string onlyPath_;
    PlainConsoleWait wait_;
    std::unique_ptr<sim::VirtualHidBus> bus_;
    std::unique_ptr<sim::SimHidSystem> hidSystem_;
};

}  // namespace

std::unique_ptr<InstrumentBus> MakeWindowsBus() { return std::make_unique<WindowsBus>(); }

// The instruments move into the generic simulated bus, instantiated here with the virtual-bus
// connection.
std::unique_ptr<InstrumentBus> MakeSimulatedBus(std::vector<std::shared_ptr<sim::SimDevice>> instruments) {
    return std::make_unique<SimulatedInstrumentBus<SimulatedConnection>>(std::move(instruments));
}

}  // namespace zrflash::cli::win32
