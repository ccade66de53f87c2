// The controller's life, its device-change pass and its scan of the present HID interfaces.
#include "hid/THidDeviceController.h"

#include "hid/EControllerError.h"

namespace zrflash::hid {

namespace {

// Clears a flag on every way out of a scope, also when an error propagates.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~FlagGuard() { FFlag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& FFlag;
};

}  // namespace

// Each handler is moved straight out of the properties instead of going through a setter, so no
// pass runs here. The only work done is binding the libraries and starting notifications.
THidDeviceController::THidDeviceController(HidSystem& system, THidControllerProperties properties)
    : FSystem(system),
      FOnArrival(std::move(properties.OnArrival)),
      FOnDeviceChange(std::move(properties.OnDeviceChange)),
      FOnEnumerate(std::move(properties.OnEnumerate)),
      FOnDeviceData(std::move(properties.OnDeviceData)),
      FOnDeviceDataError(std::move(properties.OnDeviceDataError)),
      FOnDeviceUnplug(std::move(properties.OnDeviceUnplug)),
      FOnRemoval(std::move(properties.OnRemoval)),
      FOnDeviceCreateError(std::move(properties.OnDeviceCreateError)),
      FDevPollingDelayTime(properties.DevPollingDelayTime),
      FDevThreadSleepTime(properties.DevThreadSleepTime) {
    // The HID library is tried only after SetupApi binds. If either bind fails, FHidBound stays
    // false.
    FSetupApiBound = FSystem.BindLibrary(HidLibrary::SetupApi);
    if (FSetupApiBound) FHidBound = FSystem.BindLibrary(HidLibrary::Hid);
    if (!FHidBound) return;  // inert: no notifications, no scans, no events
    FHidGuid = FSystem.Queries().HidGuid();
    // The callback captures this, so notifications must be stopped before the controller is gone;
    // the destructor does that when FNotifying is set.
    FSystem.StartDeviceChangeNotifications([this](HidDeviceChange change) { Notification(change); });
    // Recorded so that the destructor stops notifications only if they were started.
    FNotifying = true;
}

THidDeviceController::THidDeviceController(HidSystem& system, THidDeviceCreateError AOnHidCtlDeviceCreateError,
                                           THidNotifyEvent AOnDeviceChange)
    : THidDeviceController(system) {
    // Setting a non-empty change handler runs a pass at once. That pass runs before the
    // create-error handler below is set, so a creation error during it reaches no handler.
    SetOnDeviceChange(std::move(AOnDeviceChange));
    SetOnDeviceCreateError(std::move(AOnHidCtlDeviceCreateError));
}

THidDeviceController::~THidDeviceController() {
    // Makes Notification ignore any notification that arrives during teardown.
    FDestroying = true;
    // Handlers are cleared first so that no change, enumerate or unplug event fires while devices
    // are released. The unplug setter also clears the copy on each device that shares it.
    FOnDeviceChange = nullptr;
    FOnEnumerate = nullptr;
    SetOnDeviceUnplug(nullptr);
    if (FNotifying) FSystem.StopDeviceChangeNotifications();
    // Each device loses its link to the controller before it is destroyed. A checked-out device is
    // first marked unplugged.
    for (auto& device : FList) {
        device->FMyController = nullptr;
        if (device->FIsCheckedOut) device->MarkUnplugged();
        device.reset();
    }
    FList.clear();
    // Only what was bound is released, so a half-bound start leaves no count behind.
    if (FSetupApiBound) FSystem.ReleaseLibrary(HidLibrary::SetupApi);
    if (FHidBound) FSystem.ReleaseLibrary(HidLibrary::Hid);
}

void THidDeviceController::Notification(HidDeviceChange change) {
    // Passes do not nest. A notification that arrives while a pass runs, for example from inside a
    // handler, is dropped, not queued.
    if (FDestroying || FInDeviceChange) return;
    // Set on every notification, so it is true only for the pass that the initial notification
    // started.
    FInitialPass = change == HidDeviceChange::Initial;
    FlagGuard inPass(FInDeviceChange);
    DeviceChange();
}

// The pass works in three steps over a fresh scan. It unplugs listed devices that vanished, drops
// scanned duplicates of listed ones, then appends and announces the rest. Finally it recomputes
// the counters and calls the change handler if any step changed something.
void THidDeviceController::DeviceChange() {
    bool changed = FInitialPass;
    DeviceList found = Scan();

    // Removals, last listed first. Handlers may check devices in, so each one is found again
    // by address before it is touched.
    std::vector<THidDevice*> listed;
    // Addresses are copied out first because removal handlers may erase entries of FList during
    // the loop.
    for (auto& device : FList) listed.push_back(device.get());
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        THidDevice* device = *it;
        // Skips a device that a handler already removed. IndexOf only compares addresses, so a
        // freed pointer is never dereferenced here.
        if (!IndexOf(device)) continue;
        bool present = false;
        // A device already marked unplugged counts as absent without a search.
        if (device->FIsPluggedIn) {
            for (auto candidate = found.rbegin(); candidate != found.rend() && !present; ++candidate)
                present = (*candidate)->PnPInfo().DeviceID() == device->PnPInfo().DeviceID();
        }
        if (present) continue;
        changed = true;
        device->MarkUnplugged();
        if (FOnRemoval && IndexOf(device)) FOnRemoval(*device);
        // Only a device that is not checked out is erased. A checked-out device stays listed as
        // unplugged, still owned by FList.
        if (auto index = IndexOf(device); index && !device->FIsCheckedOut) {
            FList[*index]->FMyController = nullptr;
            FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }

    // Duplicates of listed, plugged-in devices are dropped; the listed object keeps its state.
    for (auto& candidate : found) {
        for (auto& device : FList) {
            // Matching is by DeviceID against plugged-in listed devices only. A device that
            // returns while its old entry is still listed as unplugged gets a new object.
            if (device->FIsPluggedIn && device->PnPInfo().DeviceID() == candidate->PnPInfo().DeviceID()) {
                // The surplus candidate is unlinked before it is destroyed. Its slot becomes null
                // and is skipped by the next loop.
                candidate->FMyController = nullptr;
                candidate.reset();
                break;
            }
        }
    }

    for (auto& candidate : found) {
        if (!candidate) continue;
        THidDevice* device = candidate.get();
        // Ownership moves to FList before the arrival handler runs, so the handler can already
        // find the device or check it out.
        FList.push_back(std::move(candidate));
        changed = true;
        // FIsEnumerated is true only while the arrival handler runs.
        if (FOnArrival) OfferToCallback(*device, [&] { FOnArrival(*device); });
    }

    RecomputeCounters();
    if (changed && FOnDeviceChange) FOnDeviceChange(*this);
}

THidDeviceController::DeviceList THidDeviceController::Scan() {
    DeviceList result;
    if (!FHidBound) return result;
    auto interfaces = FSystem.EnumerateInterfaces(FHidGuid);
    // A failed enumeration also yields an empty list, and the pass then treats every listed device
    // as gone.
    if (!interfaces) return result;
    for (const HidInterface& found : *interfaces) {
        // Interfaces whose creation the error handler chose to skip are left out. A rethrown error
        // aborts both the scan and the pass.
        if (auto device = CreateWithRetry(found)) result.push_back(std::move(device));
    }
    return result;
}

// The PnP info is built once and shared by every attempt. retryCreate lives outside the loop, so
// the handler sees the value it left last time. Example: if the handler sets handled and retry on
// two calls and then clears retry, there are three attempts and the result is nullptr.
std::unique_ptr<THidDevice> THidDeviceController::CreateWithRetry(const HidInterface& found) {
    auto pnpInfo = std::make_shared<const THidPnPInfo>(found);
    bool retryCreate = false;
    for (;;) {
        try {
            return std::unique_ptr<THidDevice>(new THidDevice(FSystem, *this, pnpInfo));
        } catch (const EControllerError&) {
            // With no handler, the creation error propagates out through Scan and DeviceChange.
            if (!FOnDeviceCreateError) throw;
            bool handled = false;
            FOnDeviceCreateError(*this, *pnpInfo, handled, retryCreate);
            if (!handled) throw;
            if (!retryCreate) return nullptr;
        }
    }
}

// Example: five listed, three checked out, one of those unplugged. That gives 2 checked in, 1
// unplugged and 3 - 1 = 2 checked out. The subtraction counts each unplugged device as checked
// out, since DeviceChange keeps only checked-out devices once they are unplugged.
void THidDeviceController::RecomputeCounters() {
    int checkedOut = 0;
    int unplugged = 0;
    for (const auto& device : FList) {
        if (device->FIsCheckedOut) ++checkedOut;
        if (!device->FIsPluggedIn) ++unplugged;
    }
    FNumCheckedInDevices = static_cast<int>(FList.size()) - checkedOut;
    FNumUnpluggedDevices = unplugged;
    FNumCheckedOutDevices = checkedOut - unplugged;
}

// Linear search by address only. Returns nullopt when the pointer is not listed.
std::optional<std::size_t> THidDeviceController::IndexOf(const THidDevice* device) const {
    for (std::size_t i = 0; i < FList.size(); ++i) {
        if (FList[i].get() == device) return i;
    }
    return std::nullopt;
}

void THidDeviceController::OfferToCallback(THidDevice& device, const std::function<void()>& call) {
    THidDevice* address = &device;
    // The handler may free the device; the flag is cleared only on a device still listed.
    struct Offer {
        THidDeviceController& controller;
        THidDevice* address;
        // Runs when the handler returns and also when it throws.
        ~Offer() {
            if (controller.IndexOf(address)) address->FIsEnumerated = false;
        }
    } offer{*this, address};
    device.FIsEnumerated = true;
    call();
}

void THidDeviceController::SetOnDeviceChange(THidNotifyEvent Handler) {
    // The pass runs synchronously inside this setter and does not go through Notification's guard.
    const bool differs = Handler || FOnDeviceChange;
    FOnDeviceChange = std::move(Handler);
    if (differs) DeviceChange();
}

void THidDeviceController::SetOnDeviceData(THidDataEvent Handler) {
    for (auto& device : FList) {
        // Devices with their own data handler are left alone. Shared devices get the new handler
        // and are marked shared again after SetOnData.
        if (!device->FOnDataShared) continue;
        device->SetOnData(Handler);
        device->FOnDataShared = true;
    }
    FOnDeviceData = std::move(Handler);
}

void THidDeviceController::SetOnDeviceDataError(THidDataErrorEvent Handler) {
    for (auto& device : FList) {
        // Only devices that still share the controller's handler receive a copy of the new one.
        if (device->FOnDataErrorShared) device->FOnDataError = Handler;
    }
    FOnDeviceDataError = std::move(Handler);
}

void THidDeviceController::SetOnDeviceUnplug(THidPlugEvent Handler) {
    for (auto& device : FList) {
        if (device->FOnUnplugShared) device->FOnUnplug = Handler;
    }
    FOnDeviceUnplug = std::move(Handler);
}

void THidDeviceController::SetDevPollingDelayTime(int Value) {
    for (auto& device : FList) {
        // Only devices still on the old default follow the change. Example: if the default goes
        // from 0 to 10, a device at 0 becomes 10 and a device set to 5 keeps 5.
        if (device->PollingDelayTime() == FDevPollingDelayTime) device->SetPollingDelayTime(Value);
    }
    FDevPollingDelayTime = Value;
}

void THidDeviceController::SetDevThreadSleepTime(int Value) {
    for (auto& device : FList) {
        if (device->ThreadSleepTime() == FDevThreadSleepTime) device->SetThreadSleepTime(Value);
    }
    FDevThreadSleepTime = Value;
}

// Asks the port on each call; nothing is cached.
std::u16string THidDeviceController::HidVersion() { return FSystem.Queries().HidLibraryVersion(); }

}  // namespace zrflash::hid
