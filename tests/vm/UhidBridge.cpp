// Serves one simulated instrument through /dev/uhid to whatever program runs beside it in the
// virtual machine, steered through command files in a folder:
//
//   vm_uhid_bridge --control DIR [--model 12|14] [--version TEXT] [--state N]
//
//   DIR/command.txt   one command, written elsewhere and renamed into place; taken within 10 ms
//   DIR/reply.txt     its answer, "ok ..." or "error ...", renamed into place when complete
//
// Commands: plug | unplug | replug (unplugs, waits until udev no longer lists it, plugs again) |
// plug-keyboard | unplug-keyboard | state | dump FOLDER (FOLDER/memory.bin, FOLDER/flash.bin) |
// quit. plug and replug answer once udev lists the hidraw node; unplug once it no longer does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UhidRig.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;

// How long the main loop sleeps when no command file is waiting; the header's promise that a
// command is taken within 10 ms rests on this interval.
constexpr auto kCommandPoll = std::chrono::milliseconds(10);

// Defaults: model 12, firmware state 1, and an empty version, which leaves the builder's own
// version in place; control has no default and must be given.
struct BridgeOptions {
    std::string control;
    int model = 12;
    std::string version;
    long state = 1;
};

// Reads argv from index 1 in name/value pairs and fails on any unknown name. A trailing lone word
// is never read, but the argc parity check then rejects it: "--control d --model" gives argc 4, so
// only one pair is read and 4 % 2 fails.
bool ParseOptions(int argc, char** argv, BridgeOptions& options) {
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        const std::string value = argv[index + 1];
        char* end = nullptr;
        // end stays null for the text options, so the trailing-text check below only affects the
        // two numeric ones.
        if (name == "--control")
            options.control = value;
        else if (name == "--version")
            options.version = value;
        else if (name == "--model")
            options.model = static_cast<int>(std::strtol(value.c_str(), &end, 10));
        else if (name == "--state")
            options.state = std::strtol(value.c_str(), &end, 0);
        else
            return false;
        // Rejects a number followed by other text, such as "--model 12x".
        if (end != nullptr && *end != 0) return false;
    }
    // Only 12 and 14 are accepted as models, and the state must fit in one byte because main
    // narrows it to uint8_t.
    return (argc % 2) == 1 && !options.control.empty() && (options.model == 12 || options.model == 14) &&
           options.state >= 0 && options.state <= 0xFF;
}

// Truncates any earlier file; success is judged by the state after flush, which is also false when
// the file could not be opened.
bool WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

// Owns the rig and runs each command on the caller's thread, blocking until udev confirms the
// change or the rig's wait runs out.
class Bridge {
public:
    explicit Bridge(std::shared_ptr<sim::SimInstrument> instrument) : rig_(std::move(instrument)) {}

    // Splits the line on whitespace and chooses by the first word. dump needs exactly one more
    // word; the other commands ignore extra words. quit only sets the flag, and its "ok" is still
    // written as a reply.
    std::string Execute(const std::string& line, bool& quit) {
        std::istringstream stream(line);
        std::vector<std::string> words;
        for (std::string word; stream >> word;) words.push_back(word);
        if (words.empty()) return "error empty";
        const std::string& command = words[0];
        if (command == "quit") {
            quit = true;
            return "ok";
        }
        if (command == "plug") return Plug();
        if (command == "unplug") return Unplug();
        // Plugs again only when the unplug answered "ok"; otherwise the unplug's error is passed
        // on unchanged.
        if (command == "replug") {
            const std::string unplugged = Unplug();
            return unplugged == "ok" ? Plug() : unplugged;
        }
        if (command == "plug-keyboard") {
            if (rig_.KeyboardDevice().Plugged()) return "error already plugged";
            return rig_.PlugKeyboard() ? "ok" : "error the keyboard did not appear";
        }
        if (command == "unplug-keyboard") {
            if (!rig_.KeyboardDevice().Plugged()) return "error not plugged";
            rig_.KeyboardDevice().Unplug();
            return rig_.WaitGone(sim::SimPeripheral::kVendorId) ? "ok" : "error the keyboard is still listed";
        }
        if (command == "state") return State();
        if (command == "dump" && words.size() == 2) return Dump(words[1]);
        return "error unknown command: " + line;
    }

private:
    std::string Plug() {
        if (rig_.InstrumentDevice().Plugged()) return "error already plugged";
        return rig_.PlugInstrument() ? "ok" : "error the instrument did not appear";
    }

    std::string Unplug() {
        if (!rig_.InstrumentDevice().Plugged()) return "error not plugged";
        rig_.InstrumentDevice().Unplug();
        return rig_.WaitGone(sim::kInstrumentVendorId) ? "ok" : "error the instrument is still listed";
    }

    // Holds the device mutex so the memory cells and counters are read together, not interleaved
    // with a transfer being served. The version is built from cells 0x340 to 0x344 with zero bytes
    // skipped, so it has at most five characters.
    std::string State() {
        std::lock_guard lock(rig_.InstrumentDevice().DeviceMutex());
        const sim::SimInstrument& instrument = rig_.Instrument();
        std::string version;
        for (std::uint16_t address = 0x340; address < 0x345; ++address) {
            const auto byte = instrument.MemoryByte(address);
            if (byte != 0) version.push_back(static_cast<char>(byte));
        }
        // snprintf truncates a reply longer than 255 characters rather than overflowing the
        // buffer.
        char text[256];
        std::snprintf(text, sizeof text,
                      "ok plugged=%d model=%d version=%s set=%d get=%d pages=%d transfers=%d checksum=0x%X state=0x%X",
                      rig_.InstrumentDevice().Plugged() ? 1 : 0, instrument.ModelCode(), version.c_str(),
                      instrument.SetFeatureCount(), instrument.GetFeatureCount(), instrument.CommittedPages(),
                      rig_.InstrumentDevice().Transfers(), static_cast<unsigned>(instrument.FirmwareChecksum()),
                      instrument.MemoryByte(0x3FF));
        return text;
    }

    // The folder is created before the mutex is taken; both files are then written under one lock,
    // so memory and flash come from the same moment.
    std::string Dump(const std::string& folder) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return "error cannot create " + folder;
        std::lock_guard lock(rig_.InstrumentDevice().DeviceMutex());
        if (!WriteBytes(fs::path(folder) / "memory.bin", rig_.Instrument().Memory()) ||
            !WriteBytes(fs::path(folder) / "flash.bin", rig_.Instrument().Flash())) {
            return "error cannot write into " + folder;
        }
        return "ok";
    }

    UhidRig rig_;
};

// Reads only the first line. It then removes the file so the same command is not run twice, and
// ignores a removal failure. It returns false only when the file cannot be opened, which includes
// when it is absent.
bool TakeCommand(const fs::path& path, std::string& line) {
    std::ifstream file(path);
    if (!file) return false;
    std::getline(file, line);
    file.close();
    std::error_code error;
    fs::remove(path, error);
    return true;
}

// Writes reply.tmp and then renames it over reply.txt, so a reader never sees a partial reply.
bool WriteReply(const fs::path& folder, const std::string& reply) {
    const fs::path partial = folder / "reply.tmp";
    {
        std::ofstream file(partial, std::ios::trunc);
        file << reply << '\n';
        if (!file.flush()) return false;
    }
    std::error_code error;
    fs::rename(partial, folder / "reply.txt", error);
    return !error;
}

}  // namespace
}  // namespace zrflash::test

// Exits with 2 on bad arguments, 1 when a reply cannot be written, and 0 after the quit reply has
// been written.
int main(int argc, char** argv) {
    using namespace zrflash;
    test::BridgeOptions options;
    if (!test::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --control DIR [--model 12|14] [--version TEXT] [--state N]\n", argv[0]);
        return 2;
    }
    sim::InstrumentBuilder builder;
    options.model == 14 ? builder.Model14() : builder.Model12();
    if (!options.version.empty()) builder.Version(options.version);
    builder.FirmwareState(static_cast<std::uint8_t>(options.state));
    test::Bridge bridge(builder.Build());

    const test::fs::path folder = options.control;
    for (bool quit = false; !quit;) {
        std::string line;
        if (!test::TakeCommand(folder / "command.txt", line)) {
            std::this_thread::sleep_for(test::kCommandPoll);
            continue;
        }
        if (!test::WriteReply(folder, bridge.Execute(line, quit))) {
            std::fprintf(stderr, "vm_uhid_bridge: cannot answer in %s\n", options.control.c_str());
            return 1;
        }
    }
    return 0;
}
