// Ending the processes of an image name by signalling them; /proc tells their names.
#include "platform/linux/ProcessTermination.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace zrflash::platform::linux_port {
namespace {

// Folds case one byte at a time. The cast to unsigned char keeps bytes above 127 from reaching
// tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads only up to the first NUL, so for cmdline this gives just the first argument. For comm,
// which has no NUL, it gives the whole text with its newline. A file that cannot be opened yields
// an empty string.
std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// Either separator ends the path, so "C:\\dir\\app.exe" and "/usr/bin/app.exe" both give
// "app.exe".
std::string LastComponent(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

int TerminateProcessesNamed(const std::string& image, int signal, const std::string& procRoot) {
    const std::string wanted = Lower(image);
    const pid_t self = ::getpid();
    int signalled = 0;
    std::error_code error;
    // With the error_code form, an unreadable procRoot leaves the loop empty and the result 0
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only all-digit entries are processes: "self" or "12x" fail the parse or the end check.
        // The caller's own pid is never signalled.
        if (parseError != std::errc() || end != name.data() + name.size() || pid <= 0 || pid == self) continue;
        std::string comm = ReadSmallFile(entry.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        const std::string first = LastComponent(ReadSmallFile(entry.path() / "cmdline"));
        // A match on either name is enough, and both sides are lowered.
        if (Lower(comm) != wanted && Lower(first) != wanted) continue;
        // A process that ended meanwhile or belongs to someone else is left alone, unreported.
        if (::kill(pid, signal) == 0) ++signalled;
    }
    return signalled;
}

}  // namespace zrflash::platform::linux_port
