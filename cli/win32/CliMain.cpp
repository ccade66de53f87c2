// Entry point of zrflash-cli.exe: the Win32 system, the Windows HID stack, the simulated bus; the
// console speaks UTF-8.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include "cli/CommandLine.h"
#include "cli/win32/Win32Buses.h"
#include "platform/Utf.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32SystemFiles.h"

int wmain(int argc, wchar_t** argv) {
    // Refused on a console that cannot; the text is UTF-8 either way, which a pipe carries as is.
    SetConsoleOutputCP(CP_UTF8);
    // The 2 ms ticks of the upload and the program's short pauses need a 1 ms system timer.
    const bool raised = zrflash::platform::win32::RaiseTimerResolution();
    zrflash::platform::win32::Win32System system;
    zrflash::cli::CliEnvironment environment{
        system,
        [] { return zrflash::cli::win32::MakeWindowsBus(); },
        [](auto instruments) { return zrflash::cli::win32::MakeSimulatedBus(std::move(instruments)); },
        std::cout,
        std::cerr,
        std::cin,
        _isatty(_fileno(stderr)) != 0,
    };
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view argument(argv[i]);
        arguments.push_back(zrflash::platform::Utf16ToUtf8(std::u16string(argument.begin(), argument.end())));
    }
    const int exitCode = zrflash::cli::RunCommandLine(arguments, environment);
    if (raised) zrflash::platform::win32::LowerTimerResolution();
    return exitCode;
}
