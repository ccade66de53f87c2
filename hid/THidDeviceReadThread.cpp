// The input reader's loop: waits for input reports in slices of the device's sleep time (so a
// stop is seen soon), paced by its polling delay; results are posted to the GUI thread, where
// the device may already be gone, so the post checks first.
#include "hid/THidDeviceReadThread.h"

#include <algorithm>
#include <chrono>

#include "hid/HidErrorNumber.h"
#include "hid/THidDevice.h"

namespace zrflash::hid {

THidDeviceReadThread::THidDeviceReadThread(THidDevice& device, std::size_t reportLength)
    : Device(device),
      FSystem(device.FSystem),
      FReadHandle(device.FHidOverlappedRead),
      FDeviceAlive(device.FAlive),
      Report(reportLength) {
    FThread = std::thread([this] { Execute(); });
}

THidDeviceReadThread::~THidDeviceReadThread() { Stop(); }

void THidDeviceReadThread::Stop() {
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

bool THidDeviceReadThread::Pause(int milliseconds) {
    std::unique_lock lock(FMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FStop; });
    return !FStop;
}

void THidDeviceReadThread::Execute() {
    while (Pause(0)) {
        std::fill(Report.begin(), Report.end(), std::uint8_t{0});
        HidInputRead read = FSystem.ReadInput(FReadHandle, Report, Device.FThreadSleepTime);
        while (read.outcome == HidInputRead::Outcome::Waiting && Pause(0)) {
            read = FSystem.ReadInput(FReadHandle, Report, Device.FThreadSleepTime);
        }
        if (read.outcome == HidInputRead::Outcome::Waiting) break;  // told to stop
        if (read.outcome == HidInputRead::Outcome::Failed) {
            FErr = ErrorNumber(FSystem.LastError());
            PostError();
            Pause(Device.FThreadSleepTime);
            continue;
        }
        NumBytesRead = static_cast<std::uint32_t>(std::min(read.length, Report.size()));
        if (NumBytesRead != 0) PostData(NumBytesRead);
        const int delay = Device.FPollingDelayTime;
        if (delay > 0) Pause(delay);
    }
}

void THidDeviceReadThread::PostData(std::size_t count) {
    std::vector<std::uint8_t> copy(Report.begin(), Report.begin() + static_cast<std::ptrdiff_t>(count));
    FSystem.PostToGuiThread([alive = FDeviceAlive, report = std::move(copy)]() mutable {
        if (auto device = alive.lock()) (*device)->DeliverData(std::move(report));
    });
}

void THidDeviceReadThread::PostError() {
    FSystem.PostToGuiThread([alive = FDeviceAlive, error = FErr.load()] {
        if (auto device = alive.lock()) (*device)->DeliverDataError(error);
    });
}

}  // namespace zrflash::hid
