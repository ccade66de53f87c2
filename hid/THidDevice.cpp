// A device's identity, its synchronous handle, feature transfers, check-out, unplugging and end.
#include "hid/THidDevice.h"

#include <algorithm>

#include "hid/EControllerError.h"
#include "hid/THidDeviceController.h"
#include "hid/THidDeviceReadThread.h"

namespace zrflash::hid {

THidDevice::THidDevice(HidSystem& system, THidDeviceController& controller, std::shared_ptr<const THidPnPInfo> pnpInfo)
    : FSystem(system),
      FMyController(&controller),
      FPnPInfo(std::move(pnpInfo)),
      FAlive(std::make_shared<THidDevice*>(this)) {
    // The device starts with the controller's current pacing and handlers; the Shared flags start
    // true, so later controller changes still reach them.
    FPollingDelayTime = controller.FDevPollingDelayTime;
    FThreadSleepTime = controller.FDevThreadSleepTime;
    FOnData = controller.FOnDeviceData;
    FOnDataError = controller.FOnDeviceDataError;
    FOnUnplug = controller.FOnDeviceUnplug;

    // The interface is opened only to read its identity, and the handle is closed before the
    // check, so neither throw leaves a handle open.
    const HidHandle handle = OpenSynchronous();
    if (handle == HidHandle::None) throw EControllerError(kDeviceCannotBeOpened);
    FAttributes = {};
    // 12 is sizeof(HidAttributes): a 4-byte Size and three 2-byte fields make 10, padded to 4-byte
    // alignment.
    FAttributes.Size = 12;
    const bool identified = FSystem.GetAttributes(handle, FAttributes);
    FSystem.Close(handle);
    if (!identified) throw EControllerError(kDeviceCannotBeIdentified);
}

THidDevice::~THidDevice() { ReleaseResources(); }

// The caller's variable is cleared first, so it is none afterwards in every case; a device with no
// controller, or one its controller no longer lists, is not destroyed here.
void THidDevice::Free(THidDevice*& HidDev) {
    if (HidDev == nullptr) return;
    THidDevice* device = HidDev;
    HidDev = nullptr;
    if (THidDeviceController* controller = device->FMyController) {
        if (auto index = controller->IndexOf(device)) controller->DestroyListed(*index);
    }
}

// Only the ReadWrite attempt sets FHasReadWriteAccess; a handle from the QueryOnly fallback leaves
// it false, which keeps StartReader from starting a reader.
HidHandle THidDevice::OpenSynchronous() {
    HidHandle handle = FSystem.Open(FPnPInfo->DevicePath(), HidAccess::ReadWrite);
    FHasReadWriteAccess = handle != HidHandle::None;
    // Interfaces the system holds exclusively (keyboards, mice) still open for queries.
    if (handle == HidHandle::None) handle = FSystem.Open(FPnPInfo->DevicePath(), HidAccess::QueryOnly);
    return handle;
}

// At most one synchronous handle is held, and an existing one is reused even when MayOpen is now
// false. A buffer count set while closed is applied on open, then the count the system reports is
// kept.
bool THidDevice::OpenFile() {
    if (MayOpen() && FHidFileHandle == HidHandle::None) {
        FHidFileHandle = OpenSynchronous();
        if (FHidFileHandle != HidHandle::None) {
            HidQueries& queries = FSystem.Queries();
            if (FNumInputBuffers != 0) queries.SetNumInputBuffers(FHidFileHandle, FNumInputBuffers);
            int count = 0;
            if (queries.GetNumInputBuffers(FHidFileHandle, count)) FNumInputBuffers = count;
        }
    }
    return FHidFileHandle != HidHandle::None;
}

void THidDevice::CloseFile() {
    if (FHidFileHandle != HidHandle::None) FSystem.Close(FHidFileHandle);
    // The count goes back to 0, so the next OpenFile leaves the system's count unless one is set
    // again.
    FNumInputBuffers = 0;
    FHidFileHandle = HidHandle::None;
}

void THidDevice::CloseAllHandles() {
    CloseFile();
    CloseFileEx(THidOpenExMode::omhRead);
    CloseFileEx(THidOpenExMode::omhWrite);
}

// Fetched once and kept after the handle closes, until ReleaseResources frees it; if the device
// cannot be opened, None is returned and the next call tries again.
PreparsedDataHandle THidDevice::PreparsedData() {
    if (FPreparsedData == PreparsedDataHandle::None && OpenFile()) {
        FPreparsedData = FSystem.Queries().GetPreparsedData(FHidFileHandle);
        CloseFile();
    }
    return FPreparsedData;
}

HidCaps THidDevice::Caps() {
    // A failed read leaves FCapsRead false, so the next call retries while FCaps stays all zero.
    if (!FCapsRead && OpenFile()) {
        HidCaps caps{};
        FCapsRead = FSystem.GetCaps(FHidFileHandle, caps);
        if (FCapsRead) FCaps = caps;
        CloseFile();
    }
    return FCaps;
}

bool THidDevice::SetFeature(std::span<std::uint8_t> Report, int Size) {
    // Example: Size 9 with an 8-byte Report is refused; Size 0 passes and hands an empty span to
    // the system.
    if (Size < 0 || static_cast<std::size_t>(Size) > Report.size()) return false;
    if (!OpenFile()) return false;
    return FSystem.SetFeature(FHidFileHandle, Report.first(static_cast<std::size_t>(Size)));
}

bool THidDevice::GetFeature(std::span<std::uint8_t> Report, int Size) {
    if (Size < 0 || static_cast<std::size_t>(Size) > Report.size()) return false;
    if (!OpenFile()) return false;
    return FSystem.GetFeature(FHidFileHandle, Report.first(static_cast<std::size_t>(Size)));
}

bool THidDevice::CheckOut() {
    // A device that is unplugged, already checked out or no longer tied to a controller is
    // refused.
    if (FMyController == nullptr || !FIsPluggedIn || FIsCheckedOut) return false;
    FMyController->TakeOut(*this);
    return true;
}

void THidDevice::MarkUnplugged() {
    // The reader goes first: its read handle is about to be closed under it.
    StopReader();
    CloseAllHandles();
    FIsPluggedIn = false;
    // The handler is moved out and cleared before it runs, so it fires at most once for this
    // object.
    THidPlugEvent onUnplug = std::move(FOnUnplug);
    FOnUnplug = nullptr;
    if (onUnplug) onUnplug(*this);
}

void THidDevice::ReleaseResources() {
    StopReader();
    FOnData = nullptr;
    FOnUnplug = nullptr;
    CloseAllHandles();
    if (FPreparsedData != PreparsedDataHandle::None) FSystem.Queries().FreePreparsedData(FPreparsedData);
    FPreparsedData = PreparsedDataHandle::None;
    FLanguageStrings.clear();
}

void THidDevice::SetOnData(THidDataEvent Handler) {
    FOnDataShared = false;
    // An empty handler stops the reader; a non-empty one starts it only if StartReader's
    // conditions hold, and a reader already running is kept.
    if (!Handler) StopReader();
    FOnData = std::move(Handler);
    StartReader();
}

void THidDevice::SetOnDataError(THidDataErrorEvent Handler) {
    FOnDataErrorShared = false;
    FOnDataError = std::move(Handler);
}

void THidDevice::SetOnUnplug(THidPlugEvent Handler) {
    FOnUnplugShared = false;
    FOnUnplug = std::move(Handler);
}

void THidDevice::SetPollingDelayTime(int Value) {
    if (Value >= 0 && Value <= 10000) FPollingDelayTime = Value;
}

void THidDevice::SetThreadSleepTime(int Value) {
    if (Value >= 10 && Value <= 10000) FThreadSleepTime = Value;
}

void THidDevice::StartReader() {
    // A reader needs a handler, a plugged-in, checked-out device opened with read-write access,
    // and no reader already running; its buffer length comes from Caps, 0 if those could not be
    // read.
    if (!FOnData || !FIsPluggedIn || !FIsCheckedOut || !FHasReadWriteAccess || FDataThread) return;
    const std::size_t length = Caps().InputReportByteLength;
    OpenFileEx(THidOpenExMode::omhRead);
    FDataThread.reset(new THidDeviceReadThread(*this, length));
}

void THidDevice::StopReader() {
    if (FDataThread) FDataThread->Stop();
    FDataThread.reset();
}

void THidDevice::DeliverData(std::vector<std::uint8_t> report) {
    if (!FOnData || report.empty()) return;
    // A report longer than a 16-bit count can say is cut there.
    const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(report.size() - 1, 0xFFFF));
    // report[0] is the report ID and the size excludes it: a 65-byte report gives ID report[0] and
    // 64 data bytes.
    FOnData(*this, report[0], report.data() + 1, size);
}

void THidDevice::DeliverDataError(std::uint32_t error) {
    if (FOnDataError) FOnDataError(*this, error);
}

}  // namespace zrflash::hid
