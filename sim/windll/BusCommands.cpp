// The commands of the control channel, one a line, words separated by blanks; numbers in
// decimal or 0x-hexadecimal.
//
//   plug-instrument [model=12|14] [version=C1.28] [product=0xF541] [state=1] [autosave=0|1]
//                   [rcld=0|1] [menu=0|1] [battery=24000] [latency=ms] [flash=FILE]
//                                     a new instrument (the current one leaves the bus first);
//                                     FILE holds its flash from address 0 on
//   unplug-instrument | replug-instrument | plug-keyboard | unplug-keyboard
//   other-device                      a device node without a HID interface came or went
//   enumeration-fails 0|1             the set of present devices cannot be had
//   fail-set N | fail-get N           the next N SetFeature / GetFeature calls fail
//   busy COMMAND ANSWERS [COMMANDS]   busy answers after a command code
//   busy-storm FIRST LAST             busy answers for those exchange numbers
//   corrupt-echo BYTE TIMES [COMMAND] | corrupt-checksum low|high TIMES | lose-commits N
//   unplug-after N                    the instrument leaves the bus at its N-th exchange from now
//   latency MS                        every transfer takes that long
//   identified VENDOR                 "ok <count>" of the HidD_GetAttributes calls on that vendor's devices
//   peek ADDRESS                      "ok <byte>" of the settings memory
//   peek-space SPACE ADDRESS          "ok <byte>" of an identification space (24, 28, 29, 30)
//   sent COMMAND                      "ok <count>" of the requests with that command code it took
//   state                             "ok plugged=.. model=.. version=.. set=.. get=.. pages=.. checksum=.."
//   dump FOLDER                       FOLDER\memory.bin (2,048 bytes) and FOLDER\flash.bin (65,536)
//   trace FILE                        every transfer the instrument took, one a line:
//                                     "<exchange> set|get <command> ok|failed <bytes in hex, or ->
//                                     <start ms> <end ms>" (times by the performance counter)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/HexText.h"
#include "sim/InstrumentBuilder.h"
#include "sim/windll/ControlChannel.h"
#include "sim/windll/WholeFile.h"
#include "sim/windll/WindowsBus.h"

namespace zrflash::sim::windll {
namespace {

bool Number(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return end != nullptr && *end == 0;
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The control commands name files in the harness's ASCII paths.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::string contents;
    if (!ReadWholeFile(std::wstring(path.begin(), path.end()), contents)) return false;
    bytes.assign(contents.begin(), contents.end());
    return true;
}

bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    return WriteWholeFile(std::wstring(path.begin(), path.end()),
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PlugInstrument(WindowsBus& bus, const std::vector<std::string>& words) {
    std::map<std::string, std::string> options;
    for (std::size_t index = 1; index < words.size(); ++index) {
        const auto equals = words[index].find('=');
        if (equals == std::string::npos) return "error option without value: " + words[index];
        options[words[index].substr(0, equals)] = words[index].substr(equals + 1);
    }
    InstrumentBuilder builder;
    long value = 0;
    if (options.count("model") != 0) {
        if (options["model"] == "14")
            builder.Model14();
        else if (options["model"] == "12")
            builder.Model12();
        else
            return "error model " + options["model"];
    }
    if (options.count("product") != 0) {
        if (!Number(options["product"], value)) return "error product";
        builder.ProductId(static_cast<std::uint16_t>(value));
    }
    if (options.count("version") != 0) builder.Version(options["version"]);
    const std::pair<const char*, InstrumentOption> switches[] = {{"autosave", InstrumentOption::AutoSave},
                                                                 {"rcld", InstrumentOption::RcldSwap},
                                                                 {"menu", InstrumentOption::MenuSwap}};
    for (const auto& [name, option] : switches) {
        if (options.count(name) == 0) continue;
        if (!Number(options[name], value)) return std::string("error ") + name;
        builder.Option(option, value != 0);
    }
    if (options.count("state") != 0) {
        if (!Number(options["state"], value)) return "error state";
        builder.FirmwareState(static_cast<std::uint8_t>(value));
    }
    if (options.count("battery") != 0) {
        if (!Number(options["battery"], value)) return "error battery";
        builder.BatteryRaw(static_cast<std::uint16_t>(value));
    }
    if (options.count("latency") != 0) {
        if (!Number(options["latency"], value)) return "error latency";
        builder.LatencyMilliseconds(static_cast<int>(value));
    }
    if (options.count("flash") != 0) {
        std::vector<std::uint8_t> flash;
        if (!ReadBytes(options["flash"], flash)) return "error cannot read " + options["flash"];
        builder.Flash(flash);
    }
    bus.PlugInstrument(builder.Build());
    return "ok";
}

bool WriteTrace(const std::string& path, const SimInstrument& instrument) {
    std::string text;
    for (const InstrumentTransfer& transfer : instrument.Trace()) {
        text += std::to_string(transfer.exchange);
        text += transfer.direction == TransferDirection::SetFeature ? " set " : " get ";
        text += std::to_string(transfer.command);
        text += transfer.succeeded ? " ok " : " failed ";
        for (std::uint8_t byte : transfer.bytes) platform::AppendHexByte(text, byte);
        if (transfer.bytes.empty()) text += '-';
        char times[64];
        std::snprintf(times, sizeof times, " %.3f %.3f\n", transfer.startMs, transfer.endMs);
        text += times;
    }
    return WriteWholeFile(std::wstring(path.begin(), path.end()), text);
}

std::string State(WindowsBus& bus) {
    auto instrument = bus.Instrument();
    if (!instrument) return "ok plugged=0";
    std::string version;
    for (std::uint16_t address = 0x340; address < 0x345; ++address) {
        const auto byte = instrument->MemoryByte(address);
        if (byte != 0) version.push_back(static_cast<char>(byte));
    }
    std::ostringstream text;
    text << "ok plugged=" << (bus.Bus().IsPlugged(*instrument) ? 1 : 0) << " model=" << instrument->ModelCode()
         << " version=" << version << " set=" << instrument->SetFeatureCount()
         << " get=" << instrument->GetFeatureCount() << " pages=" << instrument->CommittedPages()
         << " checksum=" << Hex(instrument->FirmwareChecksum()) << " state=" << Hex(instrument->MemoryByte(0x3FF));
    return text.str();
}

// A command's words: the command itself first.
struct Words {
    const std::vector<std::string>& words;

    // The index-th word as a number; false when it is missing or not one.
    bool Number(std::size_t index, long& value) const {
        return index < words.size() && windll::Number(words[index], value);
    }
    long NumberOr(std::size_t index, long fallback) const {
        long value = 0;
        return Number(index, value) ? value : fallback;
    }
    std::size_t Count() const { return words.size(); }
    const std::string& operator[](std::size_t index) const { return words[index]; }
};

constexpr const char* kUsage = "usage";  // a reply that the caller turns into "error unknown command"

// Commands on the bus; an empty reply stands for "ok".
using BusCommand = std::string (*)(WindowsBus& bus, const Words& words);
// Commands on the plugged instrument and its faults.
using InstrumentCommand = std::string (*)(SimInstrument& instrument, const Words& words);

const std::map<std::string, BusCommand, std::less<>> kBusCommands = {
    {"plug-instrument", [](WindowsBus& bus, const Words& w) { return PlugInstrument(bus, w.words); }},
    {"unplug-instrument",
     [](WindowsBus& bus, const Words&) { return std::string(bus.UnplugInstrument() ? "ok" : "error not plugged"); }},
    {"replug-instrument",
     [](WindowsBus& bus, const Words&) {
         return std::string(bus.ReplugInstrument() ? "ok" : "error no unplugged instrument");
     }},
    {"plug-keyboard",
     [](WindowsBus& bus, const Words&) { return std::string(bus.PlugKeyboard() ? "ok" : "error already plugged"); }},
    {"unplug-keyboard",
     [](WindowsBus& bus, const Words&) { return std::string(bus.UnplugKeyboard() ? "ok" : "error not plugged"); }},
    {"other-device",
     [](WindowsBus& bus, const Words&) {
         bus.Bus().ChangeOtherDevice();
         return std::string("ok");
     }},
    {"enumeration-fails",
     [](WindowsBus& bus, const Words& w) {
         long fails = 0;
         if (!w.Number(1, fails)) return std::string(kUsage);
         bus.SetEnumerationFails(fails != 0);
         return std::string("ok");
     }},
    {"identified",
     [](WindowsBus& bus, const Words& w) {
         long vendor = 0;
         if (!w.Number(1, vendor)) return std::string(kUsage);
         return "ok " + std::to_string(bus.Identifications(static_cast<std::uint16_t>(vendor)));
     }},
};

// A fault with one count: the next N calls, the next N commits, from N exchanges on, N ms.
template <void (*Apply)(SimInstrument&, int)>
std::string OneNumberFault(SimInstrument& instrument, const Words& w) {
    long count = 0;
    if (!w.Number(1, count)) return kUsage;
    Apply(instrument, static_cast<int>(count));
    return "ok";
}

const std::map<std::string, InstrumentCommand, std::less<>> kInstrumentCommands = {
    {"fail-set", OneNumberFault<[](SimInstrument& i, int n) { i.Faults().FailNextSetFeatures(n); }>},
    {"fail-get", OneNumberFault<[](SimInstrument& i, int n) { i.Faults().FailNextGetFeatures(n); }>},
    {"lose-commits", OneNumberFault<[](SimInstrument& i, int n) { i.Faults().LoseCommits(n); }>},
    {"unplug-after", OneNumberFault<[](SimInstrument& i, int n) { i.Faults().UnplugAt(i.ExchangeCount() + n); }>},
    {"latency", OneNumberFault<[](SimInstrument& i, int n) { i.Faults().Latency(n); }>},
    {"busy",
     [](SimInstrument& instrument, const Words& w) {
         long command = 0;
         long answers = 0;
         if (!w.Number(1, command) || !w.Number(2, answers)) return std::string(kUsage);
         instrument.Faults().BusyAnswers(static_cast<std::uint8_t>(command), static_cast<int>(answers),
                                         static_cast<int>(w.NumberOr(3, InstrumentFaults::kEveryCommand)));
         return std::string("ok");
     }},
    {"busy-storm",
     [](SimInstrument& instrument, const Words& w) {
         long first = 0;
         long last = 0;
         if (!w.Number(1, first) || !w.Number(2, last)) return std::string(kUsage);
         instrument.Faults().BusyStorm(static_cast<int>(first), static_cast<int>(last));
         return std::string("ok");
     }},
    {"corrupt-echo",
     [](SimInstrument& instrument, const Words& w) {
         long byte = 0;
         long times = 0;
         if (!w.Number(1, byte) || !w.Number(2, times)) return std::string(kUsage);
         instrument.Faults().CorruptEcho(static_cast<int>(byte), static_cast<int>(times),
                                         static_cast<std::uint8_t>(w.NumberOr(3, InstrumentFaults::kAnyCommand)));
         return std::string("ok");
     }},
    {"corrupt-checksum",
     [](SimInstrument& instrument, const Words& w) {
         long times = 0;
         if (w.Count() != 3 || !w.Number(2, times)) return std::string(kUsage);
         if (w[1] != "low" && w[1] != "high") return "error checksum byte " + w[1];
         instrument.Faults().CorruptChecksum(w[1] == "low" ? ChecksumByte::Low : ChecksumByte::High,
                                             static_cast<int>(times));
         return std::string("ok");
     }},
    {"peek",
     [](SimInstrument& instrument, const Words& w) {
         long address = 0;
         if (!w.Number(1, address)) return std::string(kUsage);
         if (address < 0 || address >= static_cast<long>(kSettingsMemorySize)) return std::string("error address");
         return "ok " + Hex(instrument.MemoryByte(static_cast<std::uint16_t>(address)));
     }},
    {"peek-space",
     [](SimInstrument& instrument, const Words& w) {
         long space = 0;
         long address = 0;
         if (!w.Number(1, space) || !w.Number(2, address)) return std::string(kUsage);
         return "ok " +
                Hex(instrument.SpaceByte(static_cast<std::uint8_t>(space), static_cast<std::uint16_t>(address)));
     }},
    {"sent",
     [](SimInstrument& instrument, const Words& w) {
         long command = 0;
         if (!w.Number(1, command)) return std::string(kUsage);
         const auto& trace = instrument.Trace();
         const auto count = std::count_if(trace.begin(), trace.end(), [&](const InstrumentTransfer& transfer) {
             return transfer.direction == TransferDirection::SetFeature && transfer.succeeded &&
                    transfer.command == command;
         });
         return "ok " + std::to_string(count);
     }},
    {"dump",
     [](SimInstrument& instrument, const Words& w) {
         if (w.Count() != 2) return std::string(kUsage);
         const bool done = WriteBytes(w[1] + "\\memory.bin", instrument.Memory()) &&
                           WriteBytes(w[1] + "\\flash.bin", instrument.Flash());
         return done ? std::string("ok") : "error cannot write " + w[1];
     }},
    {"trace",
     [](SimInstrument& instrument, const Words& w) {
         if (w.Count() != 2) return std::string(kUsage);
         return WriteTrace(w[1], instrument) ? "ok " + std::to_string(instrument.Trace().size())
                                             : "error cannot write " + w[1];
     }},
};

}  // namespace

std::string ExecuteCommand(WindowsBus& bus, const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> list;
    for (std::string word; stream >> word;) list.push_back(word);
    if (list.empty()) return "error empty";
    const Words words{list};
    std::string reply = kUsage;
    if (const auto found = kBusCommands.find(list[0]); found != kBusCommands.end()) {
        reply = found->second(bus, words);
    } else if (list[0] == "state") {
        reply = State(bus);
    } else if (const auto command = kInstrumentCommands.find(list[0]); command != kInstrumentCommands.end()) {
        auto instrument = bus.Instrument();
        if (!instrument) return "error no instrument";
        reply = command->second(*instrument, words);
    }
    return reply == kUsage ? "error unknown command: " + line : reply;
}

}  // namespace zrflash::sim::windll
