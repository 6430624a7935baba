/*
 * Reads the byte counters of the network interfaces from /proc/net/dev and keeps the current and
 * the previous reading side by side. Listing fixes the set of interfaces, and refreshing then
 * matches new lines to that set by name, so traffic since the last reading is the difference of
 * the two.
 */
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <sys/stat.h>

namespace tovik::sysinfo {

namespace {

struct DevLine {
    std::string name;
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
};

std::vector<DevLine> read_net_dev(const SystemRoots& roots) {
    std::vector<DevLine> lines;
    auto text = read_bounded(roots.proc + "/net/dev", 1024 * 1024);
    if (!text)
        return lines;
    for_each_line(*text, [&](std::string_view line) {
        // The two heading lines have no colon and drop out here. Splitting at the colon also works
        // when the first number follows it without a blank.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        auto fields = split_blanks(line.substr(colon + 1));
        // Eight receive columns come before the transmit columns, so field 0 is bytes received and
        // field 8 is bytes sent; a shorter line cannot hold both.
        if (fields.size() < 9)
            return;
        auto rx = parse_u64(fields[0]);
        auto tx = parse_u64(fields[8]);
        if (!rx || !tx)
            return;
        lines.push_back({std::string(trim_blanks(line.substr(0, colon))), *rx, *tx});
    });
    return lines;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::vector<InterfaceCounters> list_interfaces(const SystemRoots& roots) {
    std::vector<InterfaceCounters> interfaces;
    for (auto& line : read_net_dev(roots)) {
        InterfaceCounters entry;
        // The path needs the name, so this must run before the name is moved into the entry.
        entry.virtual_device = exists(roots.sys + "/devices/virtual/net/" + line.name);
        entry.name = std::move(line.name);
        entry.rx = entry.previous_rx = line.rx;
        entry.tx = entry.previous_tx = line.tx;
        interfaces.push_back(std::move(entry));
    }
    return interfaces;
}

// With `rx` at 1000 and a line now saying 1500, `previous_rx` becomes 1000 and `rx` 1500.
// Interfaces that appeared after the listing are not added.
void refresh_interfaces(const SystemRoots& roots, std::vector<InterfaceCounters>& interfaces) {
    const auto lines = read_net_dev(roots);
    for (auto& entry : interfaces) {
        for (const auto& line : lines) {
            if (line.name != entry.name)
                continue;
            // The old figures must be saved before they are overwritten, or the difference would
            // be 0.
            entry.previous_rx = entry.rx;
            entry.previous_tx = entry.tx;
            entry.rx = line.rx;
            entry.tx = line.tx;
            break;
        }
    }
}

} // namespace tovik::sysinfo
