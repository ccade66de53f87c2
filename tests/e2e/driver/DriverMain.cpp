// zrdriver: drives the running program from outside, as a user and an observer, for the Wine suite.
//
//   zrdriver wait-window <count> [timeout-ms]     exactly count main windows become visible
//   zrdriver check-window                         the window as the definition says
//   zrdriver check-tab-order                      Tab cycles through the focusable controls
//   zrdriver window-rect                          "left top width height" of the window on screen
//   zrdriver wait-messagebox <title> <text-name> [timeout-ms]
//                                                 a box with that title and text; presses OK.
//                                                 Exit code 3 when no box came.
//   zrdriver find-messagebox <title> <text-name> [timeout-ms]
//                                                 the same, but leaves the box open and prints its
//                                                 handle. Exit code 3 when no box came.
//   zrdriver press-ok <handle>                    presses OK on that box; it must go away
//   zrdriver click <control>                      a click on a control
//   zrdriver tab-press <control>                  Tab until the control has the focus, then Space
//   zrdriver text <control|caption>               the control's text (or the caption), UTF-8
//   zrdriver lines                                the log's lines, one a line (UTF-8)
//   zrdriver close                                closes every main window as its close button does
//   zrdriver wait-line <text-name> [timeout-ms]   a log line equal to that text appears
//   zrdriver wait-text <control|caption> <text-name> [timeout-ms]
//                                                 the control's text (or the caption) becomes that text
//   zrdriver last-line <text-name> [timeout-ms]   the log ends with that line
//   zrdriver wait-enabled <control> <0|1> [timeout-ms]
//   zrdriver progress                             "position maximum" of the progress bar Pr1
//   zrdriver wait-progress <page> [timeout-ms]    the upload has committed that many pages
//   zrdriver watch-upload [timeout-ms]            Pr1 climbs page by page until the success line
//   zrdriver watch-backup [timeout-ms]            clicks B1; the window stays alive and Pr1 climbs
//                                                 during the backup inside the click
//   zrdriver update-time [timeout-ms]             clicks B1; seconds until the success line, and the
//                                                 click's and the line's performance-counter ms
//   zrdriver update-report <trace> <cost-ms> <click-ms> <success-ms> <title...>
//                                                 the phases of the update in the double's trace
//                                                 beside their floors (see UpdateReport.h)
//   zrdriver documents-folder                     the shell's documents folder (CSIDL_PERSONAL)
//   zrdriver hint <control> [timeout-ms]          the mouse rests on the control; its hint shows,
//                                                 as the definition says
//   zrdriver checked <control>                    "1" or "0" for a check box
//   zrdriver wait-checked <control> <0|1> [timeout-ms]
//   zrdriver sim <word>...                        commands to the simulated devices, separated by a
//                                                 lone ";"; prints the reply lines
//   zrdriver sim-expect <command> <reply> [timeout-ms]
//                                                 repeats the command until it answers that reply
//   zrdriver hold <ms>                            does nothing for that long (keeps Wine's services up)
//
// Texts that the program shows are named (see ExpectedTexts.h), not spelled on the command line.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindowDefinition.h"
#include "tests/e2e/driver/BackupWatch.h"
#include "tests/e2e/driver/ExpectedTexts.h"
#include "tests/e2e/driver/Findings.h"
#include "tests/e2e/driver/HintCheck.h"
#include "tests/e2e/driver/Keyboard.h"
#include "tests/e2e/driver/LogList.h"
#include "tests/e2e/driver/MessageBoxes.h"
#include "tests/e2e/driver/UpdateReport.h"
#include "tests/e2e/driver/ProgramWindow.h"
#include "tests/e2e/driver/SimControl.h"
#include "tests/e2e/driver/UpdateWatch.h"
#include "tests/e2e/driver/WindowCheck.h"

namespace zrflash::e2e {
namespace {

constexpr int kWaitMs = 20'000;

// Polls until the check holds; false on time-out.
template <class Check>
bool WaitFor(int timeoutMs, Check check) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        if (check()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
}

int Timeout(const std::vector<std::wstring>& arguments, std::size_t index) {
    return arguments.size() > index ? _wtoi(arguments[index].c_str()) : kWaitMs;
}

// The words from first on, a lone ";" starting a new command line.
std::string Joined(const std::vector<std::wstring>& arguments, std::size_t first) {
    std::string text;
    for (std::size_t index = first; index < arguments.size(); ++index) {
        if (arguments[index] == L";") {
            text += '\n';
            continue;
        }
        if (!text.empty() && text.back() != '\n') text += ' ';
        text += Utf8(arguments[index]);
    }
    return text;
}

bool EveryLineOk(const std::string& reply) {
    if (reply.empty()) return false;
    for (std::size_t start = 0; start < reply.size();) {
        if (reply.compare(start, 2, "ok") != 0) return false;
        const auto end = reply.find('\n', start);
        start = end == std::string::npos ? reply.size() : end + 1;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: zrdriver <command> [arguments]; see DriverMain.cpp\n");
    return 2;
}

HWND RequireWindow() {
    HWND window = WaitForMainWindows(1, kWaitMs);
    if (window == nullptr) std::printf("FAIL no single main window within %d ms\n", kWaitMs);
    return window;
}

constexpr int kNoMessageBox = 3;

int WaitMessageBox(const std::wstring& title, const std::wstring& textName, int timeoutMs, bool press) {
    const auto text = NamedText(textName);
    if (!text) return Usage();
    HWND box = WaitForMessageBox(title, timeoutMs);
    if (box == nullptr) {
        std::printf("FAIL no message box titled \"%s\"\n", Utf8(title).c_str());
        return kNoMessageBox;
    }
    Findings findings;
    findings.Equal("message box text", Utf8(Wide(*text)), Utf8(MessageBoxText(box)));
    if (press)
        PressOk(box);
    else
        std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(box)));
    return findings.ExitCode();
}

int PressOkOn(const std::wstring& handle) {
    HWND box = reinterpret_cast<HWND>(static_cast<UINT_PTR>(_wcstoui64(handle.c_str(), nullptr, 10)));
    if (box == nullptr || !IsWindow(box)) {
        std::printf("FAIL no box %s\n", Utf8(handle).c_str());
        return 1;
    }
    PressOk(box);
    if (WaitFor(kWaitMs, [&] { return !IsWindow(box); })) return 0;
    std::printf("FAIL the box %s is still there\n", Utf8(handle).c_str());
    return 1;
}

using Arguments = std::vector<std::wstring>;

// A command's verdict: "ok" when every finding held, the FAIL lines otherwise.
int Verdict(const Findings& findings) {
    if (findings.ExitCode() == 0) std::printf("ok\n");
    return findings.ExitCode();
}

// The named control of the program's window, or a finding that it is missing.
HWND Control(HWND window, const std::string& name, Findings& findings) {
    HWND control = ControlWindow(window, app::MainWindowDefinition(), name);
    if (control == nullptr) findings.Fail("no control " + name);
    return control;
}

// A control, or the window itself for "caption": what text commands read.
HWND TextHolder(HWND window, const std::string& name, Findings& findings) {
    return name == "caption" ? window : Control(window, name, findings);
}

// Commands that need no program window.

int WaitWindowCommand(const Arguments& arguments) {
    const auto count = static_cast<std::size_t>(_wtoi(arguments[1].c_str()));
    if (WaitForMainWindows(count, Timeout(arguments, 2)) != nullptr) return 0;
    std::printf("FAIL %zu main windows expected, %zu visible\n", count, MainWindows().size());
    return 1;
}

int HoldCommand(const Arguments& arguments) {
    Sleep(static_cast<DWORD>(_wtoi(arguments[1].c_str())));
    return 0;
}

int SimCommandLines(const Arguments& arguments) {
    const std::string reply = SimCommand(Joined(arguments, 1), 5000);
    std::printf("%s\n", reply.empty() ? "FAIL no reply" : reply.c_str());
    return EveryLineOk(reply) ? 0 : 1;
}

int SimExpectCommand(const Arguments& arguments) {
    const std::string expected = Utf8(arguments[2]);
    std::string reply;
    if (WaitFor(Timeout(arguments, 3), [&] { return (reply = SimCommand(Utf8(arguments[1]), 5000)) == expected; })) {
        std::printf("ok %s\n", reply.c_str());
        return 0;
    }
    std::printf("FAIL %s: expected \"%s\", got \"%s\"\n", Utf8(arguments[1]).c_str(), expected.c_str(), reply.c_str());
    return 1;
}

int DocumentsFolderCommand(const Arguments&) {
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PERSONAL, FALSE)) {
        std::printf("FAIL no documents folder\n");
        return 1;
    }
    std::printf("%s\n", Utf8(folder).c_str());
    return 0;
}

int CloseCommand(const Arguments&) {
    for (HWND window : MainWindows()) PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

// Commands on the program's one main window.

int WindowRectCommand(const Arguments&, HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int ClickCommand(const Arguments& arguments, HWND window) {
    Findings findings;
    if (HWND control = Control(window, Utf8(arguments[1]), findings)) PostMessageW(control, BM_CLICK, 0, 0);
    return Verdict(findings);
}

int TabPressCommand(const Arguments& arguments, HWND window) {
    const std::string name = Utf8(arguments[1]);
    HWND control = ControlWindow(window, app::MainWindowDefinition(), name);
    std::string path;
    for (int presses = 0; presses < 16 && control != nullptr && FocusedWindow(window) != control; ++presses) {
        path += (path.empty() ? "" : " -> ") + ControlName(window, app::MainWindowDefinition(), PressTab(window));
    }
    std::printf("tab: %s\n", path.c_str());
    Findings findings;
    if (control == nullptr || FocusedWindow(window) != control)
        findings.Fail("Tab never reached " + name);
    else
        PressSpace(control);
    return Verdict(findings);
}

int TextCommand(const Arguments& arguments, HWND window) {
    Findings findings;
    HWND target = TextHolder(window, Utf8(arguments[1]), findings);
    if (target == nullptr) return Verdict(findings);
    std::printf("%s\n", Utf8(TextOf(target)).c_str());
    return 0;
}

int ProgressCommand(const Arguments&, HWND window) {
    const Progress progress = ProgressOf(window);
    std::printf("%ld %ld\n", progress.position, progress.maximum);
    return 0;
}

int WaitProgressCommand(const Arguments& arguments, HWND window) {
    Findings findings;
    Progress progress;
    if (!WaitForPage(window, _wtol(arguments[1].c_str()), Timeout(arguments, 2), progress)) {
        findings.Fail("the upload did not reach page " + Utf8(arguments[1]) + ": the bar shows " +
                      std::to_string(progress.position) + " of " + std::to_string(progress.maximum));
    } else {
        std::printf("page %ld of %ld\n", progress.position, progress.maximum);
    }
    return Verdict(findings);
}

int UpdateTimeCommand(const Arguments& arguments, HWND window) {
    const UpdateTimes times = TimeUpdate(window, Timeout(arguments, 1));
    if (times.completed) {
        std::printf("%.3f %.3f %.3f\n", (times.successMs - times.clickMs) / 1000.0, times.clickMs, times.successMs);
        return 0;
    }
    Findings findings;
    findings.Fail("no success line");
    return Verdict(findings);
}

int LinesCommand(const Arguments&, HWND window) {
    for (const auto& line : LogLines(window)) std::printf("%s\n", Utf8(line).c_str());
    return 0;
}

int LastLineCommand(const Arguments& arguments, HWND window) {
    const auto text = NamedText(arguments[1]);
    if (!text) return Usage();
    const std::wstring wanted = Wide(*text);
    std::wstring last;
    Findings findings;
    if (!WaitFor(Timeout(arguments, 2), [&] { return (last = LastLogLine(window)) == wanted; })) {
        findings.Equal("last log line", Utf8(wanted), Utf8(last));
    }
    return Verdict(findings);
}

int WaitLineCommand(const Arguments& arguments, HWND window) {
    const auto text = NamedText(arguments[1]);
    if (!text) return Usage();
    const std::wstring wanted = Wide(*text);
    const bool seen = WaitFor(Timeout(arguments, 2), [&] {
        const auto lines = LogLines(window);
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    });
    Findings findings;
    if (!seen) findings.Fail("no log line \"" + Utf8(wanted) + "\"");
    return Verdict(findings);
}

int WaitTextCommand(const Arguments& arguments, HWND window) {
    const auto text = NamedText(arguments[2]);
    if (!text) return Usage();
    const std::wstring wanted = Wide(*text);
    const std::string name = Utf8(arguments[1]);
    Findings findings;
    HWND target = TextHolder(window, name, findings);
    std::wstring seen;
    if (target != nullptr && !WaitFor(Timeout(arguments, 3), [&] { return (seen = TextOf(target)) == wanted; })) {
        findings.Equal(name + " text", Utf8(wanted), Utf8(seen));
    }
    return Verdict(findings);
}

// Waits until a control's flag (enabled, checked) is as the command's second argument says.
int WaitFlag(const Arguments& arguments, HWND window, const char* what, bool (*flag)(HWND)) {
    const std::string name = Utf8(arguments[1]);
    const bool wanted = arguments[2] == L"1";
    Findings findings;
    HWND control = Control(window, name, findings);
    if (control != nullptr && !WaitFor(Timeout(arguments, 3), [&] { return flag(control) == wanted; })) {
        findings.Equal(name + " " + what, wanted, !wanted);
    }
    return Verdict(findings);
}

bool IsEnabled(HWND control) { return IsWindowEnabled(control) != FALSE; }
bool IsChecked(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int WaitEnabledCommand(const Arguments& arguments, HWND window) {
    return WaitFlag(arguments, window, "enabled", IsEnabled);
}

int WaitCheckedCommand(const Arguments& arguments, HWND window) {
    return WaitFlag(arguments, window, "checked", IsChecked);
}

int CheckedCommand(const Arguments& arguments, HWND window) {
    Findings findings;
    HWND control = Control(window, Utf8(arguments[1]), findings);
    if (control == nullptr) return Verdict(findings);
    std::printf("%d\n", IsChecked(control) ? 1 : 0);
    return 0;
}

int HintCommand(const Arguments& arguments, HWND window) {
    const std::string name = Utf8(arguments[1]);
    const auto& definition = app::MainWindowDefinition();
    const auto entry = std::find_if(definition.controls.begin(), definition.controls.end(),
                                    [&](const auto& control) { return control.name == name; });
    Findings findings;
    HWND control = ControlWindow(window, definition, name);
    if (control == nullptr || entry == definition.controls.end()) {
        findings.Fail("no control " + name);
    } else {
        const std::wstring shown = HintShownFor(window, control, Timeout(arguments, 2));
        findings.Equal(name + " hint (" + (IsWindowEnabled(control) ? "enabled" : "disabled") + ")",
                       Utf8(Wide(entry->hint)), Utf8(shown));
    }
    return Verdict(findings);
}

// A check that reports its findings.
template <void (*Check)(HWND, Findings&)>
int FindingsCommand(const Arguments&, HWND window) {
    Findings findings;
    Check(window, findings);
    return Verdict(findings);
}

// A watch that takes a time-out and reports its findings.
template <void (*Watch)(HWND, int, Findings&)>
int WatchCommand(const Arguments& arguments, HWND window) {
    Findings findings;
    Watch(window, Timeout(arguments, 1), findings);
    return Verdict(findings);
}

struct Command {
    const wchar_t* name;
    std::size_t leastArguments;                  // the command's own name included
    std::size_t mostArguments;                   // kAny: further words are not looked at
    int (*run)(const Arguments&);                // for commands that need no window
    int (*runOnWindow)(const Arguments&, HWND);  // for commands on the program's window
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

const Command kCommands[] = {
    {L"wait-window", 2, kAny, WaitWindowCommand, nullptr},
    {L"wait-messagebox", 3, kAny, [](const Arguments& a) { return WaitMessageBox(a[1], a[2], Timeout(a, 3), true); },
     nullptr},
    {L"find-messagebox", 3, kAny, [](const Arguments& a) { return WaitMessageBox(a[1], a[2], Timeout(a, 3), false); },
     nullptr},
    {L"press-ok", 2, 2, [](const Arguments& a) { return PressOkOn(a[1]); }, nullptr},
    {L"hold", 2, 2, HoldCommand, nullptr},
    {L"sim", 2, kAny, SimCommandLines, nullptr},
    {L"sim-expect", 3, kAny, SimExpectCommand, nullptr},
    {L"documents-folder", 1, kAny, DocumentsFolderCommand, nullptr},
    {L"close", 1, kAny, CloseCommand, nullptr},
    {L"check-window", 1, kAny, nullptr, FindingsCommand<CheckWindow>},
    {L"check-tab-order", 1, kAny, nullptr, FindingsCommand<CheckTabOrder>},
    {L"window-rect", 1, kAny, nullptr, WindowRectCommand},
    {L"click", 2, 2, nullptr, ClickCommand},
    {L"tab-press", 2, 2, nullptr, TabPressCommand},
    {L"text", 2, 2, nullptr, TextCommand},
    {L"progress", 1, kAny, nullptr, ProgressCommand},
    {L"wait-progress", 2, kAny, nullptr, WaitProgressCommand},
    {L"watch-upload", 1, kAny, nullptr, WatchCommand<WatchUpload>},
    {L"watch-backup", 1, kAny, nullptr, WatchCommand<WatchBackup>},
    {L"update-time", 1, kAny, nullptr, UpdateTimeCommand},
    {L"update-report", 6, kAny, UpdateReportCommand, nullptr},
    {L"lines", 1, kAny, nullptr, LinesCommand},
    {L"last-line", 2, kAny, nullptr, LastLineCommand},
    {L"wait-line", 2, kAny, nullptr, WaitLineCommand},
    {L"wait-text", 3, kAny, nullptr, WaitTextCommand},
    {L"wait-enabled", 3, kAny, nullptr, WaitEnabledCommand},
    {L"wait-checked", 3, kAny, nullptr, WaitCheckedCommand},
    {L"hint", 2, kAny, nullptr, HintCommand},
    {L"checked", 2, 2, nullptr, CheckedCommand},
};

int Run(const Arguments& arguments) {
    if (arguments.empty()) return Usage();
    for (const Command& command : kCommands) {
        if (arguments[0] != command.name) continue;
        if (arguments.size() < command.leastArguments || arguments.size() > command.mostArguments) return Usage();
        if (command.run != nullptr) return command.run(arguments);
        HWND window = RequireWindow();
        return window == nullptr ? 1 : command.runOnWindow(arguments, window);
    }
    return Usage();
}

}  // namespace
}  // namespace zrflash::e2e

int wmain(int count, wchar_t** values) {
    std::vector<std::wstring> arguments(values + 1, values + count);
    return zrflash::e2e::Run(arguments);
}
