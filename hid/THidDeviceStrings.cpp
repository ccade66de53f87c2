// A device's strings: manufacturer, product, serial number, indexed strings, languages and the
// physical descriptor. Device-supplied texts are cut at their terminator or at the buffer end.
#include <array>
#include <cstdio>

#include "hid/THidDevice.h"

namespace zrflash::hid {

namespace {

// 508 bytes, as the platform's string functions are given.
constexpr std::size_t kStringCapacity = 254;
// Largest element count PhysicalDescriptor tries; if no size up to this one succeeds, the
// descriptor stays empty.
constexpr std::size_t kMaxPhysicalDescriptor = 2048;

// Copies up to the first zero character; a text with no zero, one that fills the whole buffer, is
// kept whole.
std::u16string UpToTerminator(std::span<const char16_t> text) {
    std::u16string result;
    for (char16_t c : text) {
        if (c == 0) break;
        result.push_back(c);
    }
    return result;
}

// The id is printed as four lower-case hex digits after a dollar sign, so 0x0419 gives "Unknown
// Locale ID $0419". The characters are ASCII, so widening each one to char16_t keeps it unchanged.
std::u16string UnknownLocale(std::uint16_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "Unknown Locale ID $%.4x", static_cast<unsigned>(id));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// Works on an already opened file handle and neither opens nor closes it. On failure the text is
// left as it was. The zero-filled buffer makes sure a string without a terminator still ends at
// the buffer's end.
bool THidDevice::ReadStringInto(HidStringKind kind, std::uint32_t index, std::u16string& text) {
    std::array<char16_t, kStringCapacity> buffer{};
    if (!FSystem.GetString(FHidFileHandle, kind, index, buffer)) return false;
    text = UpToTerminator(buffer);
    return true;
}

// Indexed string 0 is read as the language list. The 0xFFFF fill marks the slots the platform did
// not write, so the list also ends there. The file must already be open; a failed read gives an
// empty list.
std::vector<std::uint16_t> THidDevice::LanguageIds() {
    std::array<char16_t, kStringCapacity> buffer;
    buffer.fill(0xFFFF);
    std::vector<std::uint16_t> ids;
    if (!FSystem.GetString(FHidFileHandle, HidStringKind::Indexed, 0, buffer)) return ids;
    // The list ends at its terminator or where the platform stopped writing.
    for (char16_t c : buffer) {
        if (c == 0 || c == 0xFFFF) break;
        ids.push_back(c);
    }
    return ids;
}

// The name is read only while the cached one is empty, so a failed read or an empty name is tried
// again on the next call.
std::u16string THidDevice::VendorName() {
    if (FVendorName.empty() && OpenFile()) {
        ReadStringInto(HidStringKind::Manufacturer, 0, FVendorName);
        CloseFile();
    }
    return FVendorName;
}

std::u16string THidDevice::ProductName() {
    if (FProductName.empty() && OpenFile()) {
        ReadStringInto(HidStringKind::Product, 0, FProductName);
        CloseFile();
    }
    return FProductName;
}

std::u16string THidDevice::SerialNumber() {
    if (FSerialNumber.empty() && OpenFile()) {
        std::array<char16_t, kStringCapacity> buffer{};
        if (FSystem.GetString(FHidFileHandle, HidStringKind::SerialNumber, 0, buffer)) {
            // Some devices answer with their language list in place of a serial number.
            const std::vector<std::uint16_t> ids = LanguageIds();
            bool differs = false;
            // Only the first ids.size() characters are compared. With an empty language list,
            // differs stays false and no serial number is kept.
            for (std::size_t i = 0; i < ids.size(); ++i) differs = differs || buffer[i] != ids[i];
            if (differs) FSerialNumber = UpToTerminator(buffer);
        }
        CloseFile();
    }
    return FSerialNumber;
}

// Index 0 is the language list, not a text, so it gives an empty string.
std::u16string THidDevice::GetDeviceString(std::uint8_t Idx) {
    std::u16string text;
    if (Idx == 0 || !OpenFile()) return text;
    ReadStringInto(HidStringKind::Indexed, Idx, text);
    return text;
}

const std::vector<std::u16string>& THidDevice::LanguageStrings() {
    if (FLanguageStrings.empty() && OpenFile()) {
        for (std::uint16_t id : LanguageIds()) {
            auto name = FSystem.Queries().LanguageName(id);
            FLanguageStrings.push_back(name ? *name : UnknownLocale(id));
        }
        CloseFile();
    }
    return FLanguageStrings;
}

const std::vector<std::uint16_t>& THidDevice::PhysicalDescriptor() {
    if (!FPhysicalDescriptorRead && OpenFile()) {
        FPhysicalDescriptorRead = true;
        // The buffer grows one element at a time until the query fits. For a 3-element descriptor,
        // sizes 1 and 2 fail with InsufficientBuffer and size 3 succeeds. Any other error ends the
        // search. The flag is set first, so the search runs only once, even if it fails.
        for (std::size_t size = 1; size <= kMaxPhysicalDescriptor; ++size) {
            std::vector<std::uint16_t> descriptor(size);
            if (FSystem.Queries().GetPhysicalDescriptor(FHidFileHandle, descriptor)) {
                FPhysicalDescriptor = std::move(descriptor);
                break;
            }
            if (FSystem.LastError() != HidError::InsufficientBuffer) break;
        }
    }
    return FPhysicalDescriptor;
}

}  // namespace zrflash::hid
