/*
 * Gathers two independent views of the graphics hardware: the cards, from sysfs, and the processes
 * using them, from the fdinfo files in /proc. list_drm_cards reads a fixed set of files for each
 * card folder. read_drm_clients walks processes and their descriptors and lets parse_drm_fdinfo
 * turn each text into a DrmClient. Nothing is kept between calls, and the engine counters are
 * returned as read, so a usage rate takes two snapshots.
 */
#include "platform/sysinfo/drm.h"

#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/text_fields.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <set>

namespace tovik::sysinfo {

namespace {

// A folder that cannot be opened looks empty, which lets read_drm_clients pass over processes that
// have ended or whose descriptors it may not see.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order, so sorting keeps results steady from call to call. The order is
    // by text: card10 comes before card2.
    std::sort(names.begin(), names.end());
    return names;
}

// Accepts "card0" but not connectors such as "card0-HDMI-A-1", render nodes such as "renderD128",
// or a bare "card".
bool is_card_name(const std::string& name) {
    return name.size() > 4 && name.starts_with("card") &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

} // namespace

std::vector<DrmCard> list_drm_cards(const SystemRoots& roots) {
    std::vector<DrmCard> cards;
    const std::string base = roots.sys + "/class/drm/";
    for (const auto& name : folder_names(base)) {
        if (!is_card_name(name))
            continue;
        const std::string device = base + name + "/device/";
        DrmCard card;
        card.id = name;
        card.vendor = read_line(device + "vendor").value_or("");
        if (auto uevent = read_bounded(device + "uevent", 8192))
            for_each_line(*uevent, [&](std::string_view line) {
                if (line.starts_with("PCI_SLOT_NAME="))
                    card.pci_slot = std::string(line.substr(14));
            });
        // The link's target ends in the driver's name, so its last component is enough and nothing
        // has to be resolved.
        if (auto driver = read_link(device + "driver"))
            card.driver = std::filesystem::path(*driver).filename().string();
        // These files depend on the driver; where one is missing the field stays empty, which
        // differs from a reading of 0.
        card.vram_total = read_number(device + "mem_info_vram_total");
        card.vram_used = read_number(device + "mem_info_vram_used");
        card.gtt_used = read_number(device + "mem_info_gtt_used");
        if (auto busy = read_number(device + "gpu_busy_percent"))
            card.busy_percent = static_cast<double>(*busy);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Parses the "drm-" lines of one fdinfo text and ignores the rest. Engine names become map keys
// with the prefix cut off, so the figures for one engine share a key across the maps.
std::optional<DrmClient> parse_drm_fdinfo(std::uint32_t pid, const std::string& text) {
    DrmClient client;
    client.pid = pid;
    bool is_drm = false;
    for_each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !line.starts_with("drm-"))
            return;
        const auto key = line.substr(0, colon);
        const auto value = trim_blanks(line.substr(colon + 1));
        if (key == "drm-driver") {
            is_drm = true;
        } else if (key == "drm-client-id") {
            client.client_id = std::string(value);
        } else if (key == "drm-pdev") {
            client.pdev = std::string(value);
        } else if (key.starts_with("drm-engine-capacity-")) {
            // This prefix has to be tested before the shorter "drm-engine-", which would otherwise
            // take the line for an engine called "capacity-render". A capacity of 0 is dropped.
            if (auto count = parse_u64(value); count && *count > 0)
                client.engine_capacity[std::string(key.substr(20))] = *count;
        } else if (key.starts_with("drm-engine-")) {
            // "drm-engine-render: 1234 ns" stores 1234 under "render"; a value without the ns unit
            // is ignored.
            auto fields = split_blanks(value);
            if (fields.size() == 2 && fields[1] == "ns")
                if (auto ns = parse_u64(fields[0]))
                    client.engine_ns[std::string(key.substr(11))] = *ns;
        } else if (key.starts_with("drm-cycles-")) {
            if (auto cycles = parse_u64(value))
                client.engine_cycles[std::string(key.substr(11))] = *cycles;
        } else if (key.starts_with("drm-total-cycles-")) {
            if (auto cycles = parse_u64(value))
                client.engine_total_cycles[std::string(key.substr(17))] = *cycles;
        }
    });
    // A client without any time or cycle counter is useless for measuring load, so it is dropped
    // even if the driver named itself.
    if (!is_drm || (client.engine_ns.empty() && client.engine_cycles.empty()))
        return std::nullopt;
    return client;
}

std::vector<DrmClient> read_drm_clients(const SystemRoots& roots) {
    std::vector<DrmClient> clients;
    for (const auto& entry : folder_names(roots.proc)) {
        // Entries of /proc that are not process numbers are skipped here.
        auto pid = parse_u64(entry);
        if (!pid || *pid > UINT32_MAX)
            continue;
        const std::string folder = roots.proc + "/" + entry;
        // The set is made anew for each process, so a client shared by two processes is reported
        // under both. The device is part of the key because client ids may repeat between cards.
        std::set<std::string> seen; // several fds of one open name the same client
        for (const auto& fd : folder_names(folder + "/fd")) {
            // Checking the link first avoids reading fdinfo for every other open file. The process
            // may close the descriptor or exit between the two reads, in which case the entry is
            // skipped.
            auto target = read_link(folder + "/fd/" + fd);
            if (!target || !target->starts_with("/dev/dri/"))
                continue;
            auto text = read_bounded(folder + "/fdinfo/" + fd, 8192);
            if (!text)
                continue;
            auto client = parse_drm_fdinfo(static_cast<std::uint32_t>(*pid), *text);
            if (client && seen.insert(client->pdev + "/" + client->client_id).second)
                clients.push_back(std::move(*client));
        }
    }
    return clients;
}

} // namespace tovik::sysinfo
