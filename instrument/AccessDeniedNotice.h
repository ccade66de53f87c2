// What the log says about a device that is plugged in but may not be opened.
#pragma once

#include <optional>
#include <string>

#include "hid/HidSystem.h"

namespace zrflash::instrument {

// The line for the instrument; nullopt for any other device, which the program has no use for.
std::optional<std::u16string> AccessDeniedNotice(const hid::HidAccessDenied& denied);

}  // namespace zrflash::instrument
