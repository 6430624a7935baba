/*
 * Turns small text files of /proc, the os-release file, uname and the host name into the memory,
 * load, boot-time and system facts of the collector. The parse functions work on text alone and
 * keep no state, while the read functions fetch that text below the given roots and hand it on. A
 * file that cannot be read gives zeros, an empty optional or a fallback word, so a caller gets a
 * usable answer without error handling.
 */
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <chrono>
#include <cmath>
#include <sys/utsname.h>
#include <unistd.h>

namespace tovik::sysinfo {

// Collects the "Key: number" lines first and picks figures afterwards, so the order of lines in
// the text does not matter. The map keys are views into `text`, which must stay alive until the
// function returns.
MemoryFigures parse_meminfo(std::string_view text) {
    std::map<std::string_view, std::uint64_t> kib;
    for_each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        auto fields = split_blanks(line.substr(colon + 1));
        if (fields.empty())
            return;
        if (auto value = parse_u64(fields[0]))
            kib[line.substr(0, colon)] = *value;
    });
    // The kernel writes these figures in KiB: "MemTotal: 2048 kB" is stored as 2048 and returned
    // as 2097152 bytes. A key that was not found gives 0.
    auto bytes = [&](std::string_view key) { return kib.contains(key) ? kib[key] * 1024 : 0; };
    MemoryFigures figures;
    figures.total = bytes("MemTotal");
    // MemAvailable counts cache that can be reclaimed, which MemFree leaves out, so MemFree serves
    // only when the kernel gives no MemAvailable line.
    figures.available = kib.contains("MemAvailable") ? bytes("MemAvailable") : bytes("MemFree");
    figures.swap_total = bytes("SwapTotal");
    const std::uint64_t swap_free = bytes("SwapFree");
    // The comparison keeps the unsigned subtraction from wrapping: a total of 0 with no swap gives
    // 0 used, and 4096 total with 1024 free gives 3072.
    figures.swap_used = figures.swap_total > swap_free ? figures.swap_total - swap_free : 0;
    return figures;
}

MemoryFigures read_memory(const SystemRoots& roots) {
    auto text = read_bounded(roots.proc + "/meminfo");
    return text ? parse_meminfo(*text) : MemoryFigures{};
}

std::optional<std::array<double, 3>> read_load(const SystemRoots& roots) {
    auto line = read_line(roots.proc + "/loadavg");
    if (!line)
        return std::nullopt;
    auto fields = split_blanks(*line);
    if (fields.size() < 3)
        return std::nullopt;
    std::array<double, 3> load{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = parse_double(fields[i]);
        if (!value)
            return std::nullopt;
        load[i] = *value;
    }
    return load;
}

std::optional<std::uint64_t> boot_time(const SystemRoots& roots) {
    // /proc/stat grows with the number of CPUs and interrupts, so this read passes a larger limit
    // of its own, 1 MiB.
    auto text = read_bounded(roots.proc + "/stat", 1024 * 1024);
    if (!text)
        return std::nullopt;
    std::optional<std::uint64_t> boot;
    for_each_line(*text, [&](std::string_view line) {
        if (line.starts_with("btime "))
            boot = parse_u64(trim_blanks(line.substr(6)));
    });
    return boot;
}

// Reads shell-style assignments. Blank lines, lines starting with '#' and lines without '=' are
// skipped, and a key given twice keeps its last value.
std::map<std::string, std::string> parse_os_release(std::string_view text) {
    std::map<std::string, std::string> values;
    for_each_line(text, [&](std::string_view line) {
        line = trim_blanks(line);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            return;
        std::string_view raw = line.substr(equals + 1);
        std::string value;
        if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
            const char quote = raw.front();
            // Copying stops at the matching quote, and what follows it is dropped. A backslash
            // escapes the next character only inside double quotes: "a\"b" gives a"b, while the
            // same backslash between single quotes stays in the value.
            for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
                    ++i;
                value.push_back(raw[i]);
            }
        } else {
            value = std::string(raw);
        }
        values[std::string(line.substr(0, equals))] = std::move(value);
    });
    return values;
}

// Matches by prefix, so "armv7l" gives "arm" and "ppc64le" gives "powerpc". The first matching row
// wins, which is why "arm64" has to stand before "arm".
std::optional<std::string> arch_word(std::string_view machine) {
    struct Row {
        std::string_view prefix;
        std::string_view word;
    };
    // Longest prefixes first: "armv8" must not be taken for a 32-bit arm when it is aarch64.
    static constexpr Row rows[] = {
        {"x86_64", "x86_64"}, {"amd64", "x86_64"}, {"aarch64", "arm64"}, {"arm64", "arm64"},
        {"i386", "x86"},      {"i486", "x86"},     {"i586", "x86"},      {"i686", "x86"},
        {"arm", "arm"},       {"ppc", "powerpc"},  {"mips", "mips"},     {"ia64", "ia64"},
        {"alpha", "alpha"},
    };
    for (const auto& row : rows)
        if (machine.starts_with(row.prefix))
            return std::string(row.word);
    return std::nullopt;
}

// Each source is asked on its own, so a failure of one leaves only its own facts at their
// defaults.
OsFacts read_os_facts(const SystemRoots& roots) {
    OsFacts facts;
    const auto release = parse_os_release(read_bounded(roots.os_release).value_or(""));
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto found = release.find(key);
        if (found == release.end())
            return std::nullopt;
        return found->second;
    };
    facts.name = value("NAME").value_or("Linux");
    facts.long_name = value("PRETTY_NAME");
    struct utsname names {};
    if (::uname(&names) == 0) {
        facts.kernel = names.release;
        facts.arch = arch_word(names.machine);
    }
    // Joins distribution version and kernel release, as in "12 (6.1.0)". This has to come after
    // uname has filled `kernel`; a missing part leaves its place empty, but the blank and brackets
    // stay.
    facts.version = value("VERSION_ID").value_or("") + " (" + facts.kernel.value_or("") + ")";
    // The buffer starts zeroed and its last byte is not offered to gethostname, so the name is
    // terminated even when it fills the rest.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        facts.host = std::string(host);
    if (auto line = read_line(roots.proc + "/uptime")) {
        auto fields = split_blanks(*line);
        if (!fields.empty())
            if (auto seconds = parse_double(fields[0]); seconds && *seconds >= 0)
                facts.uptime = static_cast<std::uint64_t>(*seconds);
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::uint64_t now_seconds = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    // Boot is counted back from the wall clock, 1000 seconds now with an uptime of 350 giving 650.
    // A clock set earlier than the uptime gives 0 instead of wrapping.
    facts.boot = now_seconds >= facts.uptime ? now_seconds - facts.uptime : 0;
    return facts;
}

} // namespace tovik::sysinfo
