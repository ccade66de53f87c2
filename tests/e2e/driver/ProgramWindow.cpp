// Finds the program's windows from outside the process and reads their controls.
#include "tests/e2e/driver/ProgramWindow.h"

#include "platform/win32/Win32Names.h"

namespace zrflash::e2e {

// Every top-level window of the program's class, in FindWindowExW's order, hidden ones skipped;
// passing the last window found continues the search after it.
std::vector<HWND> MainWindows() {
    std::vector<HWND> windows;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, platform::win32::kMainWindowClass, nullptr)) != nullptr) {
        if (IsWindowVisible(window)) windows.push_back(window);
    }
    return windows;
}

HWND WaitForMainWindows(std::size_t count, int timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        const auto windows = MainWindows();
        // The count must match exactly. For a count of zero the desktop window is returned,
        // because nullptr means time-out.
        if (windows.size() == count) return count == 0 ? GetDesktopWindow() : windows.front();
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(10);
    }
}

namespace {

// Carries the wanted control ID into MatchId and the match back out; found stays null when no
// child has the ID.
struct Search {
    int id;
    HWND found;
};

// Returning FALSE stops EnumChildWindows at the first child with the ID.
BOOL CALLBACK MatchId(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

// Only the first control with that name counts. Its index in the definition becomes the ID through
// ControlId, and a name not in the definition gives nullptr.
HWND ControlWindow(HWND mainWindow, const platform::WindowDefinition& definition, const std::string& name) {
    for (std::size_t index = 0; index < definition.controls.size(); ++index) {
        if (definition.controls[index].name != name) continue;
        Search search{platform::win32::ControlId(index), nullptr};
        EnumChildWindows(mainWindow, MatchId, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    return nullptr;
}

std::string ControlName(HWND mainWindow, const platform::WindowDefinition& definition, HWND control) {
    if (control == nullptr) return "(none)";
    if (control == mainWindow) return "(window)";
    // The reverse of ControlId, taking IDs to run from kFirstControlId in definition order; an ID
    // of kFirstControlId + 2 names the third control.
    const int index = GetDlgCtrlID(control) - platform::win32::kFirstControlId;
    if (index < 0 || static_cast<std::size_t>(index) >= definition.controls.size()) return "(unknown)";
    return definition.controls[static_cast<std::size_t>(index)].name;
}

std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    // SMTO_ABORTIFHUNG and the 2 s limit keep a hung program from stalling the driver; any failure
    // reads as an empty text.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
    // One extra char for the terminator WM_GETTEXT writes; the resize below keeps only the chars
    // it copied.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             2000, &copied)) {
        return L"";
    }
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    // A name longer than the 64-char buffer comes back cut short; failure gives an empty string.
    const int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

RECT RectIn(HWND mainWindow, HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Converts both corners from screen coordinates to the main window's client coordinates.
    MapWindowPoints(HWND_DESKTOP, mainWindow, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The focus is read through the window's own GUI thread, since GetFocus reports only the calling
// thread's focus; null when the thread info cannot be read.
HWND FocusedWindow(HWND mainWindow) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(mainWindow, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The first call measures the UTF-8 length and the second fills the string; a failed measure
    // yields an empty result.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// Reinterprets UTF-16 code units as wchar_t, which holds where wchar_t is 16 bits, as on Windows.
std::wstring Wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

}  // namespace zrflash::e2e
