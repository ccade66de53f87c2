// The report queries over preparsed data, passed to HID.dll with the device's parameters. The
// list lengths the caller gives are capped at its buffers, so HID.dll never writes past them.
#include <algorithm>
#include <limits>

#include "platform/win32/Win32HidSystem.h"

namespace zrflash::platform::win32 {
namespace {

using hid::HidpParameters;
using hid::HidpStatus;
using hid::PreparsedDataHandle;

// Reinterprets the program's opaque handle as HID.dll's preparsed-data pointer; nothing is
// converted or checked.
PHIDP_PREPARSED_DATA Native(PreparsedDataHandle data) { return reinterpret_cast<PHIDP_PREPARSED_DATA>(data); }
// Casts the caller's number straight to HIDP_REPORT_TYPE, so the caller must already use HID.dll's
// own values for input, output and feature.
HIDP_REPORT_TYPE ReportType(std::uint32_t type) { return static_cast<HIDP_REPORT_TYPE>(type); }
PCHAR Bytes(std::span<std::uint8_t> report) { return reinterpret_cast<PCHAR>(report.data()); }
// Clamps the report span's size to what a ULONG holds, because HID.dll takes the report length as
// a ULONG and a plain cast of a larger size_t would wrap to a small number.
ULONG Length(std::span<std::uint8_t> report) {
    return static_cast<ULONG>(std::min<std::size_t>(report.size(), std::numeric_limits<ULONG>::max()));
}
template <class Length, class Span>
Length Capped(Length requested, const Span& buffer) {
    return static_cast<Length>(std::min<std::size_t>(requested, buffer.size()));
}

// The hid:: mirror types are reinterpret_cast to HID.dll's arrays below, so each pair must be the
// same size or the native call would index past the caller's elements; only the size is checked,
// not the field layout.
static_assert(sizeof(HIDP_BUTTON_CAPS) == sizeof(hid::HidpButtonCaps));
static_assert(sizeof(HIDP_VALUE_CAPS) == sizeof(hid::HidpValueCaps));
static_assert(sizeof(HIDP_DATA) == sizeof(hid::HidpData));
static_assert(sizeof(USAGE_AND_PAGE) == sizeof(hid::HidpUsageAndPage));
static_assert(sizeof(HIDP_LINK_COLLECTION_NODE) == sizeof(hid::HidpLinkCollectionNode));

}  // namespace

// Makes a query return kHidpStatusNotImplemented when the loaded HID.dll lacks that entry point.
// It expands to an unbraced if followed by a return, so it is used only as a statement of its own
// at the top of a function.
#define ZR_REQUIRE(function) \
    if (Hid().function == nullptr) return hid::kHidpStatusNotImplemented

// The length is in and out: it goes in capped at the span, and whatever count HID.dll leaves in it
// is copied back whatever the status, so the caller sees how many caps were filled or reported.
HidpStatus Win32HidSystem::GetSpecificButtonCaps(PreparsedDataHandle data, const HidpParameters& p,
                                                 std::span<hid::HidpButtonCaps> caps, std::uint16_t& length) {
    ZR_REQUIRE(GetSpecificButtonCaps);
    USHORT count = Capped(length, caps);
    const auto status = static_cast<HidpStatus>(
        Hid().GetSpecificButtonCaps(ReportType(p.reportType), p.usagePage, p.linkCollection, p.usage,
                                    reinterpret_cast<PHIDP_BUTTON_CAPS>(caps.data()), &count, Native(data)));
    length = count;
    return status;
}

// Follows the same capped in-and-out count as the button caps, with value-caps entries in place of
// button caps.
HidpStatus Win32HidSystem::GetSpecificValueCaps(PreparsedDataHandle data, const HidpParameters& p,
                                                std::span<hid::HidpValueCaps> caps, std::uint16_t& length) {
    ZR_REQUIRE(GetSpecificValueCaps);
    USHORT count = Capped(length, caps);
    const auto status = static_cast<HidpStatus>(
        Hid().GetSpecificValueCaps(ReportType(p.reportType), p.usagePage, p.linkCollection, p.usage,
                                   reinterpret_cast<PHIDP_VALUE_CAPS>(caps.data()), &count, Native(data)));
    length = count;
    return status;
}

// The node count is a ULONG here, so the caller's uint32_t is capped and copied back without
// narrowing.
HidpStatus Win32HidSystem::GetLinkCollectionNodes(PreparsedDataHandle data,
                                                  std::span<hid::HidpLinkCollectionNode> nodes, std::uint32_t& length) {
    ZR_REQUIRE(GetLinkCollectionNodes);
    ULONG count = Capped(length, nodes);
    const auto status = static_cast<HidpStatus>(
        Hid().GetLinkCollectionNodes(reinterpret_cast<PHIDP_LINK_COLLECTION_NODE>(nodes.data()), &count, Native(data)));
    length = count;
    return status;
}

// Two sizes reach HID.dll: the data-list count, capped at the list span, and the report's byte
// length through Length; the count HID.dll writes back replaces the caller's length.
HidpStatus Win32HidSystem::GetData(PreparsedDataHandle data, std::uint32_t reportType, std::span<hid::HidpData> list,
                                   std::uint32_t& length, std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetData);
    ULONG count = Capped(length, list);
    const auto status =
        static_cast<HidpStatus>(Hid().GetData(ReportType(reportType), reinterpret_cast<PHIDP_DATA>(list.data()), &count,
                                              Native(data), Bytes(report), Length(report)));
    length = count;
    return status;
}

// Uses the list and report exactly as GetData does; the returned count is copied back even when
// the status reports a failure.
HidpStatus Win32HidSystem::SetData(PreparsedDataHandle data, std::uint32_t reportType, std::span<hid::HidpData> list,
                                   std::uint32_t& length, std::span<std::uint8_t> report) {
    ZR_REQUIRE(SetData);
    ULONG count = Capped(length, list);
    const auto status =
        static_cast<HidpStatus>(Hid().SetData(ReportType(reportType), reinterpret_cast<PHIDP_DATA>(list.data()), &count,
                                              Native(data), Bytes(report), Length(report)));
    length = count;
    return status;
}

// Answers 0 when the entry point is missing, since a count has no status to carry; a caller that
// sizes its list from this gets an empty list.
std::uint32_t Win32HidSystem::MaxDataListLength(PreparsedDataHandle data, std::uint32_t reportType) {
    if (Hid().MaxDataListLength == nullptr) return 0;
    return Hid().MaxDataListLength(ReportType(reportType), Native(data));
}

// Also answers 0 without the entry point; the usage page narrows the count to that page's usages.
std::uint32_t Win32HidSystem::MaxUsageListLength(PreparsedDataHandle data, std::uint32_t reportType,
                                                 std::uint16_t usagePage) {
    if (Hid().MaxUsageListLength == nullptr) return 0;
    return Hid().MaxUsageListLength(ReportType(reportType), usagePage, Native(data));
}

// The usage buffer is passed directly because it already holds 16-bit usages; only the count is
// capped and copied back.
HidpStatus Win32HidSystem::GetUsages(PreparsedDataHandle data, const HidpParameters& p, std::span<std::uint16_t> usages,
                                     std::uint32_t& usageLength, std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetUsages);
    ULONG count = Capped(usageLength, usages);
    const auto status =
        static_cast<HidpStatus>(Hid().GetUsages(ReportType(p.reportType), p.usagePage, p.linkCollection, usages.data(),
                                                &count, Native(data), Bytes(report), Length(report)));
    usageLength = count;
    return status;
}

// Takes no usage page: HID.dll fills usage-and-page pairs across all pages, which the earlier size
// check lets the hid:: pairs stand in for.
HidpStatus Win32HidSystem::GetUsagesEx(PreparsedDataHandle data, const HidpParameters& p,
                                       std::span<hid::HidpUsageAndPage> usages, std::uint32_t& usageLength,
                                       std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetUsagesEx);
    ULONG count = Capped(usageLength, usages);
    const auto status = static_cast<HidpStatus>(Hid().GetUsagesEx(ReportType(p.reportType), p.linkCollection,
                                                                  reinterpret_cast<PUSAGE_AND_PAGE>(usages.data()),
                                                                  &count, Native(data), Bytes(report), Length(report)));
    usageLength = count;
    return status;
}

// Follows the same pattern as GetUsages, but HID.dll writes the listed usages into the report
// buffer.
HidpStatus Win32HidSystem::SetUsages(PreparsedDataHandle data, const HidpParameters& p, std::span<std::uint16_t> usages,
                                     std::uint32_t& usageLength, std::span<std::uint8_t> report) {
    ZR_REQUIRE(SetUsages);
    ULONG count = Capped(usageLength, usages);
    const auto status =
        static_cast<HidpStatus>(Hid().SetUsages(ReportType(p.reportType), p.usagePage, p.linkCollection, usages.data(),
                                                &count, Native(data), Bytes(report), Length(report)));
    usageLength = count;
    return status;
}

// Clears the listed usages in the report, with the same capped count that is written back.
HidpStatus Win32HidSystem::UnsetUsages(PreparsedDataHandle data, const HidpParameters& p,
                                       std::span<std::uint16_t> usages, std::uint32_t& usageLength,
                                       std::span<std::uint8_t> report) {
    ZR_REQUIRE(UnsetUsages);
    ULONG count = Capped(usageLength, usages);
    const auto status =
        static_cast<HidpStatus>(Hid().UnsetUsages(ReportType(p.reportType), p.usagePage, p.linkCollection,
                                                  usages.data(), &count, Native(data), Bytes(report), Length(report)));
    usageLength = count;
    return status;
}

// HID.dll writes a ULONG, which is read into a local and then stored, so value is set even when
// the status is a failure, to 0 if HID.dll left it untouched.
HidpStatus Win32HidSystem::GetUsageValue(PreparsedDataHandle data, const HidpParameters& p, std::uint32_t& value,
                                         std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetUsageValue);
    ULONG native = 0;
    const auto status =
        static_cast<HidpStatus>(Hid().GetUsageValue(ReportType(p.reportType), p.usagePage, p.linkCollection, p.usage,
                                                    &native, Native(data), Bytes(report), Length(report)));
    value = native;
    return status;
}

// Uses a signed LONG, because a scaled value lies in the field's logical range and may be
// negative.
HidpStatus Win32HidSystem::GetScaledUsageValue(PreparsedDataHandle data, const HidpParameters& p, std::int32_t& value,
                                               std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetScaledUsageValue);
    LONG native = 0;
    const auto status = static_cast<HidpStatus>(Hid().GetScaledUsageValue(ReportType(p.reportType), p.usagePage,
                                                                          p.linkCollection, p.usage, &native,
                                                                          Native(data), Bytes(report), Length(report)));
    value = native;
    return status;
}

// Has no out parameter; only HID.dll's status is returned.
HidpStatus Win32HidSystem::SetUsageValue(PreparsedDataHandle data, const HidpParameters& p, std::uint32_t value,
                                         std::span<std::uint8_t> report) {
    ZR_REQUIRE(SetUsageValue);
    return static_cast<HidpStatus>(Hid().SetUsageValue(ReportType(p.reportType), p.usagePage, p.linkCollection, p.usage,
                                                       value, Native(data), Bytes(report), Length(report)));
}

// Like SetUsageValue, but with a signed value that HID.dll scales into the field.
HidpStatus Win32HidSystem::SetScaledUsageValue(PreparsedDataHandle data, const HidpParameters& p, std::int32_t value,
                                               std::span<std::uint8_t> report) {
    ZR_REQUIRE(SetScaledUsageValue);
    return static_cast<HidpStatus>(Hid().SetScaledUsageValue(ReportType(p.reportType), p.usagePage, p.linkCollection,
                                                             p.usage, value, Native(data), Bytes(report),
                                                             Length(report)));
}

// The buffer's byte length goes to HID.dll as a USHORT, so anything over 0xFFFF bytes is refused
// with kHidpStatusNull first. Without this check, a 70000-byte buffer would be passed as 4464
// bytes.
HidpStatus Win32HidSystem::GetUsageValueArray(PreparsedDataHandle data, const HidpParameters& p,
                                              std::span<std::uint8_t> value, std::span<std::uint8_t> report) {
    ZR_REQUIRE(GetUsageValueArray);
    if (value.size() > 0xFFFF) return hid::kHidpStatusNull;
    return static_cast<HidpStatus>(Hid().GetUsageValueArray(ReportType(p.reportType), p.usagePage, p.linkCollection,
                                                            p.usage, Bytes(value), static_cast<USHORT>(value.size()),
                                                            Native(data), Bytes(report), Length(report)));
}

// Has the same 0xFFFF limit on the byte length as the get call.
HidpStatus Win32HidSystem::SetUsageValueArray(PreparsedDataHandle data, const HidpParameters& p,
                                              std::span<std::uint8_t> value, std::span<std::uint8_t> report) {
    ZR_REQUIRE(SetUsageValueArray);
    if (value.size() > 0xFFFF) return hid::kHidpStatusNull;
    return static_cast<HidpStatus>(Hid().SetUsageValueArray(ReportType(p.reportType), p.usagePage, p.linkCollection,
                                                            p.usage, Bytes(value), static_cast<USHORT>(value.size()),
                                                            Native(data), Bytes(report), Length(report)));
}

// Here the length counts bytes: the byte span is capped, handed to HID.dll as its
// extended-attributes structure, and the size HID.dll writes back is copied to length.
HidpStatus Win32HidSystem::GetExtendedAttributes(PreparsedDataHandle data, std::uint32_t reportType,
                                                 std::uint16_t dataIndex, std::span<std::uint8_t> attributes,
                                                 std::uint32_t& length) {
    ZR_REQUIRE(GetExtendedAttributes);
    ULONG count = Capped(length, attributes);
    const auto status = static_cast<HidpStatus>(
        Hid().GetExtendedAttributes(ReportType(reportType), dataIndex, Native(data),
                                    reinterpret_cast<PHIDP_EXTENDED_ATTRIBUTES>(attributes.data()), &count));
    length = count;
    return status;
}

// Has HID.dll fill the whole report buffer, up to Length(report) bytes, for the given report ID.
HidpStatus Win32HidSystem::InitializeReportForID(PreparsedDataHandle data, std::uint32_t reportType,
                                                 std::uint8_t reportId, std::span<std::uint8_t> report) {
    ZR_REQUIRE(InitializeReportForID);
    return static_cast<HidpStatus>(
        Hid().InitializeReportForID(ReportType(reportType), reportId, Native(data), Bytes(report), Length(report)));
}

#undef ZR_REQUIRE

}  // namespace zrflash::platform::win32
