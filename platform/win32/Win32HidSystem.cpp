// The HID system of real Windows: libraries, enumeration, notification, handles and transfers.
//
// Implements the whole core and every optional query: HID.dll has them all. A function that the
// bound HID.dll lacks answers "not supported" (HIDP_STATUS_NOT_IMPLEMENTED for the report
// queries). GetLastError's codes become the port's portable errors here.
#include "platform/win32/Win32HidSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/Win32HidEnumeration.h"
#include "platform/win32/Win32SystemFiles.h"

namespace zrflash::platform::win32 {
namespace {

using hid::HidHandle;
using hid::PreparsedDataHandle;

// Handles cross the portable layer as integers: the HANDLE pointer value goes through intptr_t, so
// Native gives back the same HANDLE that Layer took in.
HANDLE Native(HidHandle handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
HidHandle Layer(HANDLE handle) { return static_cast<HidHandle>(reinterpret_cast<std::intptr_t>(handle)); }
// Preparsed data travels as the pointer's integer value; GetPreparsedData returns
// PreparsedDataHandle::None in place of a null pointer.
PHIDP_PREPARSED_DATA Native(PreparsedDataHandle data) { return reinterpret_cast<PHIDP_PREPARSED_DATA>(data); }

// The HID functions take byte counts as ULONG; longer spans are refused rather than truncated.
bool FitsUlong(std::size_t bytes) { return bytes <= 0xFFFFFFFFu; }

// GetCaps and the configuration calls memcpy between the native and portable structs, which needs
// their sizes to match.
static_assert(sizeof(HIDP_CAPS) == sizeof(hid::HidCaps));
static_assert(sizeof(HIDD_CONFIGURATION) == sizeof(hid::HidConfiguration));
// Open returns Layer(INVALID_HANDLE_VALUE) on failure, so this keeps a failed CreateFileW reading
// as None without a separate check.
static_assert(static_cast<std::intptr_t>(HidHandle::None) == -1, "INVALID_HANDLE_VALUE stands for no handle");

// Several codes fold into one kind (both not-found codes to NotFound, both timeout codes to
// Timeout), and any code not listed becomes Other.
hid::HidError HidErrorOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return hid::HidError::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return hid::HidError::NotFound;
        case ERROR_ACCESS_DENIED:
            return hid::HidError::AccessDenied;
        case ERROR_INVALID_HANDLE:
            return hid::HidError::InvalidHandle;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return hid::HidError::OutOfMemory;
        case ERROR_INVALID_DATA:
            return hid::HidError::InvalidData;
        case ERROR_GEN_FAILURE:
        case ERROR_CRC:
            return hid::HidError::IoFailed;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return hid::HidError::NotSupported;
        case ERROR_INVALID_PARAMETER:
            return hid::HidError::InvalidParameter;
        case ERROR_INSUFFICIENT_BUFFER:
            return hid::HidError::InsufficientBuffer;
        case ERROR_BUSY:
            return hid::HidError::Busy;
        case ERROR_DEVICE_NOT_CONNECTED:
            return hid::HidError::DeviceNotConnected;
        case ERROR_SEM_TIMEOUT:
        case ERROR_TIMEOUT:
            return hid::HidError::Timeout;
        default:
            return hid::HidError::Other;
    }
}

}  // namespace

// The GUI is kept only for PostToGuiThread; libraries are bound later through BindLibrary.
Win32HidSystem::Win32HidSystem(Gui& gui) : gui_(gui) {}

Win32HidSystem::~Win32HidSystem() {
    // Notifications stop before the transfer records are touched.
    StopDeviceChangeNotifications();
    std::lock_guard lock(transfersMutex_);
    // For each handle still recorded, pending I/O is cancelled and its event closed; the device
    // handles themselves are not closed here.
    for (auto& [handle, transfer] : transfers_) {
        ::CancelIo(handle);
        CloseHandle(transfer->event);
    }
}

bool Win32HidSystem::BindLibrary(hid::HidLibrary library) { return libraries_.Bind(library); }
void Win32HidSystem::ReleaseLibrary(hid::HidLibrary library) { libraries_.Release(library); }

// "FileVersion" of the English (United States), Windows multilingual block of HID.dll.
std::u16string Win32HidSystem::HidLibraryVersion() {
    // An empty string is the answer when HID.dll is not bound or any later step fails.
    if (libraries_.HidModule() == nullptr) return {};
    wchar_t path[MAX_PATH] = {};
    const DWORD pathLength = GetModuleFileNameW(libraries_.HidModule(), path, MAX_PATH);
    // A length of MAX_PATH or more means the path was truncated, so the lookup stops rather than
    // run on a cut path.
    if (pathLength == 0 || pathLength >= MAX_PATH) return {};
    // VERSION.dll is no KnownDLL: bound here from the system directory, never imported.
    const SystemLibrary versionLibrary(L"version.dll");
    const auto getSize = versionLibrary.Find<decltype(&::GetFileVersionInfoSizeW)>("GetFileVersionInfoSizeW");
    const auto getInfo = versionLibrary.Find<decltype(&::GetFileVersionInfoW)>("GetFileVersionInfoW");
    const auto queryValue = versionLibrary.Find<decltype(&::VerQueryValueW)>("VerQueryValueW");
    if (getSize == nullptr || getInfo == nullptr || queryValue == nullptr) return {};
    // GetFileVersionInfoSizeW needs this output, but its value is not used.
    DWORD ignored = 0;
    const DWORD size = getSize(path, &ignored);
    if (size == 0) return {};
    std::vector<std::uint8_t> block(size);
    if (!getInfo(path, 0, size, block.data())) return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    // 040904E4 selects language 0x0409 with code page 0x04E4, the block named above; a file
    // without that block gives an empty string.
    if (!queryValue(block.data(), L"\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<void**>(&value),
                    &length) ||
        value == nullptr) {
        return {};
    }
    // length is in characters and may include the terminator, so the copy stops at the first zero
    // or at length, whichever comes first.
    std::size_t count = 0;
    while (count < length && value[count] != 0) ++count;
    return std::u16string(reinterpret_cast<const char16_t*>(value), count);
}

hid::Guid Win32HidSystem::HidGuid() {
    // Without HidD_GetHidGuid the portable default GUID is returned, so callers still get a class
    // to enumerate.
    if (Hid().GetHidGuid == nullptr) return hid::kDefaultHidGuid;
    GUID guid{};
    Hid().GetHidGuid(&guid);
    hid::Guid result;
    result.data1 = guid.Data1;
    result.data2 = guid.Data2;
    result.data3 = guid.Data3;
    // Data4 is an 8-byte array copied as one block; the other fields are assigned one by one into
    // the portable layout.
    std::memcpy(result.data4.data(), guid.Data4, sizeof guid.Data4);
    return result;
}

std::optional<std::vector<hid::HidInterface>> Win32HidSystem::EnumerateInterfaces(const hid::Guid& interfaceClass) {
    // nullopt means enumeration could not run at all, which differs from an empty list of
    // interfaces.
    if (!libraries_.IsBound(hid::HidLibrary::SetupApi)) return std::nullopt;
    return EnumerateHidInterfaces(libraries_.SetupApi(), interfaceClass);
}

void Win32HidSystem::StartDeviceChangeNotifications(hid::DeviceChangeCallback callback) {
    // A new window replaces any earlier one, whose unique_ptr is reset; if the window is not
    // created, no notifier is kept and nothing is reported.
    notifications_ = std::make_unique<Win32HidNotificationWindow>(std::move(callback));
    if (!notifications_->Created()) {
        notifications_.reset();
        return;
    }
    // The first notification is posted only once the window exists.
    notifications_->PostFirstNotification();
}

void Win32HidSystem::StopDeviceChangeNotifications() { notifications_.reset(); }

void Win32HidSystem::PostToGuiThread(std::function<void()> work) { gui_.Post(std::move(work)); }

HidHandle Win32HidSystem::Open(const std::u16string& path, hid::HidAccess access) {
    // Each char16_t unit is widened to wchar_t one to one; on Windows both are UTF-16 code units.
    const std::wstring widePath(path.begin(), path.end());
    // ReadWrite keeps both rights, QueryOnly asks for none, and the overlapped modes take one
    // direction plus the overlapped flag.
    DWORD desired = GENERIC_READ | GENERIC_WRITE;
    DWORD flags = 0;
    switch (access) {
        case hid::HidAccess::ReadWrite:
            break;
        case hid::HidAccess::QueryOnly:
            desired = 0;
            break;
        case hid::HidAccess::OverlappedRead:
            desired = GENERIC_READ;
            flags = FILE_FLAG_OVERLAPPED;
            break;
        case hid::HidAccess::OverlappedWrite:
            desired = GENERIC_WRITE;
            flags = FILE_FLAG_OVERLAPPED;
            break;
    }
    HANDLE handle = CreateFileW(widePath.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    // Failed opens and plain handles return at once; only overlapped handles get a record, so
    // Start and ReadInput on a plain handle find none and fail with ERROR_INVALID_HANDLE.
    if (handle == INVALID_HANDLE_VALUE || flags == 0) return Layer(handle);

    auto transfer = std::make_shared<OverlappedTransfer>();
    // A manual-reset event, created unsignalled; Start resets it again before each transfer.
    transfer->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (transfer->event == nullptr) {
        // The error is saved before CloseHandle, which may overwrite it, so LastError reports the
        // event failure.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return HidHandle::None;
    }
    std::lock_guard lock(transfersMutex_);
    // The native HANDLE is the key that Transfer and Close look up.
    transfers_[handle] = std::move(transfer);
    return Layer(handle);
}

void Win32HidSystem::Close(HidHandle handle) {
    // None was never opened, so it is neither looked up nor closed.
    if (handle == HidHandle::None) return;
    std::shared_ptr<OverlappedTransfer> transfer;
    {
        std::lock_guard lock(transfersMutex_);
        auto found = transfers_.find(Native(handle));
        if (found != transfers_.end()) {
            transfer = std::move(found->second);
            transfers_.erase(found);
        }
    }
    if (transfer && transfer->started) {
        // The record must outlive a pending transfer: cancel it and wait for its end first.
        ::CancelIo(Native(handle));
        DWORD ignored = 0;
        // bWait TRUE blocks until the cancelled transfer has ended, after which the OVERLAPPED and
        // its event may be released.
        GetOverlappedResult(Native(handle), &transfer->overlapped, &ignored, TRUE);
    }
    CloseHandle(Native(handle));
    // A plain handle has no record, so only its file handle is closed.
    if (transfer) CloseHandle(transfer->event);
}

// Reads the calling thread's last error, so it must follow the failing call on the same thread
// with no other API call in between.
hid::HidError Win32HidSystem::LastError() { return HidErrorOf(GetLastError()); }

bool Win32HidSystem::GetAttributes(HidHandle handle, hid::HidAttributes& attributes) {
    if (Hid().GetAttributes == nullptr) return false;
    // HidD_GetAttributes needs Size set to the struct's size before the call.
    HIDD_ATTRIBUTES native{};
    native.Size = sizeof(HIDD_ATTRIBUTES);
    if (!Hid().GetAttributes(Native(handle), &native)) return false;
    attributes.Size = native.Size;
    attributes.VendorID = native.VendorID;
    attributes.ProductID = native.ProductID;
    attributes.VersionNumber = native.VersionNumber;
    return true;
}

PreparsedDataHandle Win32HidSystem::GetPreparsedData(HidHandle handle) {
    PHIDP_PREPARSED_DATA data = nullptr;
    // A missing function, a failed call and a null result all give None, so callers check one
    // value.
    if (Hid().GetPreparsedData == nullptr || !Hid().GetPreparsedData(Native(handle), &data) || data == nullptr) {
        return PreparsedDataHandle::None;
    }
    return static_cast<PreparsedDataHandle>(reinterpret_cast<std::uintptr_t>(data));
}

void Win32HidSystem::FreePreparsedData(PreparsedDataHandle data) {
    if (data != PreparsedDataHandle::None && Hid().FreePreparsedData != nullptr) Hid().FreePreparsedData(Native(data));
}

bool Win32HidSystem::GetCaps(HidHandle handle, hid::HidCaps& caps) {
    if (Hid().GetCaps == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // The caps come from preparsed data fetched and freed within this call; a failed fetch returns
    // false without setting a new error.
    const PreparsedDataHandle data = GetPreparsedData(handle);
    if (data == PreparsedDataHandle::None) return false;
    HIDP_CAPS native{};
    const auto status = static_cast<hid::HidpStatus>(Hid().GetCaps(Native(data), &native));
    FreePreparsedData(data);
    // A non-success HIDP status is reported as ERROR_INVALID_DATA, so LastError gives InvalidData.
    if (status != hid::kHidpStatusSuccess) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    std::memcpy(static_cast<void*>(&caps), &native, sizeof caps);
    return true;
}

bool Win32HidSystem::SetFeature(HidHandle handle, std::span<const std::uint8_t> report) {
    if (Hid().SetFeature == nullptr || !FitsUlong(report.size())) return false;
    // The function's buffer is not const; the caller's report is.
    std::vector<std::uint8_t> copy(report.begin(), report.end());
    // The cast cannot truncate, since FitsUlong has passed.
    return Hid().SetFeature(Native(handle), copy.data(), static_cast<ULONG>(copy.size()));
}

bool Win32HidSystem::GetFeature(HidHandle handle, std::span<std::uint8_t> report) {
    if (Hid().GetFeature == nullptr || !FitsUlong(report.size())) return false;
    // The caller's span is passed straight through, so the report is filled in place with no copy.
    return Hid().GetFeature(Native(handle), report.data(), static_cast<ULONG>(report.size()));
}

bool Win32HidSystem::GetInputReport(HidHandle handle, std::span<std::uint8_t> report) {
    // Unlike GetFeature, a missing function sets ERROR_NOT_SUPPORTED here, so LastError gives
    // NotSupported.
    if (Hid().GetInputReport == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!FitsUlong(report.size())) return false;
    return Hid().GetInputReport(Native(handle), report.data(), static_cast<ULONG>(report.size()));
}

bool Win32HidSystem::SetOutputReport(HidHandle handle, std::span<const std::uint8_t> report) {
    if (Hid().SetOutputReport == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!FitsUlong(report.size())) return false;
    // Copied for the same reason as in SetFeature: the native buffer parameter is not const.
    std::vector<std::uint8_t> copy(report.begin(), report.end());
    return Hid().SetOutputReport(Native(handle), copy.data(), static_cast<ULONG>(copy.size()));
}

bool Win32HidSystem::GetNumInputBuffers(HidHandle handle, int& count) {
    ULONG value = 0;
    if (Hid().GetNumInputBuffers == nullptr || !Hid().GetNumInputBuffers(Native(handle), &value)) return false;
    // ULONG values above INT_MAX are clamped: 0x80000000 buffers report as 0x7FFFFFFF.
    count = static_cast<int>(std::min<ULONG>(value, 0x7FFFFFFF));
    return true;
}

bool Win32HidSystem::SetNumInputBuffers(HidHandle handle, int count) {
    // Negative counts are refused before the cast, which would turn -1 into 0xFFFFFFFF.
    if (Hid().SetNumInputBuffers == nullptr || count < 0) return false;
    return Hid().SetNumInputBuffers(Native(handle), static_cast<ULONG>(count));
}

bool Win32HidSystem::FlushQueue(HidHandle handle) {
    // False both when the function is missing and when the flush fails.
    return Hid().FlushQueue != nullptr && Hid().FlushQueue(Native(handle));
}

bool Win32HidSystem::GetConfiguration(HidHandle handle, hid::HidConfiguration& configuration) {
    if (Hid().GetConfiguration == nullptr) return false;
    HIDD_CONFIGURATION native{};
    // The struct's size goes as the third argument; the memcpy below relies on the sizes checked
    // at the top of the file.
    if (!Hid().GetConfiguration(Native(handle), &native, sizeof native)) return false;
    std::memcpy(static_cast<void*>(&configuration), &native, sizeof configuration);
    return true;
}

bool Win32HidSystem::SetConfiguration(HidHandle handle, const hid::HidConfiguration& configuration) {
    if (Hid().SetConfiguration == nullptr) return false;
    HIDD_CONFIGURATION native{};
    // Bytewise copy from the portable struct, relying on the same equal sizes.
    std::memcpy(&native, &configuration, sizeof native);
    return Hid().SetConfiguration(Native(handle), &native, sizeof native);
}

bool Win32HidSystem::GetString(HidHandle handle, hid::HidStringKind kind, std::uint32_t index,
                               std::span<char16_t> text) {
    // The functions take sizes in bytes: a span of 127 characters passes 254.
    const std::size_t bytes = text.size() * sizeof(char16_t);
    if (!FitsUlong(bytes)) return false;
    const auto size = static_cast<ULONG>(bytes);
    HANDLE device = Native(handle);
    // Each kind calls its own function, and only Indexed uses index; a kind not listed falls
    // through to false.
    switch (kind) {
        case hid::HidStringKind::Manufacturer:
            return Hid().GetManufacturerString != nullptr && Hid().GetManufacturerString(device, text.data(), size);
        case hid::HidStringKind::Product:
            return Hid().GetProductString != nullptr && Hid().GetProductString(device, text.data(), size);
        case hid::HidStringKind::SerialNumber:
            return Hid().GetSerialNumberString != nullptr && Hid().GetSerialNumberString(device, text.data(), size);
        case hid::HidStringKind::Indexed:
            return Hid().GetIndexedString != nullptr && Hid().GetIndexedString(device, index, text.data(), size);
    }
    return false;
}

bool Win32HidSystem::GetPhysicalDescriptor(HidHandle handle, std::span<std::uint16_t> descriptor) {
    // Same unit-to-byte conversion: 50 sixteen-bit units pass 100 bytes.
    const std::size_t bytes = descriptor.size() * sizeof(std::uint16_t);
    if (Hid().GetPhysicalDescriptor == nullptr || !FitsUlong(bytes)) return false;
    return Hid().GetPhysicalDescriptor(Native(handle), descriptor.data(), static_cast<ULONG>(bytes));
}

std::optional<std::u16string> Win32HidSystem::LanguageName(std::uint16_t languageId) {
    wchar_t name[256] = {};
    // MAKELCID builds a locale from the language ID with default sorting.
    const int length = GetLocaleInfoW(MAKELCID(languageId, SORT_DEFAULT), LOCALE_SLANGUAGE, name, 256);
    // The returned length counts the terminating null: 0 is failure and 1 an empty name, both
    // nullopt; a result of 8 gives 7 characters.
    if (length <= 1) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(name), static_cast<std::size_t>(length - 1));
}

bool Win32HidSystem::ReadFile(HidHandle handle, std::span<std::uint8_t> buffer, std::uint32_t& transferred) {
    transferred = 0;
    if (!FitsUlong(buffer.size())) return false;
    DWORD count = 0;
    // A null OVERLAPPED makes this call block until the read ends.
    const bool done = ::ReadFile(Native(handle), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr);
    // count is copied out even on failure; it stays zero if ReadFile left it untouched.
    transferred = count;
    return done;
}

bool Win32HidSystem::WriteFile(HidHandle handle, std::span<const std::uint8_t> buffer, std::uint32_t& transferred) {
    transferred = 0;
    if (!FitsUlong(buffer.size())) return false;
    DWORD count = 0;
    const bool done = ::WriteFile(Native(handle), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr);
    transferred = count;
    return done;
}

bool Win32HidSystem::DeviceIoControl(HidHandle handle, std::uint32_t code, std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> output, std::uint32_t& returned) {
    returned = 0;
    if (!FitsUlong(input.size()) || !FitsUlong(output.size())) return false;
    std::vector<std::uint8_t> inputCopy(input.begin(), input.end());
    DWORD count = 0;
    // Empty spans go down as null buffers with zero length.
    const bool done = ::DeviceIoControl(Native(handle), code, inputCopy.empty() ? nullptr : inputCopy.data(),
                                        static_cast<DWORD>(inputCopy.size()), output.empty() ? nullptr : output.data(),
                                        static_cast<DWORD>(output.size()), &count, nullptr);
    returned = count;
    return done;
}

// A shared copy of the record keeps it alive for the caller even after Close erases it from the
// map; handles without a record give null.
std::shared_ptr<Win32HidSystem::OverlappedTransfer> Win32HidSystem::Transfer(HidHandle handle) {
    std::lock_guard lock(transfersMutex_);
    auto found = transfers_.find(Native(handle));
    return found == transfers_.end() ? nullptr : found->second;
}

// ReadFile / WriteFile with an OVERLAPPED record and an event: the transfer runs on; the
// reader waits on the event and asks for the result without waiting.
bool Win32HidSystem::Start(HidHandle handle, bool read, void* buffer, DWORD size) {
    auto transfer = Transfer(handle);
    if (!transfer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The event and OVERLAPPED are reset before each start, so a signal left by an earlier
    // transfer is not mistaken for this one.
    ResetEvent(transfer->event);
    transfer->overlapped = {};
    transfer->overlapped.hEvent = transfer->event;
    // With an OVERLAPPED no byte count is taken here; it is read later through
    // GetOverlappedResult.
    const BOOL done = read ? ::ReadFile(Native(handle), buffer, size, nullptr, &transfer->overlapped)
                           : ::WriteFile(Native(handle), buffer, size, nullptr, &transfer->overlapped);
    // Immediate completion and ERROR_IO_PENDING both count as started; either way the event is
    // signalled when the transfer ends.
    if (done || GetLastError() == ERROR_IO_PENDING) {
        transfer->started = true;
        return true;
    }
    // Any other error leaves started as it was and keeps the error for LastError.
    return false;
}

bool Win32HidSystem::StartRead(HidHandle handle, std::span<std::uint8_t> buffer) {
    if (!FitsUlong(buffer.size())) return false;
    // The system may write into the buffer after this returns, so it must stay valid until the
    // transfer ends.
    return Start(handle, true, buffer.data(), static_cast<DWORD>(buffer.size()));
}

bool Win32HidSystem::StartWrite(HidHandle handle, std::span<const std::uint8_t> buffer) {
    if (!FitsUlong(buffer.size())) return false;
    // The buffer stays the caller's until the transfer ends; WriteFile only reads it.
    return Start(handle, false, const_cast<std::uint8_t*>(buffer.data()), static_cast<DWORD>(buffer.size()));
}

bool Win32HidSystem::WaitForTransfer(HidHandle handle, int milliseconds) {
    auto transfer = Transfer(handle);
    if (!transfer || !transfer->started) return false;
    // Negative timeouts become 0, a single poll. The wait is alertable, so an APC that ends it
    // returns false, as a timeout does.
    return WaitForSingleObjectEx(transfer->event, static_cast<DWORD>(std::max(milliseconds, 0)), TRUE) == WAIT_OBJECT_0;
}

std::uint32_t Win32HidSystem::TransferResult(HidHandle handle) {
    auto transfer = Transfer(handle);
    if (!transfer || !transfer->started) return 0;
    DWORD count = 0;
    // bWait FALSE: an unfinished or failed transfer gives 0, the same as a transfer of zero bytes.
    if (!GetOverlappedResult(Native(handle), &transfer->overlapped, &count, FALSE)) return 0;
    return count;
}

// Cancels the I/O that the calling thread issued on this handle.
bool Win32HidSystem::CancelIo(HidHandle handle) { return ::CancelIo(Native(handle)); }

// One overlapped read into the record's own buffer, left pending when the wait runs out, so the
// caller's buffer is never written after the call returned.
hid::HidInputRead Win32HidSystem::ReadInput(HidHandle handle, std::span<std::uint8_t> buffer, int milliseconds) {
    constexpr hid::HidInputRead kFailed{hid::HidInputRead::Outcome::Failed, 0};
    auto transfer = Transfer(handle);
    if (!transfer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kFailed;
    }
    // A read left pending by an earlier timeout is resumed instead of starting a second one; the
    // size check runs only when a new read starts.
    if (!transfer->inputPending) {
        if (!FitsUlong(buffer.size())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return kFailed;
        }
        // The read goes into the record's own vector, sized to the caller's buffer: 64 bytes for a
        // 64-byte span.
        transfer->input.assign(buffer.size(), 0);
        if (!Start(handle, true, transfer->input.data(), static_cast<DWORD>(transfer->input.size()))) return kFailed;
        transfer->inputPending = true;
    }
    // On timeout inputPending stays set and Waiting is returned; the next call waits on the same
    // read.
    if (WaitForSingleObjectEx(transfer->event, static_cast<DWORD>(std::max(milliseconds, 0)), TRUE) != WAIT_OBJECT_0) {
        return {hid::HidInputRead::Outcome::Waiting, 0};
    }
    // Cleared before the result is fetched, so a failed read is not resumed and the next call
    // starts a fresh one.
    transfer->inputPending = false;
    DWORD count = 0;
    if (!GetOverlappedResult(Native(handle), &transfer->overlapped, &count, FALSE)) return kFailed;
    // Bounded by all three sizes: if a 64-byte read ends with 20 bytes and the later call passes a
    // 16-byte buffer, 16 bytes are copied and the rest dropped.
    const std::size_t length = std::min<std::size_t>({count, buffer.size(), transfer->input.size()});
    std::copy_n(transfer->input.begin(), length, buffer.begin());
    return {hid::HidInputRead::Outcome::Read, length};
}

}  // namespace zrflash::platform::win32
