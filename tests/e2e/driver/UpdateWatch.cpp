// Watches a firmware update from outside: the progress bar Pr1 and the log's closing line.
#include "tests/e2e/driver/UpdateWatch.h"

#include <commctrl.h>

#include <cstdio>
#include <set>

#include "app/MainWindowDefinition.h"
#include "tests/e2e/driver/ExpectedTexts.h"
#include "tests/e2e/driver/LogList.h"
#include "tests/e2e/driver/ProgramWindow.h"

namespace zrflash::e2e {
namespace {

// The bar's maximum during the upload. A bar at this maximum belongs to the upload, or to a backup
// that runs after an upload has set that range.
constexpr long kPages = 224;
// The settings backup leaves the bar at its last line until the first page is committed.
constexpr long kBackupEnd = 127;

// The log line that marks a finished update, looked up by name among the expected texts.
std::wstring SuccessLine() { return Wide(*NamedText(L"success")); }

// Queries the bar with a five-second time-out and SMTO_ABORTIFHUNG. Returns -1 when the call fails
// or times out, which is why -1 in Progress means no answer.
long Ask(HWND bar, UINT message, WPARAM wParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(bar, message, wParam, 0, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
    return static_cast<long>(result);
}

}  // namespace

Progress ProgressOf(HWND mainWindow) {
    HWND bar = ControlWindow(mainWindow, app::MainWindowDefinition(), "Pr1");
    if (bar == nullptr) return {};
    // PBM_GETRANGE with FALSE returns the upper limit. A missing Pr1 gives the default {-1, -1}.
    return {Ask(bar, PBM_GETPOS, 0), Ask(bar, PBM_GETRANGE, FALSE)};
}

bool WaitForPage(HWND mainWindow, long page, int timeoutMs, Progress& seen) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    bool uploading = false;
    for (;;) {
        seen = ProgressOf(mainWindow);
        // Only a position strictly between 0 and 127 at the page maximum proves the upload has
        // begun. A bar still at 127 from the backup cannot satisfy a wait for, say, page 100.
        if (seen.maximum == kPages && seen.position > 0 && seen.position < kBackupEnd) uploading = true;
        // Once an upload sample has been seen, any later sample at or past the page returns true.
        // seen holds the last sample whether the wait succeeds or times out.
        if (uploading && seen.maximum == kPages && seen.position >= page) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(5);
    }
}

namespace {

// The backup moves the bar too (at the upload's maximum, once an upload has run); its end is told
// by its line in the log.
bool BackupReported(HWND mainWindow) {
    const std::wstring saved = Wide(*NamedText(L"settings-saved"));
    const std::wstring notSaved = Wide(*NamedText(L"settings-not-saved"));
    for (const auto& line : LogLines(mainWindow)) {
        if (line == saved || line == notSaved) return true;
    }
    return false;
}

}  // namespace

void WatchUpload(HWND mainWindow, int timeoutMs, Findings& findings) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    std::set<long> pagesSeen;
    long previous = -1;
    bool done = false;
    bool backupOver = false;
    // The loop ends as soon as the log's last line is the success line, or at the deadline; done
    // records which of the two happened.
    while (!(done = LastLogLine(mainWindow) == SuccessLine()) && GetTickCount64() < deadline) {
        // Once the backup's line has appeared this stays true, so the log is no longer scanned on
        // later samples.
        if (!backupOver) backupOver = BackupReported(mainWindow);
        const Progress progress = ProgressOf(mainWindow);
        // A bar at 127 before any upload page was seen is the backup's left-over, not upload
        // progress.
        const bool backupLeftOver = progress.position == kBackupEnd && pagesSeen.empty();
        // Samples count only after the backup is reported and only at the page maximum, so the
        // backup's own movement of the bar is never judged.
        if (backupOver && progress.maximum == kPages && !backupLeftOver) {
            // previous starts at -1, so the first counted sample can never fail.
            if (progress.position < previous) {
                findings.Fail("the progress fell from " + std::to_string(previous) + " to " +
                              std::to_string(progress.position));
            }
            previous = progress.position;
            // Only interior positions count as pages. 0 and the full 224 are left out, so the set
            // measures the movement in between.
            if (progress.position > 0 && progress.position < kPages) pagesSeen.insert(progress.position);
        }
        Sleep(10);
    }
    // Without the success line, no progress check is made.
    if (!done) return findings.Fail("no success line within " + std::to_string(timeoutMs) + " ms");
    const Progress last = ProgressOf(mainWindow);
    std::printf("progress: %zu positions seen during the upload (%ld..%ld), %ld of %ld at the end\n", pagesSeen.size(),
                pagesSeen.empty() ? 0L : *pagesSeen.begin(), pagesSeen.empty() ? 0L : *pagesSeen.rbegin(),
                last.position, last.maximum);
    // Fewer than three distinct interior positions means the bar jumped to its end rather than
    // climbing.
    if (pagesSeen.size() < 3) findings.Fail("the progress bar hardly moved during the upload");
    findings.Equal("progress at the end", kPages, last.position);
    findings.Equal("progress maximum", kPages, last.maximum);
}

UpdateTimes TimeUpdate(HWND mainWindow, int timeoutMs) {
    HWND button = ControlWindow(mainWindow, app::MainWindowDefinition(), "B1");
    LARGE_INTEGER frequency{}, start{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // PostMessageW returns without waiting for the click to be handled, so the counter read just
    // before it stands for the click time.
    PostMessageW(button, BM_CLICK, 0, 0);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (LastLogLine(mainWindow) != SuccessLine()) {
        // On time-out the default UpdateTimes is returned, with completed false.
        if (GetTickCount64() >= deadline) return {};
        Sleep(5);
    }
    QueryPerformanceCounter(&now);
    // Converts a counter reading into milliseconds since the counter's origin, not since the
    // click. For example, 30,000,000 ticks at 10 MHz gives 3000 ms, on the same scale as the
    // trace's times.
    const auto milliseconds = [&frequency](const LARGE_INTEGER& counter) {
        return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    };
    return {true, milliseconds(start), milliseconds(now)};
}

}  // namespace zrflash::e2e
