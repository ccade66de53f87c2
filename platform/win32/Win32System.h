// The operating-system services the program needs, on Windows (kernel32, shell32).
#pragma once

#include "platform/System.h"

namespace zrflash::platform::win32 {

// Provides the System services through Windows calls, converting between UTF-16 and wide strings;
// a failure comes back as an empty string, a null pointer, false or a DirectoryResult code, and
// TerminateProcesses gives no result at all.
class Win32System final : public System {
public:
    // capacity counts the terminating zero: a longer path is cut to capacity - 1 characters, and a
    // capacity of zero gives an empty string.
    std::u16string ModulePath(std::size_t capacity) override;
    std::unique_ptr<Semaphore> OpenNamedSemaphore(std::u16string_view name) override;
    void TerminateProcesses(std::u16string_view imageName) override;
    void Sleep(int milliseconds) override;
    std::u16string DocumentsFolder() override;
    DirectoryResult MakeDirectory(std::u16string_view path) override;
    NewOutputFile CreateNewOutputFile(std::u16string_view path) override;
    bool RemoveFile(std::u16string_view path) override;
    LocalTime Now() override;
    char16_t PathSeparator() const override { return u'\\'; }
};

}  // namespace zrflash::platform::win32
