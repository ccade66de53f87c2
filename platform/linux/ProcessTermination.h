// Ending the processes of an image name on Linux by signalling them (native programs, or Windows
// programs under Wine).
#pragma once

#include <string>

namespace zrflash::platform::linux_port {

// Signals every process but this one whose name (comm) or first argument's last path component
// (either separator, as Wine shows Windows paths) equals image, ignoring case. Does not wait for
// them to end. Returns how many were signalled.
int TerminateProcessesNamed(const std::string& image, int signal, const std::string& procRoot = "/proc");

}  // namespace zrflash::platform::linux_port
