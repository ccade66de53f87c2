// What one feature-report transfer costs under Wine through the test-double HID.dll, measured
// alone: the Windows port's HID system (as the program calls it) on the first instrument the
// doubles carry, a read command sent and its answer fetched, over and over. Beside it the same
// number of GetFileInformationByHandle calls on the same handle (one wineserver round trip each),
// and, with a modelled latency, how long a transfer then takes. Prints microseconds per call.
#include <windows.h>

#include <array>
#include <cstdio>
#include <vector>

#include "platform/win32/Win32Gui.h"
#include "platform/win32/Win32HidSystem.h"
#include "sim/UpdateTimeline.h"

namespace {

using zrflash::platform::win32::Win32Gui;

constexpr int kExchanges = 5000;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const char* what = argc > 1 && argv[1][0] == L'1' ? "1 ms modelled latency" : "instant answers";
    Win32Gui gui(GetModuleHandleW(nullptr));
    zrflash::platform::win32::Win32HidSystem hid(gui);
    if (!hid.BindLibrary(zrflash::hid::HidLibrary::SetupApi) || !hid.BindLibrary(zrflash::hid::HidLibrary::Hid)) {
        std::printf("FAIL the HID libraries could not be bound\n");
        return 1;
    }
    const auto interfaces = hid.EnumerateInterfaces(hid.Queries().HidGuid());
    zrflash::hid::HidHandle handle = zrflash::hid::HidHandle::None;
    for (const auto& candidate : interfaces.value_or(std::vector<zrflash::hid::HidInterface>{})) {
        const auto opened = hid.Open(candidate.path, zrflash::hid::HidAccess::ReadWrite);
        zrflash::hid::HidAttributes attributes{};
        if (opened != zrflash::hid::HidHandle::None && hid.GetAttributes(opened, attributes) &&
            attributes.VendorID == 0xFF4D) {
            handle = opened;
            break;
        }
        if (opened != zrflash::hid::HidHandle::None) hid.Close(opened);
    }
    if (handle == zrflash::hid::HidHandle::None) {
        std::printf("FAIL no instrument on the test doubles' bus\n");
        return 1;
    }

    // A read of the firmware state cell: the command in byte 18, the address in bytes 1 and 2.
    std::array<std::uint8_t, 19> request{};
    request[1] = 0x03;
    request[2] = 0xFF;
    request[18] = 21;
    std::array<std::uint8_t, 19> answer{};
    std::vector<double> transfers;
    transfers.reserve(2 * kExchanges);
    int failed = 0;
    for (int i = 0; i < kExchanges; ++i) {
        std::int64_t before = Win32Gui::NowMicroseconds();
        failed += hid.SetFeature(handle, request) ? 0 : 1;
        std::int64_t after = Win32Gui::NowMicroseconds();
        transfers.push_back(static_cast<double>(after - before));
        before = after;
        failed += hid.GetFeature(handle, answer) ? 0 : 1;
        after = Win32Gui::NowMicroseconds();
        transfers.push_back(static_cast<double>(after - before));
    }
    const HANDLE file = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
    std::vector<double> queries;
    BY_HANDLE_FILE_INFORMATION information{};
    for (int i = 0; i < kExchanges; ++i) {
        const std::int64_t before = Win32Gui::NowMicroseconds();
        GetFileInformationByHandle(file, &information);
        queries.push_back(static_cast<double>(Win32Gui::NowMicroseconds() - before));
    }
    hid.Close(handle);

    // The statistics of the update's tick periods serve microseconds as well.
    const auto transfer = zrflash::sim::StatisticsOf(transfers);
    const auto query = zrflash::sim::StatisticsOf(queries);
    std::printf("transfer through the test double (%s): %d calls, mean %.1f us, p95 %.1f us, %d failed\n", what,
                2 * kExchanges, transfer.meanMs, transfer.p95Ms, failed);
    std::printf("GetFileInformationByHandle alone: %d calls, mean %.1f us, p95 %.1f us\n", kExchanges, query.meanMs,
                query.p95Ms);
    return failed == 0 ? 0 : 1;
}
