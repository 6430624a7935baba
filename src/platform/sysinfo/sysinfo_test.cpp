// The collector against a made-up /proc and /sys, for the hardware this machine lacks.
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/drm.h"
#include "platform/sysinfo/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tovik::sysinfo {
namespace {

namespace fs = std::filesystem;

// Owns a fresh temporary folder and points roots at paths inside it, so a test builds just the
// files its hardware would show. Files a test leaves out are missing for the collector too, which
// several tests rely on.
class FakeRoots {
  public:
    FakeRoots() {
        std::string pattern = (fs::temp_directory_path() / "tovik-sysinfo-XXXXXX");
        // mkdtemp replaces the X characters in pattern itself, so the name is copied only after
        // the call.
        if (::mkdtemp(pattern.data()) != nullptr)
            base_ = pattern;
        roots.proc = base_ + "/proc";
        roots.sys = base_ + "/sys";
        roots.os_release = base_ + "/etc/os-release";
    }
    ~FakeRoots() {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    // A copy would share base_, and the first destructor to run would delete the tree under the
    // other.
    FakeRoots(const FakeRoots&) = delete;
    FakeRoots& operator=(const FakeRoots&) = delete;

    // Replaces the file if it exists, which is how a test plays a later reading of the same kernel
    // file. Returns the full path for tests that read it directly.
    std::string write(const std::string& relative, const std::string& text) const {
        const fs::path file = fs::path(base_) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file.string();
    }
    // Leaves target as given: a relative one is resolved from the folder holding the link, and it
    // need not exist.
    void link(const std::string& relative, const std::string& target) const {
        const fs::path file = fs::path(base_) / relative;
        fs::create_directories(file.parent_path());
        fs::create_symlink(target, file);
    }
    std::string folder(const std::string& relative) const {
        fs::create_directories(fs::path(base_) / relative);
        return base_ + "/" + relative;
    }
    const std::string& base() const { return base_; }

    SystemRoots roots;

  private:
    std::string base_;
};

// Zone 0 has its critical trip second, so 105 shows that the passive trip at 90000 was passed
// over. Zone 1 has no trip and a temperature that is no number: it keeps its place with NaN in
// both fields. The hwmon input comes last, since zones are read first.
TEST(FakeMachine, ThermalZonesAndHwmonInputs) {
    FakeRoots fake;
    fake.write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    fake.write("sys/class/thermal/thermal_zone0/temp", "27850\n");
    fake.write("sys/class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    fake.write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "90000\n");
    fake.write("sys/class/thermal/thermal_zone0/trip_point_1_type", "critical\n");
    fake.write("sys/class/thermal/thermal_zone0/trip_point_1_temp", "105000\n");
    fake.write("sys/class/thermal/thermal_zone1/type", "broken\n");
    fake.write("sys/class/thermal/thermal_zone1/temp", "n/a\n");
    fake.write("sys/class/hwmon/hwmon0/name", "coretemp\n");
    fake.write("sys/class/hwmon/hwmon0/temp1_input", "-5500\n");
    fake.write("sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
    fake.write("sys/class/hwmon/hwmon0/temp1_crit", "100000\n");
    const auto sensors = read_sensors(fake.roots);
    ASSERT_EQ(sensors.size(), 3u);
    EXPECT_EQ(sensors[0].label, "acpitz");
    EXPECT_EQ(sensors[0].celsius, 27.85f);
    EXPECT_EQ(sensors[0].critical, 105.0f);
    EXPECT_EQ(sensors[1].label, "broken");
    EXPECT_TRUE(std::isnan(sensors[1].celsius));
    EXPECT_TRUE(std::isnan(sensors[1].critical));
    EXPECT_EQ(sensors[2].label, "coretemp Package id 0");
    EXPECT_EQ(sensors[2].celsius, -5.5f);
    EXPECT_EQ(sensors[2].critical, 100.0f);
    EXPECT_TRUE(
        read_sensors(SystemRoots{fake.base() + "/none", fake.base() + "/none", ""}).empty());
}

TEST(FakeMachine, RotationalAndRemovableDisks) {
    FakeRoots fake;
    const std::string disk_mount = fake.folder("mnt/data");
    const std::string stick_mount = fake.folder("media/USB STICK");
    // Six mounts give three disks. proc and the squashfs loop device are left out, and the second
    // mount of sdb1 adds nothing because the first one counts. The \040 is the kernel's octal
    // escape for a space and must come back as one, or stick_mount would not match.
    fake.write("proc/self/mounts", "proc /proc proc rw 0 0\n"
                                   "/dev/sdb1 " +
                                       disk_mount +
                                       " ext4 rw 0 0\n"
                                       "/dev/sdc " +
                                       fake.base() +
                                       "/media/USB\\040STICK vfat rw 0 0\n"
                                       "/dev/loop0 /snap/core squashfs ro 0 0\n"
                                       "/dev/sdb1 " +
                                       fake.base() +
                                       "/again ext4 rw 0 0\n"
                                       "/dev/sdd /nowhere xfs rw 0 0\n");
    fake.write("sys/devices/pci0/block/sdb/queue/rotational", "1\n");
    fake.write("sys/devices/pci0/block/sdb/removable", "0\n");
    fake.write("sys/devices/pci0/block/sdb/sdb1/partition", "1\n");
    // rotational belongs to the whole disk sdb, while the mount names the partition sdb1. Its kind
    // must therefore be found one folder above the place this link leads to.
    fake.link("sys/class/block/sdb1", "../../devices/pci0/block/sdb/sdb1");
    fake.write("sys/devices/usb0/block/sdc/queue/rotational", "0\n");
    fake.write("sys/devices/usb0/block/sdc/removable", "1\n");
    fake.link("sys/class/block/sdc", "../../devices/usb0/block/sdc");
    auto disks = list_disks(fake.roots);
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, "sdb1");
    EXPECT_EQ(disks[0].mount, disk_mount);
    EXPECT_EQ(disks[0].fs, "ext4");
    EXPECT_EQ(disks[0].kind, DiskKind::Hdd);
    EXPECT_FALSE(disks[0].removable);
    EXPECT_GT(disks[0].total, 0u);
    EXPECT_EQ(disks[1].name, "sdc");
    EXPECT_EQ(disks[1].mount, stick_mount);
    EXPECT_EQ(disks[1].kind, DiskKind::Ssd);
    EXPECT_TRUE(disks[1].removable);
    // A disk that the kernel says nothing about, mounted where nothing can be read.
    EXPECT_EQ(disks[2].kind, DiskKind::Unknown);
    EXPECT_EQ(disks[2].total, 0u);
    disks[0].free = 1;
    disks[2].free = 77;
    refresh_disk_space(disks);
    EXPECT_GT(disks[0].free, 1u);
    EXPECT_EQ(disks[2].free, 77u); // size 0: not asked again
}

TEST(FakeMachine, CpusTopologyAndFrequencies) {
    FakeRoots fake;
    // The four leading columns are user, nice, system and idle ticks; the cpu line here adds up to
    // 1000, of which 800 are idle.
    fake.write("proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\n"
                            "cpu0 50 0 50 400 0 0 0 0 0 0\n"
                            "cpu1 50 0 50 400 0 0 0 0 0 0\n"
                            "intr 1 2 3\nbtime 1700000000\n");
    fake.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 2.40GHz\ncpu MHz\t\t: "
                               "2400.000\n\nprocessor\t: 1\nmodel name\t: Test CPU @ 2.40GHz\n"
                               "cpu MHz\t\t: 2401.900\n");
    for (const char* cpu : {"cpu0", "cpu1"}) {
        fake.write(std::string("sys/devices/system/cpu/") + cpu + "/topology/core_id", "0\n");
        fake.write(std::string("sys/devices/system/cpu/") + cpu + "/topology/physical_package_id",
                   "0\n");
    }
    // In kHz, so 3100000 is 3100 MHz. cpu0 gets no such file and keeps the 2400 of /proc/cpuinfo.
    fake.write("sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "3100000\n");
    CpuRecord cpu;
    refresh_cpu(fake.roots, cpu);
    ASSERT_EQ(cpu.cores.size(), 2u);
    EXPECT_EQ(cpu.cores[0].brand, "Test CPU @ 2.40GHz");
    EXPECT_EQ(cpu.cores[0].mhz, 2400u);
    EXPECT_EQ(cpu.cores[1].mhz, 3100u); // cpufreq before cpuinfo
    EXPECT_TRUE(std::isnan(cpu.usage)); // one reading is no interval
    // The cpu line grows from 1000 to 1200 ticks and its idle column from 800 to 900, so 100 of
    // 200 were busy: 50%. cpu0 gains 50 ticks and no idle, 100%. cpu1 gains 150, of which 100 are
    // idle, so one third is busy.
    fake.write("proc/stat", "cpu  175 0 125 900 0 0 0 0 0 0\n"
                            "cpu0 100 0 50 400 0 0 0 0 0 0\n"
                            "cpu1 75 0 75 500 0 0 0 0 0 0\n");
    refresh_cpu(fake.roots, cpu);
    EXPECT_FLOAT_EQ(cpu.usage, 50.0f);
    EXPECT_FLOAT_EQ(cpu.cores[0].usage, 100.0f);
    EXPECT_FLOAT_EQ(cpu.cores[1].usage, 1.0f / 3.0f * 100.0f);
    EXPECT_EQ(physical_cores(fake.roots), 1u); // two threads of one core
    // The second write of proc/stat dropped the btime line.
    EXPECT_EQ(boot_time(fake.roots), std::nullopt);
}

// Records are addressed by CPU number and not by line, so cores[2] stays cpu2 when the cpu1 line
// is gone.
TEST(FakeMachine, ACpuTakenOfflineLeavesTheOthersTheirOwnFigures) {
    FakeRoots fake;
    fake.write("proc/stat", "cpu  150 0 0 150 0 0 0 0 0 0\n"
                            "cpu0 50 0 0 50 0 0 0 0 0 0\n"
                            "cpu1 50 0 0 50 0 0 0 0 0 0\n"
                            "cpu2 50 0 0 50 0 0 0 0 0 0\n");
    // Only cpu2 runs at 3000 MHz, so the frequency shows whether a record still belongs to its CPU
    // once the lines have moved.
    for (const char* cpu : {"cpu0", "cpu1", "cpu2"})
        fake.write(std::string("sys/devices/system/cpu/") + cpu + "/cpufreq/scaling_cur_freq",
                   std::string(cpu) == "cpu2" ? "3000000\n" : "1000000\n");
    CpuRecord cpu;
    refresh_cpu(fake.roots, cpu);
    ASSERT_EQ(cpu.cores.size(), 3u);
    // cpu1 goes offline: /proc/stat no longer lists it, and cpu2 moves up a line.
    fake.write("proc/stat", "cpu  200 0 0 250 0 0 0 0 0 0\n"
                            "cpu0 50 0 0 150 0 0 0 0 0 0\n"
                            "cpu2 100 0 0 50 0 0 0 0 0 0\n");
    refresh_cpu(fake.roots, cpu);
    EXPECT_FLOAT_EQ(cpu.cores[0].usage, 0.0f);
    EXPECT_TRUE(std::isnan(cpu.cores[1].usage));
    EXPECT_FLOAT_EQ(cpu.cores[2].usage, 100.0f);
    EXPECT_EQ(cpu.cores[2].mhz, 3000u);
    // Back online: measured from its own last reading again.
    fake.write("proc/stat", "cpu  300 0 0 300 0 0 0 0 0 0\n"
                            "cpu0 50 0 0 200 0 0 0 0 0 0\n"
                            "cpu1 100 0 0 50 0 0 0 0 0 0\n"
                            "cpu2 150 0 0 50 0 0 0 0 0 0\n");
    refresh_cpu(fake.roots, cpu);
    // Its last reading was 50 busy and 50 idle ticks, now 100 and 50: all 50 new ticks are busy.
    // Measured against what cpu2 had on the second line last time, the difference would be zero.
    EXPECT_FLOAT_EQ(cpu.cores[1].usage, 100.0f);
    EXPECT_FLOAT_EQ(cpu.cores[2].usage, 100.0f);
}

TEST(FakeMachine, NetworkCountersShiftOnlyWhenRead) {
    FakeRoots fake;
    const std::string header = "Inter-|   Receive |  Transmit\n face |bytes packets|bytes\n";
    // Received bytes are the first column after the name and sent bytes the ninth: 5000 and 6000
    // for eth0.
    fake.write("proc/net/dev", header + "    lo: 1000 10 0 0 0 0 0 0 2000 10 0 0 0 0 0 0\n"
                                        "  eth0: 5000 10 0 0 0 0 0 0 6000 10 0 0 0 0 0 0\n");
    fake.folder("sys/devices/virtual/net/lo");
    auto interfaces = list_interfaces(fake.roots);
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_TRUE(interfaces[0].virtual_device);
    EXPECT_FALSE(interfaces[1].virtual_device);
    // At the first listing the previous counter equals the current one, so a difference taken then
    // is zero and not the whole total so far.
    EXPECT_EQ(interfaces[1].previous_rx, 5000u);
    fake.write("proc/net/dev", header + "  eth0: 7000 10 0 0 0 0 0 0 6500 10 0 0 0 0 0 0\n");
    refresh_interfaces(fake.roots, interfaces);
    // The old reading has moved to previous_rx and the new one to rx: 7000 - 5000 is what arrived
    // in between.
    EXPECT_EQ(interfaces[1].previous_rx, 5000u);
    EXPECT_EQ(interfaces[1].rx, 7000u);
    EXPECT_EQ(interfaces[1].tx, 6500u);
    // lo could not be read this time: both readings stay.
    EXPECT_EQ(interfaces[0].previous_rx, 1000u);
    EXPECT_EQ(interfaces[0].rx, 1000u);
}

TEST(FakeMachine, MemoryLoadAndOsRelease) {
    const auto memory = parse_meminfo("MemTotal:       16000 kB\nMemFree:  1000 kB\n"
                                      "MemAvailable:    8000 kB\nSwapTotal: 4000 kB\n"
                                      "SwapFree:  1000 kB\n");
    // The file counts in units of 1024 bytes. available follows MemAvailable, not the 1000 of
    // MemFree, and swap_used is 4000 - 1000.
    EXPECT_EQ(memory.total, 16000u * 1024);
    EXPECT_EQ(memory.available, 8000u * 1024);
    EXPECT_EQ(memory.swap_total, 4000u * 1024);
    EXPECT_EQ(memory.swap_used, 3000u * 1024);
    FakeRoots fake;
    fake.write("proc/loadavg", "0.52 1.25 3.00 2/345 6789\n");
    // Exact comparison works, since the text and the literals both round to the nearest double.
    EXPECT_EQ(read_load(fake.roots), (std::array<double, 3>{0.52, 1.25, 3.0}));
    // Either kind of quote is stripped from the ends only, so the double quotes inside the
    // single-quoted name stay.
    fake.write("etc/os-release", "# comment\nNAME=\"Tovik OS\"\nPRETTY_NAME='Tovik OS 7 \"x\"'\n"
                                 "VERSION_ID=7\nID=tovik\n");
    const auto facts = read_os_facts(fake.roots);
    EXPECT_EQ(facts.name, "Tovik OS");
    EXPECT_EQ(facts.long_name, "Tovik OS 7 \"x\"");
    EXPECT_TRUE(facts.version.starts_with("7 ("));
    EXPECT_EQ(facts.uptime, 0u); // no /proc/uptime in the fake tree
}

TEST(FakeMachine, DrmCardWithItsMemory) {
    FakeRoots fake;
    const std::string device = "sys/devices/pci0000:00/0000:03:00.0/";
    fake.write(device + "vendor", "0x1002\n");
    fake.write(device + "uevent", "DRIVER=amdgpu\nPCI_CLASS=30000\nPCI_SLOT_NAME=0000:03:00.0\n");
    fake.write(device + "mem_info_vram_total", "8589934592\n");
    fake.write(device + "mem_info_vram_used", "1073741824\n");
    fake.write(device + "mem_info_gtt_used", "268435456\n");
    fake.write(device + "gpu_busy_percent", "37\n");
    // Nothing exists at this target, so the driver's name has to come from the link itself.
    fake.link(device + "driver", "../../../bus/pci/drivers/amdgpu");
    fake.link("sys/class/drm/card0/device", "../../../devices/pci0000:00/0000:03:00.0");
    // A connector and a render node share the folder with the cards and must not be listed as
    // cards.
    fake.folder("sys/class/drm/card0-DP-1");
    fake.folder("sys/class/drm/renderD128");
    const auto cards = list_drm_cards(fake.roots);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].id, "card0");
    EXPECT_EQ(cards[0].pci_slot, "0000:03:00.0");
    EXPECT_EQ(cards[0].vendor, "0x1002");
    EXPECT_EQ(cards[0].driver, "amdgpu");
    EXPECT_EQ(cards[0].vram_total, 8589934592u);
    EXPECT_EQ(cards[0].vram_used, 1073741824u);
    EXPECT_EQ(cards[0].gtt_used, 268435456u);
    EXPECT_EQ(cards[0].busy_percent, 37.0);
}

TEST(FakeMachine, AProcessWithEngineTime) {
    FakeRoots fake;
    // The capacity line also starts with drm-engine- but is no engine time, so the map expected
    // below has just gfx and compute.
    const std::string fdinfo = "pos:\t0\nflags:\t02100002\ndrm-driver:\tamdgpu\n"
                               "drm-client-id:\t12\ndrm-pdev:\t0000:03:00.0\n"
                               "drm-engine-gfx:\t1000000 ns\ndrm-engine-compute:\t0 ns\n"
                               "drm-engine-capacity-gfx:\t2\ndrm-memory-vram:\t1024 KiB\n";
    fake.write("proc/4242/fdinfo/7", fdinfo);
    fake.write("proc/4242/fdinfo/8", fdinfo); // a dup of the same open
    fake.write("proc/4242/fdinfo/3", "pos:\t0\nflags:\t0100002\n");
    fake.link("proc/4242/fd/7", "/dev/dri/renderD128");
    fake.link("proc/4242/fd/8", "/dev/dri/renderD128");
    fake.link("proc/4242/fd/3", "/dev/null");
    // The text is that of a drm client, but its descriptor does not lead to a card device, so the
    // process must not appear.
    fake.write("proc/77/fdinfo/1", fdinfo);
    fake.link("proc/77/fd/1", "/tmp/not-a-card");
    const auto clients = read_drm_clients(fake.roots);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].pid, 4242u);
    EXPECT_EQ(clients[0].client_id, "12");
    EXPECT_EQ(clients[0].pdev, "0000:03:00.0");
    // Descriptor 8 repeats client 12, so gfx stays 1000000 instead of doubling. An engine with 0
    // ns keeps its entry.
    EXPECT_EQ(clients[0].engine_ns,
              (std::map<std::string, std::uint64_t>{{"compute", 0}, {"gfx", 1000000}}));
    // This text has neither client id nor device, so there is no client to credit the time to.
    EXPECT_FALSE(parse_drm_fdinfo(1, "pos:\t0\ndrm-engine-gfx:\t5 ns\n").has_value());
}

TEST(BoundedRead, NeverBlocksOnAFifoAndStopsAtItsLimit) {
    FakeRoots fake;
    const std::string fifo = fake.folder("x") + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_bounded(fifo), std::nullopt); // nobody writes: a plain read would wait
    const std::string big = fake.write("big", std::string(300000, 'a'));
    // A file beyond the limit is cut there, not refused.
    EXPECT_EQ(read_bounded(big)->size(), small_file_limit);
    EXPECT_EQ(read_bounded(big, 10), "aaaaaaaaaa");
    EXPECT_EQ(read_bounded(fake.base() + "/missing"), std::nullopt);
    EXPECT_EQ(read_bounded(fake.base()), std::nullopt); // a folder
    EXPECT_EQ(read_number(fake.write("n", "42\n")), 42u);
    EXPECT_EQ(read_number(fake.write("m", "-1\n")), std::nullopt);
}

} // namespace
} // namespace tovik::sysinfo
