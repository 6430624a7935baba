/*
 * Builds and refreshes the process table from the numbered folders of /proc. A refresh reads the
 * stat file of each listed pid, compares it with the old entry to tell whether it is the same
 * process and the same program, and carries over or reads again the costlier facts accordingly.
 * CPU percent and disk deltas come from the difference to the old entry, so they need an earlier
 * reading in the same table. Processes may end at any moment, so a failed read drops the entry or
 * leaves a figure at its default.
 */
#include "platform/sysinfo/processes.h"

#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <cerrno>
#include <dirent.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::sysinfo {

namespace {

// The kernel caps a command line it shows at a page or so per argument; this covers the rest.
constexpr std::size_t cmdline_limit = 128 * 1024;

std::vector<std::uint32_t> list_pids(const SystemRoots& roots) {
    std::vector<std::uint32_t> pids;
    DIR* folder = ::opendir(roots.proc.c_str());
    if (folder == nullptr)
        return pids;
    while (const dirent* entry = ::readdir(folder)) {
        // /proc also holds entries such as "meminfo", which do not parse as a number. The range
        // check keeps the cast to 32 bits from changing the value.
        if (auto pid = parse_u64(entry->d_name); pid && *pid > 0 && *pid <= UINT32_MAX)
            pids.push_back(static_cast<std::uint32_t>(*pid));
    }
    ::closedir(folder);
    return pids;
}

// Arguments are separated by zero bytes: "ls", 0, "-l", 0 gives two items. The last zero leaves
// nothing behind it and so adds no empty item, while an empty argument in the middle is kept. A
// last piece without a zero is taken as it is.
std::vector<std::string> read_cmdline(const std::string& folder) {
    std::vector<std::string> args;
    auto text = read_bounded(folder + "/cmdline", cmdline_limit);
    if (!text)
        return args;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return args;
}

// Takes the bytes that went to or came from storage, not the rchar and wchar counts, which include
// cached and pipe traffic. The kernel may refuse this file for processes of other users; the
// totals then stay as they were.
void read_io(const std::string& folder, ProcessRecord& record) {
    auto text = read_bounded(folder + "/io", 4096);
    if (!text)
        return;
    for_each_line(*text, [&](std::string_view line) {
        if (line.starts_with("read_bytes: "))
            record.read_total = parse_u64(line.substr(12)).value_or(record.read_total);
        else if (line.starts_with("write_bytes: "))
            record.written_total = parse_u64(line.substr(13)).value_or(record.written_total);
    });
}

} // namespace

std::vector<std::string> read_command_line(const SystemRoots& roots, std::uint32_t pid) {
    return read_cmdline(roots.proc + "/" + std::to_string(pid));
}

ProcessState state_from_letter(char letter) {
    switch (letter) {
    case 'R':
        return ProcessState::Running;
    case 'S':
        return ProcessState::Sleeping;
    case 'I':
        return ProcessState::Idle;
    case 'T':
        return ProcessState::Stopped;
    case 'Z':
        return ProcessState::Zombie;
    case 'X':
    case 'x':
        return ProcessState::Dead;
    default:
        return ProcessState::Other; // traced, disk sleep, waking, parked
    }
}

std::optional<ProcessRecord> read_process_stat(const SystemRoots& roots, std::uint32_t pid) {
    auto text = read_bounded(roots.proc + "/" + std::to_string(pid) + "/stat", 4096);
    if (!text)
        return std::nullopt;
    // The name may hold any byte, ")" included: the fields start after the last ")".
    const auto open = text->find('(');
    const auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    const auto fields = split_blanks(std::string_view(*text).substr(close + 1));
    // The indexes below count from the state letter, which is field 3 in the proc manual, so index
    // n is field n + 3. The check covers the indexes up to 21 and makes reading the first letter
    // valid.
    if (fields.size() < 22 || fields[0].empty())
        return std::nullopt;
    auto number = [&](std::size_t index) { return parse_u64(trim_blanks(fields[index])); };
    ProcessRecord record;
    record.pid = pid;
    record.name = text->substr(open + 1, close - open - 1);
    record.state = state_from_letter(fields[0][0]);
    if (auto ppid = number(1); ppid && *ppid != 0)
        record.ppid = static_cast<std::uint32_t>(*ppid);
    constexpr std::uint64_t kernel_thread_flag = 0x00200000; // PF_KTHREAD
    // Index 6 holds the kernel's flag word for the task.
    record.kernel_thread = (number(6).value_or(0) & kernel_thread_flag) != 0;
    // User time and system time are added, both in clock ticks.
    record.cpu_ticks = number(11).value_or(0) + number(12).value_or(0);
    record.start_ticks = number(19).value_or(0);
    record.vmem = number(20).value_or(0);
    // The code addresses lie past the 22 fields required above, so they have a check of their own.
    // Without them both stay 0.
    if (fields.size() >= 25) {
        record.code_start = number(23).value_or(0);
        record.code_end = number(24).value_or(0);
    }
    return record;
}

// Command line, owner, executable, memory and disk figures are left at their defaults, which saves
// several file reads per process.
ProcessTable read_stat_table(const SystemRoots& roots) {
    ProcessTable table;
    for (const std::uint32_t pid : list_pids(roots))
        if (auto record = read_process_stat(roots, pid))
            table.entries.emplace(pid, std::move(*record));
    table.refreshed = std::chrono::steady_clock::now();
    return table;
}

// Works through the new list of pids into a separate map while the old table stays untouched for
// comparison, and swaps it in at the end.
void refresh_processes(const SystemRoots& roots, ProcessTable& table) {
    const auto now = std::chrono::steady_clock::now();
    // A time point still at its default means that the table was never filled. An elapsed time of
    // 0 then leaves CPU percent at 0 instead of dividing by a meaningless span.
    const double elapsed = table.refreshed == std::chrono::steady_clock::time_point{}
                               ? 0.0
                               : std::chrono::duration<double>(now - table.refreshed).count();
    const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const std::uint64_t boot = boot_time(roots).value_or(0);
    const auto wall = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const std::uint64_t wall_seconds = wall > 0 ? static_cast<std::uint64_t>(wall) : 0;

    std::map<std::uint32_t, ProcessRecord> fresh;
    for (const std::uint32_t pid : list_pids(roots)) {
        auto record = read_process_stat(roots, pid);
        if (!record)
            continue; // ended while we looked
        const std::string folder = roots.proc + "/" + std::to_string(pid);
        auto old = table.entries.find(pid);
        // The pid alone is not enough, since it may have been given to a new process; the start
        // time must agree too. Otherwise the entry is treated as new and inherits nothing.
        const bool known =
            old != table.entries.end() && old->second.start_ticks == record->start_ticks;
        // The same process, but after an exec it runs another program: its command line and
        // executable are read again, the rest of what is known about it stays.
        const bool same_program = known && old->second.name == record->name &&
                                  old->second.code_start == record->code_start &&
                                  old->second.code_end == record->code_end;
        if (known) {
            const ProcessRecord& before = old->second;
            // The owner is taken over from the old entry, so the folder is looked up only when a
            // process first enters the table.
            record->uid = before.uid;
            if (same_program) {
                record->cmd = before.cmd;
                record->exe = before.exe;
            } else if (!record->kernel_thread) {
                record->cmd = read_cmdline(folder);
            }
            // With 100 ticks per second, 150 more ticks over 3 seconds are 1.5 seconds of CPU,
            // shown as 50 percent. A process with several busy threads can exceed 100. The
            // comparison keeps a falling counter from wrapping.
            if (elapsed > 0 && record->cpu_ticks >= before.cpu_ticks)
                record->cpu = static_cast<float>(double(record->cpu_ticks - before.cpu_ticks) /
                                                 ticks_per_second / elapsed * 100.0);
        } else {
            if (!record->kernel_thread)
                record->cmd = read_cmdline(folder);
            struct stat info {};
            // The kernel gives the folder of a process to its effective user, so the folder's
            // owner serves as the uid. If the process ended meanwhile, the uid stays empty.
            if (::stat(folder.c_str(), &info) == 0)
                record->uid = static_cast<std::uint32_t>(info.st_uid);
        }
        // Kernel threads have no executable and no I/O accounting of their own: asking about
        // them each time is most of the cost of a refresh on a quiet machine.
        if (!record->kernel_thread) {
            // The path is still set only when it was carried over for the same program. A new
            // process, one after an exec, or one whose link could not be read before is asked
            // here.
            if (!record->exe)
                if (auto link = read_link(folder + "/exe"))
                    record->exe = executable_path(*link);
            record->mem = read_resident(roots, pid).value_or(0);
            read_io(folder, *record);
        }
        // This has to follow `read_io`, which fills the totals. A total below the earlier one
        // counts as 0, since the unsigned difference would wrap to a huge figure. New processes
        // keep deltas of 0.
        if (known) {
            const ProcessRecord& before = old->second;
            record->read_delta = record->read_total >= before.read_total
                                     ? record->read_total - before.read_total
                                     : 0;
            record->written_delta = record->written_total >= before.written_total
                                        ? record->written_total - before.written_total
                                        : 0;
        }
        // Start ticks count from boot: 12345 ticks at 100 per second on a boot time of 1000 give
        // 1123, the fraction being cut off.
        record->start =
            boot + static_cast<std::uint64_t>(double(record->start_ticks) / ticks_per_second);
        // A wall clock set behind the start time gives 0 rather than a wrapped value.
        record->run = wall_seconds > record->start ? wall_seconds - record->start : 0;
        fresh.emplace(pid, std::move(*record));
    }
    // Replacing the whole map is what removes ended processes. `old` and `before` refer into the
    // former map, so this cannot happen inside the loop.
    table.entries = std::move(fresh);
    // Stores the time taken before the pids were read, the same moment the elapsed span was
    // measured to, so successive spans join without a gap.
    table.refreshed = now;
}

std::uint32_t own_pid() {
    return static_cast<std::uint32_t>(::getpid());
}

// The second field of statm counts resident pages: 250 pages of 4096 bytes give 1024000.
std::optional<std::uint64_t> read_resident(const SystemRoots& roots, std::uint32_t pid) {
    auto text = read_bounded(roots.proc + "/" + std::to_string(pid) + "/statm", 512);
    if (!text)
        return std::nullopt;
    const auto fields = split_blanks(*text);
    if (fields.size() < 2)
        return std::nullopt;
    auto pages = parse_u64(trim_blanks(fields[1]));
    if (!pages)
        return std::nullopt;
    return *pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::optional<std::string> executable_path(const std::string& link_text) {
    constexpr std::string_view deleted = " (deleted)";
    // The size must exceed the mark's, so text consisting of the mark alone is returned whole
    // rather than as an empty path.
    if (link_text.size() > deleted.size() && link_text.ends_with(deleted))
        return link_text.substr(0, link_text.size() - deleted.size());
    return link_text;
}

std::map<std::uint32_t, std::string> user_names(const ProcessTable& table) {
    std::map<std::uint32_t, std::string> users;
    std::set<std::uint32_t> asked;
    std::vector<char> buffer(16384);
    for (const auto& [pid, process] : table.entries) {
        // The insert fails for a uid seen before, so a user with many processes is looked up once,
        // even when the lookup finds no name.
        if (!process.uid || !asked.insert(*process.uid).second)
            continue;
        passwd entry{};
        passwd* found = nullptr;
        int failure = 0;
        // ERANGE means that the buffer is too small for the account's data. It doubles from 16 KiB
        // up to 1 MiB and keeps its size for later users; an entry that needs still more is left
        // without a name.
        while ((failure = ::getpwuid_r(static_cast<uid_t>(*process.uid), &entry, buffer.data(),
                                       buffer.size(), &found)) == ERANGE &&
               buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 2);
        if (failure == 0 && found != nullptr)
            users.emplace(*process.uid, found->pw_name);
    }
    return users;
}

} // namespace tovik::sysinfo
