/*
 * Tests the snapshot as a whole and its helpers one by one. The whole ones read the running
 * machine and compare the result with the same facts obtained another way, such as statvfs, uname
 * and sysconf, allowing a margin where a figure can move between the two readings. The helper
 * tests use fixed numbers and names. Where the machine may lack what a test needs, such as a
 * loopback interface, the test is skipped.
 */
#include "system_monitor/snapshot.h"

#include "platform/process/spawn.h"
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;
using testing::monitor_panel;

json snapshot(MonitorState& state) {
    // EXPECT is used because ASSERT returns without a value and so works only in void functions.
    // The null returned on failure avoids reading a result that is not there.
    auto result = take_snapshot(monitor_panel, state);
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : json();
}

TEST(Snapshot, OtherEditionsGetTheGateText) {
    MonitorState state;
    auto result = take_snapshot(testing::terminal_panel, state);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(),
              "system monitor commands are only available in the System Monitor app");
}

TEST(Snapshot, HasEveryKeyInOrderAndTheMachinesCpus) {
    MonitorState state;
    const json shot = snapshot(state);
    // The JSON object keeps its keys sorted, so walking it gives the alphabetical order expected
    // below.
    std::vector<std::string> keys;
    for (const auto& [key, value] : shot.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "disks", "load", "memory", "networks", "os",
                                              "processes", "temps"}));
    // This counts the processors that are online, which can be fewer than those configured.
    EXPECT_EQ(shot["cpu"]["logical"], ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(shot["cpu"]["cores"].size(), shot["cpu"]["logical"].get<std::size_t>());
    // The state is new, so the process list must be there without an earlier command having filled
    // it.
    EXPECT_GT(shot["processes"].get<std::size_t>(), 1u);
    EXPECT_EQ(shot["load"].size(), 3u);
}

TEST(Snapshot, MemoryEqualsMeminfo) {
    MonitorState state;
    const json memory = snapshot(state)["memory"];
    const auto meminfo = sysinfo::parse_meminfo(*sysinfo::read_bounded("/proc/meminfo"));
    // Totals are not expected to move between the two readings and are compared exactly. The
    // margin for available memory is 5 % of the total: with 16 GB in all, 0.8 GB either way.
    EXPECT_EQ(memory["total"], meminfo.total);
    EXPECT_EQ(memory["swap_total"], meminfo.swap_total);
    // Available memory moves by the moment: the same within 5 %.
    EXPECT_NEAR(memory["available"].get<double>(), double(meminfo.available),
                double(meminfo.total) * 0.05);
    EXPECT_EQ(memory["used"].get<std::uint64_t>(),
              memory["total"].get<std::uint64_t>() - memory["available"].get<std::uint64_t>());
    // The floor is 67108864. It would catch kibibytes passed off as bytes on a machine with 16
    // GiB, whose total would then read 16777216.
    EXPECT_GT(memory["total"].get<std::uint64_t>(), 64u * 1024 * 1024);
}

TEST(Snapshot, TheRootFileSystemShowsAllItsFreeBlocks) {
    MonitorState state;
    const json disks = snapshot(state)["disks"];
    // Points into the list above, which must stay alive and unchanged while the pointer is used.
    const json* root = nullptr;
    for (const auto& disk : disks)
        if (disk["mount"] == "/")
            root = &disk;
    if (root == nullptr)
        GTEST_SKIP() << "the root file system is not on a block device here";
    struct statvfs info {};
    ASSERT_EQ(::statvfs("/", &info), 0);
    // f_bfree includes the blocks reserved for the superuser, which f_bavail leaves out. Both
    // block counts are in units of f_frsize, not f_bsize.
    const double free = double(info.f_bfree) * double(info.f_frsize);
    const double total = double(info.f_blocks) * double(info.f_frsize);
    // Other programs may write between the two readings, so free space gets a margin of 1 %; the
    // total gets none.
    EXPECT_NEAR((*root)["free"].get<double>(), free, free * 0.01);
    EXPECT_EQ((*root)["total"].get<double>(), total);
    EXPECT_TRUE((*root)["kind"] == "HDD" || (*root)["kind"] == "SSD" ||
                (*root)["kind"].get<std::string>().starts_with("Unknown("));
}

// Sends `bytes` over loopback TCP.
void loopback_traffic(std::size_t bytes) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    // The address was bound with port 0, which lets the system choose a free port; it is read back
    // here for the client to connect to.
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int peer = ::accept(server, nullptr, nullptr);
    // The data has to be drained on another thread. With nobody reading, the socket buffers would
    // fill and the writes below would block for good.
    std::thread reader([peer] {
        char buffer[65536];
        while (::read(peer, buffer, sizeof buffer) > 0) {
        }
    });
    const std::string chunk(65536, 'x');
    // Whole chunks are sent, so the amount is rounded up to a multiple of 65536; 8 MiB is exactly
    // 128 chunks.
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size())
        ASSERT_EQ(::write(client, chunk.data(), chunk.size()), ssize_t(chunk.size()));
    ::close(client);
    // The reader ends when read returns 0, which happens once the client is closed, so the join
    // must follow that close. The peer stays open until the thread has stopped using it.
    reader.join();
    ::close(peer);
    ::close(server);
}

TEST(Snapshot, LoopbackCountersGrowWithTraffic) {
    MonitorState state;
    // Returns a copy of the entry, so it outlives the temporary snapshot passed in; null means
    // there is no interface called lo.
    auto loopback = [](const json& shot) {
        for (const auto& entry : shot["networks"])
            if (entry["name"] == "lo")
                return entry;
        return json();
    };
    const json before = loopback(snapshot(state));
    if (before.is_null())
        GTEST_SKIP() << "no loopback interface";
    EXPECT_EQ(before["virtual"], true);
    loopback_traffic(8 * 1024 * 1024);
    // Taken from the same state, so the first snapshot's counters and time are the baseline for
    // this rate.
    const json after = loopback(snapshot(state));
    // At least this much, not exactly: packet headers and other programs' loopback traffic are
    // counted too. What loopback sends it also receives, so both totals must grow.
    EXPECT_GE(after["rx_total"].get<std::uint64_t>(),
              before["rx_total"].get<std::uint64_t>() + 8 * 1024 * 1024);
    EXPECT_GE(after["tx_total"].get<std::uint64_t>(),
              before["tx_total"].get<std::uint64_t>() + 8 * 1024 * 1024);
    EXPECT_GT(after["rx_per_s"].get<std::uint64_t>(), 0u);
}

TEST(Snapshot, OsFactsAreThoseOfOsRelease) {
    auto text = sysinfo::read_bounded("/etc/os-release");
    if (!text)
        GTEST_SKIP() << "no /etc/os-release";
    const auto release = sysinfo::parse_os_release(*text);
    MonitorState state;
    const json os = snapshot(state)["os"];
    EXPECT_EQ(os["name"], release.at("NAME"));
    EXPECT_EQ(os["long"], release.at("PRETTY_NAME"));
    struct utsname names {};
    ::uname(&names);
    EXPECT_EQ(os["kernel"], names.release);
    // The version joins two sources: VERSION_ID 12 and kernel 6.1.0 would read "12 (6.1.0)".
    EXPECT_EQ(os["version"], release.at("VERSION_ID") + " (" + names.release + ")");
    // The buffer starts zeroed and its last byte is never offered, so the text stays terminated
    // even when a long name is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(os["host"], host);
    const auto boot = sysinfo::boot_time({});
    ASSERT_TRUE(boot.has_value());
    // Two ways of finding the boot time: the same within a couple of seconds.
    EXPECT_NEAR(os["boot"].get<double>(), double(*boot), 2.0);
}

TEST(SnapshotFigures, SinglePrecisionIsWidened) {
    // 27.85 has no exact single-precision form. Widening keeps the nearest float's exact value,
    // and the extra digits show it.
    EXPECT_EQ(widened(27.85f).dump(), "27.850000381469727");
    EXPECT_EQ(widened(std::numeric_limits<float>::infinity()), json(nullptr));
    // no_figure has to be non-finite for this to hold, since widened gives null for nothing else.
    EXPECT_EQ(widened(sysinfo::no_figure), json(nullptr));
}

TEST(SnapshotFigures, NetworkRates) {
    struct Row {
        std::uint64_t previous, current;
        double seconds;
        std::uint64_t rate;
    };
    const Row rows[] = {
        {0, 1000000, 2.0, 500000}, // two seconds apart
        {10, 15, 0.001, 5000},     // the smallest interval
        {500, 100, 1.0, 0},        // a counter that went back (reset)
        {0, 7, 2.0, 3},            // truncated toward zero
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.current);
        EXPECT_EQ(rate_per_second(row.previous, row.current, row.seconds), row.rate);
    }
    // Received bytes fell from 1000 to 900, so that rate is 0; sent bytes rose from 1000 to 3000
    // in one second, which gives 2000.
    sysinfo::InterfaceCounters counters{"eth0", false, 900, 3000, 1000, 1000};
    const json entry = network_entry(counters, 1.0);
    EXPECT_EQ(entry, (json{{"name", "eth0"},
                           {"rx_per_s", 0},
                           {"rx_total", 900},
                           {"tx_per_s", 2000},
                           {"tx_total", 3000},
                           {"virtual", false}}));
    // The name is still eth0, so the flag alone must be enough.
    counters.virtual_device = true;
    EXPECT_EQ(network_entry(counters, 1.0)["virtual"], true);
}

TEST(SnapshotFigures, VirtualInterfaceNames) {
    struct Row {
        std::string_view name;
        bool is_virtual;
    };
    // The vEthernet prefix is matched with its capital E, which is why "vethernet" is not virtual,
    // while "Loopback" matches whatever its case.
    const Row rows[] = {{"vEthernet (WSL)", true},
                        {"Loopback Pseudo-Interface 1", true},
                        {"Ethernet", false},
                        {"vethernet", false},
                        {"eth0", false}};
    for (const auto& row : rows)
        EXPECT_EQ(is_virtual_interface_name(row.name), row.is_virtual) << row.name;
}

TEST(SnapshotFigures, FrequencyAndDiskKind) {
    // The sum is 9601, and 9601 / 4 is cut to 2400. The next two lines show that a non-zero
    // machine-wide figure wins and that an empty list does not divide by zero.
    EXPECT_EQ(overall_mhz(0, {2400, 2400, 2400, 2401}), 2400u);
    EXPECT_EQ(overall_mhz(3000, {2400}), 3000u);
    EXPECT_EQ(overall_mhz(0, {}), 0u);
    EXPECT_EQ(disk_kind_text(sysinfo::DiskKind::Hdd, 1), "HDD");
    EXPECT_EQ(disk_kind_text(sysinfo::DiskKind::Ssd, 0), "SSD");
    EXPECT_EQ(disk_kind_text(sysinfo::DiskKind::Unknown, -1), "Unknown(-1)");
}

TEST(SnapshotFigures, ArchitectureWords) {
    struct Row {
        std::string_view machine;
        std::optional<std::string> word;
    };
    // riscv64 has no word of its own and gives nothing, rather than the raw machine name.
    const Row rows[] = {{"x86_64", "x86_64"}, {"aarch64", "arm64"},   {"i686", "x86"},
                        {"armv7l", "arm"},    {"ppc64le", "powerpc"}, {"riscv64", std::nullopt}};
    for (const auto& row : rows)
        EXPECT_EQ(sysinfo::arch_word(row.machine), row.word) << row.machine;
}

TEST(Snapshot, APoisonedLockAnswersBusy) {
    MonitorState state;
    try {
        // The guard is destroyed while the exception unwinds, and that poisons the lock. The
        // exception is caught so that the test can go on to a later call.
        auto guard = state.record.lock();
        throw std::runtime_error("a body failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
    auto result = take_snapshot(monitor_panel, state);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "busy");
}

} // namespace
} // namespace tovik::system_monitor
