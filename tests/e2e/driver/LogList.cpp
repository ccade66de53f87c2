// The program's event log read from outside the process.
#include "tests/e2e/driver/LogList.h"

#include "app/MainWindowDefinition.h"
#include "tests/e2e/driver/ProgramWindow.h"

namespace zrflash::e2e {
namespace {

HWND LogWindow(HWND mainWindow) { return ControlWindow(mainWindow, app::MainWindowDefinition(), "LB"); }

// Empty when the item has no text or LB_GETTEXTLEN fails with its negative LB_ERR. The buffer
// holds one extra char for the terminator that LB_GETTEXT writes.
std::wstring Line(HWND list, int index) {
    const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
    // Trims to the count LB_GETTEXT reports, which drops the terminator; a failed copy leaves an
    // empty line.
    line.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return line;
}

}  // namespace

std::vector<std::wstring> LogLines(HWND mainWindow) {
    HWND list = LogWindow(mainWindow);
    std::vector<std::wstring> lines;
    // A failed count is the negative LB_ERR, so the loop then runs zero times and the result is
    // empty.
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) lines.push_back(Line(list, index));
    return lines;
}

// Copies only the final item rather than the whole list; empty when the list has no items.
std::wstring LastLogLine(HWND mainWindow) {
    HWND list = LogWindow(mainWindow);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    return count > 0 ? Line(list, count - 1) : std::wstring();
}

}  // namespace zrflash::e2e
