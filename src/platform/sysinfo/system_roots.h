// Where the collector finds the kernel's views. Tests point it at a fake tree to show hardware
// this machine lacks; the application always uses the real ones.
#pragma once

#include <string>

namespace tovik::sysinfo {

struct SystemRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string os_release = "/etc/os-release";
};

} // namespace tovik::sysinfo
