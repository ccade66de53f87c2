// The optional queries a port leaves out answer "not supported" ("not implemented" for the
// report queries), and a port without them hands out this default.
#include "hid/HidQueries.h"
#include "hid/HidSystem.h"

namespace zrflash::hid {

// One function-local static is shared by every HidSystem that does not override Queries. It is
// initialized once, even when first called from several threads. HidQueries declares no fields, so
// every caller gets the same default answers.
HidQueries& HidSystem::Queries() {
    static HidQueries none;
    return none;
}

// The out count is set to 0 before failing, so a caller that reads transferred after a false
// result never sees a stale count.
bool HidQueries::ReadFile(HidHandle, std::span<std::uint8_t>, std::uint32_t& transferred) {
    transferred = 0;
    return false;
}
// Clears the count for the same reason as ReadFile; no byte of the report is sent.
bool HidQueries::WriteFile(HidHandle, std::span<const std::uint8_t>, std::uint32_t& transferred) {
    transferred = 0;
    return false;
}
// Clears returned like the transfer counts; neither buffer is read or written.
bool HidQueries::DeviceIoControl(HidHandle, std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t>,
                                 std::uint32_t& returned) {
    returned = 0;
    return false;
}

// The report queries fail only through their status. Unlike the bool calls above, they leave their
// out lengths and buffers as the caller passed them.
HidpStatus HidQueries::GetSpecificButtonCaps(PreparsedDataHandle, const HidpParameters&, std::span<HidpButtonCaps>,
                                             std::uint16_t&) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::GetSpecificValueCaps(PreparsedDataHandle, const HidpParameters&, std::span<HidpValueCaps>,
                                            std::uint16_t&) {
    return kHidpStatusNotImplemented;
}
// length keeps the caller's value, so check the status, not the length.
HidpStatus HidQueries::GetLinkCollectionNodes(PreparsedDataHandle, std::span<HidpLinkCollectionNode>, std::uint32_t&) {
    return kHidpStatusNotImplemented;
}
// Neither the list nor the report is touched, and length stays at the caller's capacity.
HidpStatus HidQueries::GetData(PreparsedDataHandle, std::uint32_t, std::span<HidpData>, std::uint32_t&,
                               std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// No report byte changes, so the report stays as the caller filled it.
HidpStatus HidQueries::SetData(PreparsedDataHandle, std::uint32_t, std::span<HidpData>, std::uint32_t&,
                               std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// usageLength keeps its input capacity instead of dropping to 0, so it cannot be read as a count
// of usages found.
HidpStatus HidQueries::GetUsages(PreparsedDataHandle, const HidpParameters&, std::span<std::uint16_t>, std::uint32_t&,
                                 std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::GetUsagesEx(PreparsedDataHandle, const HidpParameters&, std::span<HidpUsageAndPage>,
                                   std::uint32_t&, std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::SetUsages(PreparsedDataHandle, const HidpParameters&, std::span<std::uint16_t>, std::uint32_t&,
                                 std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// Like SetUsages, it leaves every usage in the report as it was.
HidpStatus HidQueries::UnsetUsages(PreparsedDataHandle, const HidpParameters&, std::span<std::uint16_t>, std::uint32_t&,
                                   std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// value is not written; a caller that ignores the status reads whatever it held before.
HidpStatus HidQueries::GetUsageValue(PreparsedDataHandle, const HidpParameters&, std::uint32_t&,
                                     std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::GetScaledUsageValue(PreparsedDataHandle, const HidpParameters&, std::int32_t&,
                                           std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::SetUsageValue(PreparsedDataHandle, const HidpParameters&, std::uint32_t,
                                     std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::SetScaledUsageValue(PreparsedDataHandle, const HidpParameters&, std::int32_t,
                                           std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// The value buffer keeps its previous contents.
HidpStatus HidQueries::GetUsageValueArray(PreparsedDataHandle, const HidpParameters&, std::span<std::uint8_t>,
                                          std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
HidpStatus HidQueries::SetUsageValueArray(PreparsedDataHandle, const HidpParameters&, std::span<std::uint8_t>,
                                          std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}
// length is not written here either.
HidpStatus HidQueries::GetExtendedAttributes(PreparsedDataHandle, std::uint32_t, std::uint16_t, std::span<std::uint8_t>,
                                             std::uint32_t&) {
    return kHidpStatusNotImplemented;
}
// The report is neither zeroed nor given its ID byte, so a caller must check the status before
// sending a report prepared with it.
HidpStatus HidQueries::InitializeReportForID(PreparsedDataHandle, std::uint32_t, std::uint8_t,
                                             std::span<std::uint8_t>) {
    return kHidpStatusNotImplemented;
}

}  // namespace zrflash::hid
