// The system services on Linux: own path, single-instance lock, companion termination, sleep,
// documents folder, directories and files, local time.
#include "platform/linux/PosixSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/linux/InstanceLock.h"
#include "platform/linux/ProcessTermination.h"
#include "platform/linux/UserDirectories.h"
#include "platform/Utf.h"

namespace zrflash::platform::linux_port {
namespace {

// Owns one write descriptor. Close reports whether the data reached the disk. The destructor only
// closes a descriptor that Close left open, and it drops any error from doing so.
class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int descriptor) : descriptor_(descriptor) {}
    ~PosixOutputFile() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // Loops because write may take fewer bytes than asked, or be cut short by a signal. EINTR
    // retries the same bytes. Any other negative or zero count returns false, and the bytes
    // already written stay in the file.
    bool Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    // A full disk or a removed drive may only show when the data is flushed: both are checked.
    bool Close() override {
        // A second Close finds -1 and returns false, instead of closing a descriptor number the
        // process may have reused.
        if (descriptor_ < 0) return false;
        // Both calls run even when fsync fails, so the descriptor is released either way.
        const bool synced = ::fsync(descriptor_) == 0;
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        return synced && closed;
    }

private:
    int descriptor_;
};

}  // namespace

// readlink writes no terminator and stops at the 4096-byte buffer. The path is cut to capacity - 1
// UTF-16 units, leaving room for a terminator, and capacity 0 gives an empty path.
std::u16string PosixSystem::ModulePath(std::size_t capacity) {
    if (capacity == 0) return {};
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    std::u16string path = Utf8ToUtf16(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    if (path.size() > capacity - 1) path.resize(capacity - 1);
    return path;
}

std::unique_ptr<Semaphore> PosixSystem::OpenNamedSemaphore(std::u16string_view name) {
    // The same user id both picks the folders and is checked as their owner.
    const unsigned user = ::getuid();
    return InstanceLock::OpenNamed(name, InstanceLock::FoldersFor(environment_, user), user);
}

void PosixSystem::TerminateProcesses(std::u16string_view imageName) {
    // SIGKILL cannot be caught, so the matching processes get no chance to clean up.
    TerminateProcessesNamed(Utf16ToUtf8(imageName), SIGKILL);
}

void PosixSystem::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    // 2500 ms splits into 2 s and 500000000 ns. nanosleep writes the time still left into
    // remaining, so after a signal only that remainder is slept.
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
}

std::u16string PosixSystem::DocumentsFolder() {
    const std::string folder = DocumentsFolderPath(environment_);
    if (folder.empty()) return {};
    std::error_code error;
    // Errors are stored in error, not thrown, and is_directory then decides. An existing folder
    // and one just made both pass.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return {};
    return Utf8ToUtf16(folder);
}

DirectoryResult PosixSystem::MakeDirectory(std::u16string_view path) {
    // The process umask narrows the 0777 mode.
    if (::mkdir(Utf16ToUtf8(path).c_str(), 0777) == 0) return DirectoryResult::Created;
    switch (errno) {
        case EEXIST:
            return DirectoryResult::AlreadyExists;
        case ENOENT:
            return DirectoryResult::PathNotFound;
        case ENOTDIR:
            return DirectoryResult::NotADirectory;
        case EACCES:
        case EPERM:
        case EROFS:
            return DirectoryResult::AccessDenied;
        default:
            return DirectoryResult::Failed;
    }
}

// O_EXCL also refuses a symbolic link of that name, wherever it points.
NewOutputFile PosixSystem::CreateNewOutputFile(std::u16string_view path) {
    // EEXIST means the name is taken, and the second field tells the caller so, apart from other
    // failures.
    const int descriptor = ::open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return {nullptr, errno == EEXIST};
    return {std::make_unique<PosixOutputFile>(descriptor), false};
}

bool PosixSystem::RemoveFile(std::u16string_view path) { return ::unlink(Utf16ToUtf8(path).c_str()) == 0; }

LocalTime PosixSystem::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // On failure an all-zero LocalTime is returned.
    if (::localtime_r(&now, &local) == nullptr) return {};
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace zrflash::platform::linux_port
