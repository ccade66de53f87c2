// The log line of an instrument that is plugged in but may not be opened.
#include "instrument/AccessDeniedNotice.h"

#include "instrument/InstrumentTexts.h"
#include "instrument/ModelTable.h"

namespace zrflash::instrument {

std::optional<std::u16string> AccessDeniedNotice(const hid::HidAccessDenied& denied) {
    if (denied.vendorId != kInstrumentVendorId) return std::nullopt;
    return std::u16string(texts::kNoAccessToInstrument) + denied.path + std::u16string(texts::kNoAccessAdvice);
}

}  // namespace zrflash::instrument
