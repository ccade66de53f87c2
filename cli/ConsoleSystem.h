// The system services of the command-line program: the platform's own, except that it ends no
// other program. The window ends the instrument's viewer programs when it starts, as its owners
// expect; a script or a bench that runs this program has not asked for that.
// The threads of an update of several instruments share it: its calls are taken one at a time,
// but for Sleep, which blocks only the thread that calls it.
#pragma once

#include <mutex>

#include "platform/System.h"

namespace zrflash::cli {

class ConsoleSystem final : public platform::System {
public:
    explicit ConsoleSystem(platform::System& inner) : inner_(inner) {}

    std::u16string ModulePath(std::size_t capacity) override {
        std::lock_guard lock(mutex_);
        return inner_.ModulePath(capacity);
    }
    std::unique_ptr<platform::Semaphore> OpenNamedSemaphore(std::u16string_view name) override {
        std::lock_guard lock(mutex_);
        return inner_.OpenNamedSemaphore(name);
    }
    void TerminateProcesses(std::u16string_view) override {}
    void Sleep(int milliseconds) override { inner_.Sleep(milliseconds); }
    std::u16string DocumentsFolder() override {
        std::lock_guard lock(mutex_);
        return inner_.DocumentsFolder();
    }
    platform::DirectoryResult MakeDirectory(std::u16string_view path) override {
        std::lock_guard lock(mutex_);
        return inner_.MakeDirectory(path);
    }
    // The file written is the caller's own; writing it needs no lock.
    platform::NewOutputFile CreateNewOutputFile(std::u16string_view path) override {
        std::lock_guard lock(mutex_);
        return inner_.CreateNewOutputFile(path);
    }
    bool RemoveFile(std::u16string_view path) override {
        std::lock_guard lock(mutex_);
        return inner_.RemoveFile(path);
    }
    platform::LocalTime Now() override {
        std::lock_guard lock(mutex_);
        return inner_.Now();
    }
    char16_t PathSeparator() const override { return inner_.PathSeparator(); }

private:
    platform::System& inner_;
    std::mutex mutex_;
};

}  // namespace zrflash::cli
