// zrflash-cli run in-process.
#include "CliHarness.h"

#include "cli/CommandLine.h"
#include "cli/linux/LinuxBuses.h"
#include "update/BackupFile.h"

namespace zrflash::cli::testing {

namespace {

// Wraps each output file that SerializedSystem creates, so that its writes and its close take the
// same mutex as the system calls. Because the mutex is held through a shared_ptr, it stays alive
// for as long as any wrapped file exists.
class SerializedFile final : public platform::OutputFile {
public:
    SerializedFile(std::unique_ptr<platform::OutputFile> inner, std::shared_ptr<std::mutex> mutex)
        : inner_(std::move(inner)), mutex_(std::move(mutex)) {}
    bool Write(std::string_view bytes) override {
        std::lock_guard lock(*mutex_);
        return inner_->Write(bytes);
    }
    bool Close() override {
        std::lock_guard lock(*mutex_);
        return inner_->Close();
    }

private:
    std::unique_ptr<platform::OutputFile> inner_;
    std::shared_ptr<std::mutex> mutex_;
};

}  // namespace

// Each forwarding method holds the shared mutex for the whole inner call, so concurrent callers
// reach the headless system one at a time. Sleep is forwarded under the lock as well, so other
// threads' calls wait until it returns.
std::u16string SerializedSystem::ModulePath(std::size_t capacity) {
    std::lock_guard lock(*mutex_);
    return inner_.ModulePath(capacity);
}
std::unique_ptr<platform::Semaphore> SerializedSystem::OpenNamedSemaphore(std::u16string_view name) {
    std::lock_guard lock(*mutex_);
    return inner_.OpenNamedSemaphore(name);
}
void SerializedSystem::TerminateProcesses(std::u16string_view imageName) {
    std::lock_guard lock(*mutex_);
    inner_.TerminateProcesses(imageName);
}
void SerializedSystem::Sleep(int milliseconds) {
    std::lock_guard lock(*mutex_);
    inner_.Sleep(milliseconds);
}
std::u16string SerializedSystem::DocumentsFolder() {
    std::lock_guard lock(*mutex_);
    return inner_.DocumentsFolder();
}
platform::DirectoryResult SerializedSystem::MakeDirectory(std::u16string_view path) {
    std::lock_guard lock(*mutex_);
    return inner_.MakeDirectory(path);
}
platform::NewOutputFile SerializedSystem::CreateNewOutputFile(std::u16string_view path) {
    std::lock_guard lock(*mutex_);
    auto created = inner_.CreateNewOutputFile(path);
    // Only a file that was actually created gets wrapped; a result with a null file passes through
    // unchanged. The wrapper shares mutex_, so later writes serialize with every system call.
    if (created.file) created.file = std::make_unique<SerializedFile>(std::move(created.file), mutex_);
    return created;
}
bool SerializedSystem::RemoveFile(std::u16string_view path) {
    std::lock_guard lock(*mutex_);
    return inner_.RemoveFile(path);
}
platform::LocalTime SerializedSystem::Now() {
    std::lock_guard lock(*mutex_);
    return inner_.Now();
}

// Fixes the documents folder and the clock so that backup paths and timestamped file names come
// out the same on every run.
CliHarness::CliHarness() {
    system_.SetDocumentsFolder(kDocuments);
    system_.SetNow({2026, 12, 13, 9, 5, 0});
}

std::shared_ptr<sim::SimInstrument> CliHarness::Plug(const sim::InstrumentBuilder& builder) {
    instruments.push_back(builder.Build());
    return instruments.back();
}

int CliHarness::Run(const std::vector<std::string>& arguments, const std::string& input) {
    // Both buffers are cleared first, so Out, Err and JsonLines show only the latest run.
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    CliEnvironment environment{
        serialized_,
        [this] {
            // The program calls this factory when it needs a bus, so the lists are read at that
            // moment. Instruments come first and extra devices follow, which gives instruments the
            // lower hidraw numbers.
            std::vector<std::shared_ptr<sim::SimDevice>> plugged(instruments.begin(), instruments.end());
            plugged.insert(plugged.end(), devices.begin(), devices.end());
            return linux_port::MakeSimulatedHidrawBus(std::move(plugged));
        },
        [](auto simulated) { return linux_port::MakeSimulatedHidrawBus(std::move(simulated)); },
        out_,
        err_,
        in,
        false,
    };
    return RunCommandLine(arguments, environment);
}

// nlohmann::json::parse throws on any line that is not valid JSON, including an empty one, so such
// a line fails the test that calls this.
std::vector<nlohmann::json> CliHarness::JsonLines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream stream(out_.str());
    for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::string BackupTextOf(const sim::SimInstrument& instrument) {
    std::string text;
    const auto memory = instrument.Memory();
    // Each step takes a fixed-size span of kBackupBytesPerLine bytes, so the memory size must be a
    // whole multiple of that count.
    for (std::size_t first = 0; first < memory.size(); first += update::kBackupBytesPerLine) {
        update::AppendBackupLine(text, memory.subspan(first).first<update::kBackupBytesPerLine>());
        text += update::kBackupLineEnd;
    }
    return text;
}

}  // namespace zrflash::cli::testing
