// The headless system: semaphores, files and time in memory, with faults a test can switch on.
#include "platform/headless/HeadlessSystem.h"

namespace zrflash::platform::headless {
namespace {

// Each object is one handle on a named semaphore of the shared machine. It opens a handle on
// construction and closes it on destruction.
class HeadlessSemaphore final : public Semaphore {
public:
    HeadlessSemaphore(HeadlessMachine& machine, std::u16string name) : machine_(machine), name_(std::move(name)) {
        machine_.OpenSemaphore(name_);
    }
    ~HeadlessSemaphore() override { machine_.CloseSemaphore(name_); }
    // Never blocks and ignores the timeout. A fresh semaphore starts at count 1 with maximum 1, so
    // the first Wait succeeds and later ones fail until a Release.
    bool Wait(int) override {
        auto* state = machine_.FindSemaphore(name_);
        if (state == nullptr || state->count == 0) return false;
        --state->count;
        return true;
    }
    bool Release(int count) override {
        auto* state = machine_.FindSemaphore(name_);
        // The count may not pass the maximum: at count 1 with maximum 1, Release(1) fails and the
        // count stays as it is.
        if (state == nullptr || count <= 0 || state->count + count > state->maximum) return false;
        state->count += count;
        return true;
    }

private:
    HeadlessMachine& machine_;
    std::u16string name_;
};

class HeadlessFile final : public OutputFile {
public:
    HeadlessFile(HeadlessMachine& machine, std::u16string path, const FileFaults& faults)
        : machine_(machine), path_(std::move(path)), faults_(faults) {}
    bool Write(std::string_view bytes) override {
        // Writes go straight into the machine's file map. operator[] brings the entry back if the
        // file was removed while still open.
        std::string& contents = machine_.files[path_];
        // With a limit of 10, 6 bytes stored and an 8-byte write, 4 bytes are appended and the
        // write reports failure.
        if (faults_.failWriteAfterBytes && contents.size() + bytes.size() > *faults_.failWriteAfterBytes) {
            // A full disk takes what fits and refuses the rest.
            contents.append(bytes.substr(0, *faults_.failWriteAfterBytes - contents.size()));
            return false;
        }
        contents.append(bytes);
        return true;
    }
    // Contents are already in the map, so Close only reports the configured fault.
    bool Close() override { return !faults_.failClose; }

private:
    HeadlessMachine& machine_;
    std::u16string path_;
    // The faults are copied when the file is created, so later changes through Faults() do not
    // reach files that are already open.
    FileFaults faults_;
};

// Either separator counts, so "C:\\a/b" gives "C:\\a". A path with no separator gives an empty
// parent, which callers treat as having no parent to check.
std::u16string ParentOf(std::u16string_view path) {
    const auto separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, separator));
}

}  // namespace

HeadlessMachine::SemaphoreState* HeadlessMachine::FindSemaphore(const std::u16string& name) {
    auto found = semaphores_.find(name);
    return found == semaphores_.end() ? nullptr : &found->second;
}

HeadlessMachine::SemaphoreState& HeadlessMachine::OpenSemaphore(const std::u16string& name) {
    // The first open creates the state with count 1 and maximum 1; every open adds a handle.
    auto& state = semaphores_[name];
    ++state.handles;
    return state;
}

// Like a kernel object, the semaphore disappears with its last handle.
void HeadlessMachine::CloseSemaphore(const std::u16string& name) {
    auto found = semaphores_.find(name);
    if (found != semaphores_.end() && --found->second.handles == 0) semaphores_.erase(found);
}

HeadlessSystem::HeadlessSystem(VirtualClock& clock, HeadlessMachine& machine) : clock_(clock), machine_(machine) {
    // The default documents folder exists from the start, but its parent folders are not added.
    machine_.directories.insert(documents_);
}

std::u16string HeadlessSystem::ModulePath(std::size_t capacity) {
    // Mirrors a buffer of that size that also needs room for a terminator: capacity 5 yields at
    // most 4 characters, and 0 yields nothing.
    if (capacity == 0) return {};
    return modulePath_.substr(0, capacity - 1);
}

std::unique_ptr<Semaphore> HeadlessSystem::OpenNamedSemaphore(std::u16string_view name) {
    if (semaphoreFails_) return nullptr;
    return std::make_unique<HeadlessSemaphore>(machine_, std::u16string(name));
}

void HeadlessSystem::TerminateProcesses(std::u16string_view imageName) {
    // Nothing is ended; the command is only recorded for tests to inspect.
    started_.push_back(u"TASKKILL /F /IM " + std::u16string(imageName));
}

void HeadlessSystem::Sleep(int milliseconds) {
    sleeps_.push_back(milliseconds);
    // Only the clock moves. No timer or posted work is dispatched during the sleep.
    clock_.Advance(milliseconds);
}

std::u16string HeadlessSystem::DocumentsFolder() { return documents_; }

void HeadlessSystem::SetDocumentsFolder(std::u16string folder) {
    documents_ = std::move(folder);
    if (!documents_.empty()) machine_.directories.insert(documents_);
}

DirectoryResult HeadlessSystem::MakeDirectory(std::u16string_view path) {
    // A forced result is returned without touching the directory set.
    if (faults_.makeDirectoryResult) return *faults_.makeDirectoryResult;
    const std::u16string folder(path);
    if (machine_.directories.count(folder) != 0) return DirectoryResult::AlreadyExists;
    const std::u16string parent = ParentOf(folder);
    // Only one level is created per call: the parent must already exist.
    if (!parent.empty() && machine_.directories.count(parent) == 0) return DirectoryResult::PathNotFound;
    machine_.directories.insert(folder);
    return DirectoryResult::Created;
}

NewOutputFile HeadlessSystem::CreateNewOutputFile(std::u16string_view path) {
    const std::u16string file(path);
    // An existing file is left untouched and reported with no file object.
    if (machine_.files.count(file) != 0) return {nullptr, true};
    const std::u16string parent = ParentOf(file);
    // Both a configured create fault and a missing parent return a default-constructed result.
    if (faults_.failCreate || (!parent.empty() && machine_.directories.count(parent) == 0)) return {};
    // A new file starts empty.
    machine_.files[file].clear();
    return {std::make_unique<HeadlessFile>(machine_, file, faults_), false};
}

// Reports true only when the file existed.
bool HeadlessSystem::RemoveFile(std::u16string_view path) { return machine_.files.erase(std::u16string(path)) != 0; }

}  // namespace zrflash::platform::headless
