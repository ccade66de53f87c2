// zrdriver update-report: the phases of the last whole update, from the test double's trace with
// its times, beside the floor of each (the program's own in virtual time, computed here, plus the
// transfers at the cost measured alone).
#pragma once

#include <string>
#include <vector>

namespace zrflash::e2e {

// arguments: update-report <trace file> <cost per transfer in ms> <click ms> <success ms> <title words...>
int UpdateReportCommand(const std::vector<std::wstring>& arguments);

}  // namespace zrflash::e2e
