// A device's overlapped handles, raw transfers, buffer counts, configuration and report queries:
// the optional part of the port, which answers "not supported" where the platform has none of it.
#include "hid/THidDevice.h"

#include <algorithm>

namespace zrflash::hid {

// Write mode opens only the overlapped write handle, and every other mode opens the overlapped
// read handle. Each handle is opened once and then reused. The result tells whether that handle is
// open now, and nothing is opened when MayOpen refuses.
bool THidDevice::OpenFileEx(THidOpenExMode Mode) {
    if (!MayOpen()) return false;
    const std::u16string& path = FPnPInfo->DevicePath();
    if (Mode == THidOpenExMode::omhWrite) {
        if (FHidOverlappedWrite == HidHandle::None)
            FHidOverlappedWrite = FSystem.Open(path, HidAccess::OverlappedWrite);
        return FHidOverlappedWrite != HidHandle::None;
    }
    if (FHidOverlappedRead == HidHandle::None) {
        FHidOverlappedRead = FSystem.Open(path, HidAccess::OverlappedRead);
        if (FHidOverlappedRead != HidHandle::None) {
            // A count stored before the handle existed is applied now; zero leaves the platform's
            // default in place.
            if (FNumOverlappedBuffers != 0)
                FSystem.Queries().SetNumInputBuffers(FHidOverlappedRead, FNumOverlappedBuffers);
            int count = 0;
            // The count is read back, so FNumOverlappedBuffers holds what the platform actually
            // took. If the read-back fails, the stored value stays.
            if (FSystem.Queries().GetNumInputBuffers(FHidOverlappedRead, count)) FNumOverlappedBuffers = count;
        }
    }
    return FHidOverlappedRead != HidHandle::None;
}

void THidDevice::CloseFileEx(THidOpenExMode Mode) {
    // Read mode picks the read handle; any other mode picks the write handle.
    HidHandle& handle = Mode == THidOpenExMode::omhRead ? FHidOverlappedRead : FHidOverlappedWrite;
    if (handle != HidHandle::None) FSystem.Close(handle);
    handle = HidHandle::None;
    // Forgetting the count means a stale value is not applied on the next open of the read handle.
    if (Mode == THidOpenExMode::omhRead) FNumOverlappedBuffers = 0;
}

// Returns false when the handle is not open; unlike the transfers, this never opens one.
bool THidDevice::CancelIO(THidOpenExMode Mode) {
    const HidHandle handle = Mode == THidOpenExMode::omhRead ? FHidOverlappedRead : FHidOverlappedWrite;
    return handle != HidHandle::None && FSystem.Queries().CancelIo(handle);
}

// Zero when the overlapped read handle is not open.
std::uint32_t THidDevice::HidOverlappedReadResult() {
    return FHidOverlappedRead == HidHandle::None ? 0 : FSystem.Queries().TransferResult(FHidOverlappedRead);
}

// Zero when the overlapped write handle is not open.
std::uint32_t THidDevice::HidOverlappedWriteResult() {
    return FHidOverlappedWrite == HidHandle::None ? 0 : FSystem.Queries().TransferResult(FHidOverlappedWrite);
}

// Opens the read handle on demand and only starts the read. The outcome is collected later through
// HidOverlappedReadResult.
bool THidDevice::ReadFileEx(std::span<std::uint8_t> Report) {
    return OpenFileEx(THidOpenExMode::omhRead) && FSystem.Queries().StartRead(FHidOverlappedRead, Report);
}

// Opens the write handle on demand and only starts the write. The outcome is collected later
// through HidOverlappedWriteResult.
bool THidDevice::WriteFileEx(std::span<const std::uint8_t> Report) {
    return OpenFileEx(THidOpenExMode::omhWrite) && FSystem.Queries().StartWrite(FHidOverlappedWrite, Report);
}

// This and the calls below use the ordinary handle from OpenFile, opened on demand, not the
// overlapped handles.
bool THidDevice::FlushQueue() { return OpenFile() && FSystem.Queries().FlushQueue(FHidFileHandle); }

bool THidDevice::ReadFile(std::span<std::uint8_t> Buffer, std::uint32_t& BytesRead) {
    // Zeroed first, so a failed open reports zero bytes read.
    BytesRead = 0;
    return OpenFile() && FSystem.Queries().ReadFile(FHidFileHandle, Buffer, BytesRead);
}

bool THidDevice::WriteFile(std::span<const std::uint8_t> Buffer, std::uint32_t& BytesWritten) {
    // Zeroed first, so a failed open reports zero bytes written.
    BytesWritten = 0;
    return OpenFile() && FSystem.Queries().WriteFile(FHidFileHandle, Buffer, BytesWritten);
}

bool THidDevice::DeviceIoControl(std::uint32_t IoControlCode, std::span<const std::uint8_t> InBuffer,
                                 std::span<std::uint8_t> OutBuffer, std::uint32_t& BytesReturned) {
    // Zeroed first, so a failed open reports zero bytes returned.
    BytesReturned = 0;
    return OpenFile() &&
           FSystem.Queries().DeviceIoControl(FHidFileHandle, IoControlCode, InBuffer, OutBuffer, BytesReturned);
}

bool THidDevice::GetInputReport(std::span<std::uint8_t> Report) {
    return OpenFile() && FSystem.Queries().GetInputReport(FHidFileHandle, Report);
}

bool THidDevice::SetOutputReport(std::span<const std::uint8_t> Report) {
    return OpenFile() && FSystem.Queries().SetOutputReport(FHidFileHandle, Report);
}

// The count goes to the ordinary handle. FNumInputBuffers changes only when the read-back
// succeeds, and keeps its old value otherwise.
void THidDevice::SetNumInputBuffers(int Count) {
    if (!OpenFile()) return;
    FSystem.Queries().SetNumInputBuffers(FHidFileHandle, Count);
    int taken = 0;
    if (FSystem.Queries().GetNumInputBuffers(FHidFileHandle, taken)) FNumInputBuffers = taken;
}

// If this call opens the read handle, OpenFileEx first applies the previously stored count. This
// count is then applied over it.
void THidDevice::SetNumOverlappedBuffers(int Count) {
    if (!OpenFileEx(THidOpenExMode::omhRead)) return;
    FSystem.Queries().SetNumInputBuffers(FHidOverlappedRead, Count);
    int taken = 0;
    if (FSystem.Queries().GetNumInputBuffers(FHidOverlappedRead, taken)) FNumOverlappedBuffers = taken;
}

HidConfiguration THidDevice::Configuration() {
    HidConfiguration configuration{};
    // Any failure returns an all-zero configuration, never a partly filled one.
    if (!OpenFile() || !FSystem.Queries().GetConfiguration(FHidFileHandle, configuration)) configuration = {};
    return configuration;
}

void THidDevice::SetConfiguration(const HidConfiguration& Config) {
    // Ignored without notice when the handle cannot be opened.
    if (OpenFile()) FSystem.Queries().SetConfiguration(FHidFileHandle, Config);
}

// The order matters: report type, usage page, link collection, then usage.
HidpParameters THidDevice::Parameters() const {
    return {FReportTypeParam, FUsagePageParam, FLinkCollectionParam, FUsageParam};
}

// When MayOpen refuses, the lengths keep their previous values. The button list length is always
// copied from the usage list length.
void THidDevice::RecomputeListLengths() {
    if (!MayOpen()) return;
    const PreparsedDataHandle data = PreparsedData();
    FMaxDataListLength = FSystem.Queries().MaxDataListLength(data, FReportTypeParam);
    FMaxUsageListLength = FSystem.Queries().MaxUsageListLength(data, FReportTypeParam, FUsagePageParam);
    FMaxButtonListLength = FMaxUsageListLength;
}

// Recomputes at once so the list lengths follow the new report type.
void THidDevice::SetReportTypeParam(std::uint32_t Value) {
    FReportTypeParam = Value;
    RecomputeListLengths();
}

// Recomputes at once so the usage and button list lengths follow the new usage page.
void THidDevice::SetUsagePageParam(std::uint16_t Value) {
    FUsagePageParam = Value;
    RecomputeListLengths();
}

HidpLinkCollectionNode THidDevice::GetLinkCollectionNode(std::uint16_t Idx) {
    // The nodes are fetched once and cached. If the capability count is zero or the call fails,
    // the cache stays empty and the next call tries again.
    if (FLinkCollection.empty()) {
        const std::uint16_t count = Caps().NumberLinkCollectionNodes;
        if (count != 0) {
            std::vector<HidpLinkCollectionNode> nodes(count);
            std::uint32_t length = count;
            if (FSystem.Queries().GetLinkCollectionNodes(PreparsedData(), nodes, length) == kHidpStatusSuccess) {
                // Example: the capabilities report 4 nodes but the platform returns 3, so 3 nodes
                // are cached. Index 3 then gets a default node.
                nodes.resize(std::min<std::size_t>(length, count));
                FLinkCollection = std::move(nodes);
            }
        }
    }
    // An index past the cached nodes returns a default-constructed node.
    return Idx < FLinkCollection.size() ? FLinkCollection[Idx] : HidpLinkCollectionNode{};
}

// Every query of the family answers kHidpStatusNull without a platform call when the device
// may not be opened.
#define ZR_HIDP_QUERY(call) return MayOpen() ? FSystem.Queries().call : kHidpStatusNull

// Passes zero for usage page, link collection and usage; the specific variant passes the stored
// parameters.
HidpStatus THidDevice::GetButtonCaps(std::span<HidpButtonCaps> ButtonCaps, std::uint16_t& Count) {
    ZR_HIDP_QUERY(GetSpecificButtonCaps(PreparsedData(), {FReportTypeParam, 0, 0, 0}, ButtonCaps, Count));
}
// Passes zero for usage page, link collection and usage; the specific variant passes the stored
// parameters.
HidpStatus THidDevice::GetValueCaps(std::span<HidpValueCaps> ValueCaps, std::uint16_t& Count) {
    ZR_HIDP_QUERY(GetSpecificValueCaps(PreparsedData(), {FReportTypeParam, 0, 0, 0}, ValueCaps, Count));
}
HidpStatus THidDevice::GetSpecificButtonCaps(std::span<HidpButtonCaps> ButtonCaps, std::uint16_t& Count) {
    ZR_HIDP_QUERY(GetSpecificButtonCaps(PreparsedData(), Parameters(), ButtonCaps, Count));
}
HidpStatus THidDevice::GetSpecificValueCaps(std::span<HidpValueCaps> ValueCaps, std::uint16_t& Count) {
    ZR_HIDP_QUERY(GetSpecificValueCaps(PreparsedData(), Parameters(), ValueCaps, Count));
}
// The data calls pass only the report type, not the other stored parameters.
HidpStatus THidDevice::GetData(std::span<HidpData> DataList, std::uint32_t& DataLength,
                               std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetData(PreparsedData(), FReportTypeParam, DataList, DataLength, Report));
}
HidpStatus THidDevice::SetData(std::span<HidpData> DataList, std::uint32_t& DataLength,
                               std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(SetData(PreparsedData(), FReportTypeParam, DataList, DataLength, Report));
}
HidpStatus THidDevice::GetUsages(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                 std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetUsages(PreparsedData(), Parameters(), UsageList, UsageLength, Report));
}
// The button forms forward to the matching usage calls with the same arguments.
HidpStatus THidDevice::GetButtons(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                  std::span<std::uint8_t> Report) {
    return GetUsages(UsageList, UsageLength, Report);
}
HidpStatus THidDevice::GetUsagesEx(std::span<HidpUsageAndPage> UsageList, std::uint32_t& UsageLength,
                                   std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetUsagesEx(PreparsedData(), Parameters(), UsageList, UsageLength, Report));
}
HidpStatus THidDevice::GetButtonsEx(std::span<HidpUsageAndPage> UsageList, std::uint32_t& UsageLength,
                                    std::span<std::uint8_t> Report) {
    return GetUsagesEx(UsageList, UsageLength, Report);
}
HidpStatus THidDevice::SetUsages(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                 std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(SetUsages(PreparsedData(), Parameters(), UsageList, UsageLength, Report));
}
HidpStatus THidDevice::SetButtons(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                  std::span<std::uint8_t> Report) {
    return SetUsages(UsageList, UsageLength, Report);
}
HidpStatus THidDevice::UnsetUsages(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                   std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(UnsetUsages(PreparsedData(), Parameters(), UsageList, UsageLength, Report));
}
HidpStatus THidDevice::UnsetButtons(std::span<std::uint16_t> UsageList, std::uint32_t& UsageLength,
                                    std::span<std::uint8_t> Report) {
    return UnsetUsages(UsageList, UsageLength, Report);
}
HidpStatus THidDevice::GetUsageValue(std::uint32_t& UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetUsageValue(PreparsedData(), Parameters(), UsageValue, Report));
}
HidpStatus THidDevice::GetScaledUsageValue(std::int32_t& UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetScaledUsageValue(PreparsedData(), Parameters(), UsageValue, Report));
}
HidpStatus THidDevice::SetUsageValue(std::uint32_t UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(SetUsageValue(PreparsedData(), Parameters(), UsageValue, Report));
}
HidpStatus THidDevice::SetScaledUsageValue(std::int32_t UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(SetScaledUsageValue(PreparsedData(), Parameters(), UsageValue, Report));
}
HidpStatus THidDevice::GetUsageValueArray(std::span<std::uint8_t> UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(GetUsageValueArray(PreparsedData(), Parameters(), UsageValue, Report));
}
HidpStatus THidDevice::SetUsageValueArray(std::span<std::uint8_t> UsageValue, std::span<std::uint8_t> Report) {
    ZR_HIDP_QUERY(SetUsageValueArray(PreparsedData(), Parameters(), UsageValue, Report));
}

#undef ZR_HIDP_QUERY

// Unlike the gated family above, this calls straight through without the MayOpen check and uses
// the stored FPreparsedData, not PreparsedData().
HidpStatus THidDevice::GetExtendedAttributes(std::uint16_t DataIndex, std::span<std::uint8_t> Attributes,
                                             std::uint32_t& LengthAttributes) {
    return FSystem.Queries().GetExtendedAttributes(FPreparsedData, FReportTypeParam, DataIndex, Attributes,
                                                   LengthAttributes);
}

// Also has no MayOpen gate and passes the stored FPreparsedData together with the current report
// type.
HidpStatus THidDevice::InitializeReportForID(std::uint8_t ReportID, std::span<std::uint8_t> Report) {
    return FSystem.Queries().InitializeReportForID(FPreparsedData, FReportTypeParam, ReportID, Report);
}

}  // namespace zrflash::hid
