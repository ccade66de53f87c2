// What --version says: the program's version and the firmware it carries.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zrflash::cli {

std::string VersionText();
nlohmann::json VersionJson();

}  // namespace zrflash::cli
