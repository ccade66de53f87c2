// The optional part of the HID port: what HID.dll offers beyond the core (parsed report data and
// its queries, buffer counts, configuration, raw and overlapped transfers, more strings). Only
// the Windows port and the simulation implement it; every default answers "not supported".
// Failures are told by the core's LastError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "hid/HidTypes.h"
#include "hid/HidpTypes.h"

namespace zrflash::hid {

class HidQueries {
public:
    virtual ~HidQueries() = default;

    // The HID library's file version ("FileVersion"); empty when it has none.
    virtual std::u16string HidLibraryVersion() { return {}; }
    virtual Guid HidGuid() { return kDefaultHidGuid; }

    virtual PreparsedDataHandle GetPreparsedData(HidHandle) { return PreparsedDataHandle::None; }
    virtual void FreePreparsedData(PreparsedDataHandle) {}

    virtual bool GetInputReport(HidHandle, std::span<std::uint8_t>) { return false; }
    virtual bool SetOutputReport(HidHandle, std::span<const std::uint8_t>) { return false; }
    virtual bool GetNumInputBuffers(HidHandle, int&) { return false; }
    virtual bool SetNumInputBuffers(HidHandle, int) { return false; }
    virtual bool FlushQueue(HidHandle) { return false; }
    virtual bool GetConfiguration(HidHandle, HidConfiguration&) { return false; }
    virtual bool SetConfiguration(HidHandle, const HidConfiguration&) { return false; }
    // Fails with HidError::InsufficientBuffer when the descriptor needs a larger buffer.
    virtual bool GetPhysicalDescriptor(HidHandle, std::span<std::uint16_t>) { return false; }
    // The name of a language identifier; nullopt when the platform has none.
    virtual std::optional<std::u16string> LanguageName(std::uint16_t) { return std::nullopt; }

    // Synchronous transfers on a synchronous handle; transferred receives the byte count.
    virtual bool ReadFile(HidHandle, std::span<std::uint8_t>, std::uint32_t& transferred);
    virtual bool WriteFile(HidHandle, std::span<const std::uint8_t>, std::uint32_t& transferred);
    virtual bool DeviceIoControl(HidHandle, std::uint32_t code, std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output, std::uint32_t& returned);

    // Overlapped transfers on an overlapped handle. The buffer must stay alive until the
    // transfer has completed or been cancelled. Callable from an input reader's thread.
    virtual bool StartRead(HidHandle, std::span<std::uint8_t>) { return false; }
    virtual bool StartWrite(HidHandle, std::span<const std::uint8_t>) { return false; }
    // Waits up to milliseconds (alertably) for the pending transfer; true once it completed.
    virtual bool WaitForTransfer(HidHandle, int) { return false; }
    // Bytes moved by the last transfer of the handle, asked without waiting; 0 while pending,
    // failed or none.
    virtual std::uint32_t TransferResult(HidHandle) { return 0; }
    virtual bool CancelIo(HidHandle) { return false; }

    // The report queries over preparsed data.
    virtual HidpStatus GetSpecificButtonCaps(PreparsedDataHandle data, const HidpParameters& parameters,
                                             std::span<HidpButtonCaps> caps, std::uint16_t& length);
    virtual HidpStatus GetSpecificValueCaps(PreparsedDataHandle data, const HidpParameters& parameters,
                                            std::span<HidpValueCaps> caps, std::uint16_t& length);
    virtual HidpStatus GetLinkCollectionNodes(PreparsedDataHandle data, std::span<HidpLinkCollectionNode> nodes,
                                              std::uint32_t& length);
    virtual HidpStatus GetData(PreparsedDataHandle data, std::uint32_t reportType, std::span<HidpData> list,
                               std::uint32_t& length, std::span<std::uint8_t> report);
    virtual HidpStatus SetData(PreparsedDataHandle data, std::uint32_t reportType, std::span<HidpData> list,
                               std::uint32_t& length, std::span<std::uint8_t> report);
    virtual std::uint32_t MaxDataListLength(PreparsedDataHandle, std::uint32_t) { return 0; }
    virtual std::uint32_t MaxUsageListLength(PreparsedDataHandle, std::uint32_t, std::uint16_t) { return 0; }
    // usageLength: in, the list's capacity; out, the usages taken or given.
    virtual HidpStatus GetUsages(PreparsedDataHandle data, const HidpParameters& parameters,
                                 std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                                 std::span<std::uint8_t> report);
    virtual HidpStatus GetUsagesEx(PreparsedDataHandle data, const HidpParameters& parameters,
                                   std::span<HidpUsageAndPage> usages, std::uint32_t& usageLength,
                                   std::span<std::uint8_t> report);
    virtual HidpStatus SetUsages(PreparsedDataHandle data, const HidpParameters& parameters,
                                 std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                                 std::span<std::uint8_t> report);
    virtual HidpStatus UnsetUsages(PreparsedDataHandle data, const HidpParameters& parameters,
                                   std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                                   std::span<std::uint8_t> report);
    virtual HidpStatus GetUsageValue(PreparsedDataHandle data, const HidpParameters& parameters, std::uint32_t& value,
                                     std::span<std::uint8_t> report);
    virtual HidpStatus GetScaledUsageValue(PreparsedDataHandle data, const HidpParameters& parameters,
                                           std::int32_t& value, std::span<std::uint8_t> report);
    virtual HidpStatus SetUsageValue(PreparsedDataHandle data, const HidpParameters& parameters, std::uint32_t value,
                                     std::span<std::uint8_t> report);
    virtual HidpStatus SetScaledUsageValue(PreparsedDataHandle data, const HidpParameters& parameters,
                                           std::int32_t value, std::span<std::uint8_t> report);
    virtual HidpStatus GetUsageValueArray(PreparsedDataHandle data, const HidpParameters& parameters,
                                          std::span<std::uint8_t> value, std::span<std::uint8_t> report);
    virtual HidpStatus SetUsageValueArray(PreparsedDataHandle data, const HidpParameters& parameters,
                                          std::span<std::uint8_t> value, std::span<std::uint8_t> report);
    virtual HidpStatus GetExtendedAttributes(PreparsedDataHandle data, std::uint32_t reportType,
                                             std::uint16_t dataIndex, std::span<std::uint8_t> attributes,
                                             std::uint32_t& length);
    virtual HidpStatus InitializeReportForID(PreparsedDataHandle data, std::uint32_t reportType, std::uint8_t reportId,
                                             std::span<std::uint8_t> report);
};

}  // namespace zrflash::hid
