// The bus as one instrument's session sees it: only the interface it was opened for is there, so
// the program's own discovery, which takes every instrument it is offered, takes that one.
#pragma once

#include <string>

#include "hid/ForwardingHidSystem.h"

namespace zrflash::cli {

class OneInterfaceHidSystem final : public hid::ForwardingHidSystem {
public:
    OneInterfaceHidSystem(hid::HidSystem& inner, std::u16string path)
        : ForwardingHidSystem(inner), path_(std::move(path)) {}

    std::optional<std::vector<hid::HidInterface>> EnumerateInterfaces(const hid::Guid& interfaceClass) override {
        auto interfaces = Inner().EnumerateInterfaces(interfaceClass);
        if (!interfaces) return interfaces;
        std::erase_if(*interfaces, [this](const hid::HidInterface& candidate) { return candidate.path != path_; });
        return interfaces;
    }

private:
    std::u16string path_;
};

}  // namespace zrflash::cli
