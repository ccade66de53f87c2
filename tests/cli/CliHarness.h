// zrflash-cli run in-process the way a shell runs it: arguments in, exit code, standard output
// and error out. The USB bus carries the simulated instruments a test plugs in (through the
// program's own Linux HID system over the simulated hidraw driver), the system is the headless
// one (files in memory, pauses that take no time); the loop runs in real time.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/HeadlessSystem.h"
#include "sim/InstrumentBuilder.h"

namespace zrflash::cli::testing {

inline const std::u16string kDocuments = u"C:\\Users\\owner\\Documents";

// The headless system keeps its clock and files in plain containers; the threads of an update of
// several instruments reach it one at a time through this.
class SerializedSystem final : public platform::System {
public:
    explicit SerializedSystem(platform::System& inner) : inner_(inner) {}
    std::u16string ModulePath(std::size_t capacity) override;
    std::unique_ptr<platform::Semaphore> OpenNamedSemaphore(std::u16string_view name) override;
    void TerminateProcesses(std::u16string_view imageName) override;
    void Sleep(int milliseconds) override;
    std::u16string DocumentsFolder() override;
    platform::DirectoryResult MakeDirectory(std::u16string_view path) override;
    platform::NewOutputFile CreateNewOutputFile(std::u16string_view path) override;
    bool RemoveFile(std::u16string_view path) override;
    platform::LocalTime Now() override;
    char16_t PathSeparator() const override { return inner_.PathSeparator(); }

private:
    platform::System& inner_;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

class CliHarness {
public:
    CliHarness();

    // /dev/hidraw0, 1, ... in the order plugged.
    std::shared_ptr<sim::SimInstrument> Plug(const sim::InstrumentBuilder& builder);
    int Run(const std::vector<std::string>& arguments, const std::string& input = "");

    std::string Out() const { return out_.str(); }
    std::string Err() const { return err_.str(); }
    // Every line of the standard output, each of which must be one JSON object.
    std::vector<nlohmann::json> JsonLines() const;
    // The files the program wrote, by path.
    const std::map<std::u16string, std::string>& Files() const { return machine_.files; }
    platform::headless::HeadlessSystem& System() { return system_; }

    std::vector<std::shared_ptr<sim::SimInstrument>> instruments;
    // Devices plugged after the instruments (a replaying device).
    std::vector<std::shared_ptr<sim::SimDevice>> devices;

private:
    platform::headless::VirtualClock clock_;
    platform::headless::HeadlessMachine machine_;
    platform::headless::HeadlessSystem system_{clock_, machine_};
    SerializedSystem serialized_{system_};
    std::ostringstream out_;
    std::ostringstream err_;
};

// The instrument's settings memory as the backup file writes it.
std::string BackupTextOf(const sim::SimInstrument& instrument);

}  // namespace zrflash::cli::testing
