// The kernel's view of the graphics cards: /sys/class/drm for the cards and their memory, and
// the DRM usage lines of /proc/<pid>/fdinfo for the engine time of each client.
#pragma once

#include "platform/sysinfo/system_roots.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovik::sysinfo {

struct DrmCard {
    std::string id;       // "card0"
    std::string pci_slot; // "0000:01:00.0", or empty for a card that is not on PCI
    std::string vendor;   // the PCI vendor id as written, "0x10de"
    std::optional<std::string> driver;
    std::optional<std::uint64_t> vram_total;
    std::optional<std::uint64_t> vram_used;
    std::optional<std::uint64_t> gtt_used;
    std::optional<double> busy_percent;
};

std::vector<DrmCard> list_drm_cards(const SystemRoots& roots);

struct DrmClient {
    std::uint32_t pid = 0;
    std::string client_id; // drm-client-id: one open of a card, shared by fds that dup it
    std::string pdev;      // drm-pdev, the card's PCI slot
    std::map<std::string, std::uint64_t> engine_ns; // busy time per engine since the open
    // How many engines of a class the key names; a class of two busy on one engine is half busy.
    std::map<std::string, std::uint64_t> engine_capacity;
    // Drivers that count in GPU clock cycles: busy cycles and the clock's total over the same
    // span, which measure an engine better than time seen from the CPU side.
    std::map<std::string, std::uint64_t> engine_cycles;
    std::map<std::string, std::uint64_t> engine_total_cycles;
};

// Every DRM client that a readable process holds open.
std::vector<DrmClient> read_drm_clients(const SystemRoots& roots);

// Parses one fdinfo text; nothing when it is not a DRM file with usage figures (engine time or
// engine cycles).
std::optional<DrmClient> parse_drm_fdinfo(std::uint32_t pid, const std::string& text);

} // namespace tovik::sysinfo
