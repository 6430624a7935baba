/*
 * Checks the GPU figures from text parsing up to the running sampler. The parser and merge tests
 * feed literal output, made-up counters and fixed time points, so their percentages are exact. The
 * sampler tests build a scratch /proc, /sys and PATH, or use the machine's own, start a real
 * sampler and poll until a sample carries "t", the sign that a cycle has been stored. The last
 * tests cover the command's gate and the program runner under the nvidia-smi calls.
 */
#include "system_monitor/gpu_sampler.h"

#include "system_monitor/program_runner.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;

// Polls the sampler until it has stored a sample, which means a whole cycle has run, and keeps it
// in `sample`.
bool wait_for_stored_sample(GpuSampler& sampler, json& sample) {
    // The poll passes a memory total of 0 and would start an idle sampler with it, so a test that
    // cares about the total calls current() itself first.
    return testing::eventually([&] {
        sample = sampler.current(0);
        return sample.contains("t");
    });
}

// Blanks around a number are accepted, but text after it is not: "12 %" gives nothing rather than
// 12. Empty braces in the table stand for no value.
TEST(GpuNumbers, ParseF64) {
    struct Row {
        std::string_view text;
        std::optional<double> value;
    };
    const Row rows[] = {{" 35 ", 35.0}, {"1e3", 1000.0}, {"+2.5", 2.5},
                        {"-4", -4.0},   {"[N/A]", {}},   {"-", {}},
                        {"", {}},       {"12 %", {}},    {"[Not Supported]", {}}};
    for (const auto& row : rows)
        EXPECT_EQ(parse_f64(row.text), row.value) << row.text;
}

// Length, start and end together notice an accidental edit or a lost piece of the joined literals;
// a deliberate change has to update the count.
TEST(GpuNumbers, TheWindowsCounterScriptStaysAsItIs) {
    EXPECT_EQ(gpu_counters_script.size(), 595u);
    EXPECT_TRUE(gpu_counters_script.starts_with("$ErrorActionPreference='SilentlyContinue';"));
    EXPECT_TRUE(gpu_counters_script.ends_with("ConvertTo-Json -Depth 4 -Compress"));
}

// The lines have ten, eight, nine, no and three fields. The first three become entries, the blank
// and the short one are skipped, and the "\r\n" ending must not leak into the last field.
TEST(GpuNvidia, QueryLines) {
    const std::string output =
        "0, NVIDIA GeForce RTX 3060, 35, 1024, 12288, 54, 535.104.05, 00000000:01:00.0, 3, 7\r\n"
        "1, Tesla T4, [N/A], [N/A], 15360, [N/A], 535.104.05, 00000000:02:00.0\n"
        "2, Card Nine, 5, 0, 100, 40, 1.0, 00000000:03:00.0, 9\n"
        "\n"
        "too, few, fields\n";
    const json gpus = parse_nvidia_query(output);
    ASSERT_EQ(gpus.size(), 3u);
    // Comparing the dump also fixes the number types: 35.0 would print as 35 if it were stored as
    // an integer. Memory shows the MiB conversion, 12288 * 1048576 = 12884901888.
    EXPECT_EQ(gpus[0].dump(),
              R"({"ded_total":12884901888.0,"ded_used":1073741824.0,"driver":"535.104.05",)"
              R"("engines":{"3D":35.0,"VideoDecode":7.0,"VideoEncode":3.0},"id":"nv0",)"
              R"("location":"00000000:01:00.0","name":"NVIDIA GeForce RTX 3060","temp":54.0,)"
              R"("util":35.0,"vendor":"nvidia"})");
    // "[N/A]" is null for the temperature but 0 for memory and utilisation, and the two fields
    // this line lacks read as 0 as well.
    EXPECT_EQ(gpus[1]["temp"], json(nullptr));
    EXPECT_EQ(gpus[1]["ded_used"], 0.0);
    EXPECT_EQ(gpus[1]["util"], 0.0);
    EXPECT_EQ(gpus[1]["engines"], json({{"3D", 0.0}, {"VideoDecode", 0.0}, {"VideoEncode", 0.0}}));
    // With nine fields the ninth is the encoder, so 9 must land there and the decoder falls back
    // to 0.
    EXPECT_EQ(gpus[2]["engines"]["VideoEncode"], 9.0);
    EXPECT_EQ(gpus[2]["engines"]["VideoDecode"], 0.0);
}

// Process 1234 runs on two cards with 5 and 12 and keeps 12. Process 5678 has no SM figure and
// gets no entry, not even a 0. The last line has just the four columns that are needed, and a pid
// with a plus sign.
TEST(GpuNvidia, PmonKeepsEachProcessesHighestFigure) {
    const std::string output = "# gpu        pid  type    sm   mem   enc   dec   command\n"
                               "# Idx          #   C/G     %     %     %     %   name\n"
                               "    0       1234     G     5     1     0     0   Xorg\n"
                               "    1       1234     C    12     3     0     0   Xorg\n"
                               "    0       5678     C     -     -     -     -   idle\n"
                               "    0          -     -     -     -     -     -   -\n"
                               "    0     +999     C     7\n";
    json procs = json::object();
    apply_nvidia_pmon(output, procs);
    EXPECT_EQ(procs, json({{"1234", 12.0}, {"999", 7.0}}));
}

TEST(GpuDrm, EngineTimeBecomesPercentAndMergesBySlot) {
    DrmUsage usage;
    // An invented start time makes the interval exactly one second, so the percentages can be
    // compared for equality.
    const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
    sysinfo::DrmClient a{4242, "12", "0000:01:00.0", {{"gfx", 1000000000}, {"video", 0}}};
    sysinfo::DrmClient b{77, "3", "0000:03:00.0", {{"gfx", 0}}};
    EXPECT_TRUE(usage.update({a, b}, start).process_percent.empty()); // one reading: no interval
    // Over one second gfx gains 500000000 ns, which is 50 %, and video gains 200000000 ns, which
    // is 20 %.
    a.engine_ns = {{"gfx", 1500000000}, {"video", 200000000}};
    b.engine_ns = {{"gfx", 900000000}};
    sysinfo::DrmClient c{78, "4", "0000:03:00.0", {{"gfx", 0}}}; // new: no figure yet
    const auto figures = usage.update({a, b, c}, start + std::chrono::seconds(1));
    // Process 4242 shows the higher of its two engines, and process 78 is absent because it has no
    // earlier reading.
    EXPECT_EQ(figures.process_percent, (std::map<std::uint32_t, double>{{4242, 50.0}, {77, 90.0}}));
    // The figures are keyed by the normalised slot, hence "0:01:00.0" where the client said
    // "0000:01:00.0"; at() throws if the key is missing.
    EXPECT_EQ(figures.card_engines.at("0:01:00.0").at("gfx"), 50.0);
    EXPECT_EQ(figures.card_engines.at("0:01:00.0").at("video"), 20.0);

    // An NVIDIA card seen by both views, and a card only the kernel knows.
    json gpus = parse_nvidia_query("0, RTX, 35, 1, 2, 50, 535, 00000000:01:00.0, 0, 0\n");
    json procs = {{"4242", 12.0}, {"1", 5.0}};
    // Without memory figures the shared use of this card must come out as 0.
    sysinfo::DrmCard nvidia{"card0", "0000:01:00.0", "0x10de", "nvidia", {}, {}, {}, {}};
    // The busy figure of 37 is there to lose: the card has an engine figure of 90, and that one
    // decides its utilisation.
    sysinfo::DrmCard amd{"card1",     "0000:03:00.0", "0x1002",   "amdgpu",
                         8589934592u, 1073741824u,    268435456u, 37.0};
    merge_drm_gpus(gpus, procs, 16000000000u, {nvidia, amd}, figures);
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[0]["id"], "nv0");
    EXPECT_EQ(gpus[0]["engines"], json({{"gfx", 50.0}, {"video", 20.0}}));
    // Half of the 16000000000 bytes passed in as the machine's memory.
    EXPECT_EQ(gpus[0]["shared_total"], 8000000000.0);
    EXPECT_EQ(gpus[0]["shared_used"], 0.0);
    EXPECT_EQ(gpus[0]["temp"], 50.0); // what nvidia-smi said stays
    // A card known only to the kernel takes its memory from the DrmCard, has no temperature and is
    // named plainly "GPU".
    EXPECT_EQ(gpus[1].dump(),
              R"({"ded_total":8589934592.0,"ded_used":1073741824.0,"driver":"amdgpu",)"
              R"("driver_date":null,"engines":{"gfx":90.0},"id":"card1",)"
              R"("location":"0000:03:00.0","name":"GPU","shared_total":8000000000.0,)"
              R"("shared_used":268435456.0,"temp":null,"util":90.0,"vendor":"windows"})");
    // The kernel's figure replaces pmon's for the same process; others keep theirs.
    EXPECT_EQ(procs, json({{"1", 5.0}, {"4242", 50.0}, {"77", 90.0}}));
    EXPECT_EQ(normalised_pci_slot("00000000:01:00.0"), normalised_pci_slot("0000:01:00.0"));
}

// Identical slot, client id and engine mark a shared open, whatever the pid.
TEST(GpuDrm, AClientSharedByTwoProcessesCountsOnceForTheCard) {
    DrmUsage usage;
    const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
    // A parent and the child it forked hold the same open of the card: same client id.
    sysinfo::DrmClient parent{500, "9", "0000:03:00.0", {{"gfx", 0}}};
    sysinfo::DrmClient child{501, "9", "0000:03:00.0", {{"gfx", 0}}};
    sysinfo::DrmClient other{600, "10", "0000:03:00.0", {{"gfx", 0}}};
    (void)usage.update({parent, child, other}, start);
    parent.engine_ns = child.engine_ns = {{"gfx", 300000000}};
    other.engine_ns = {{"gfx", 100000000}};
    const auto figures = usage.update({parent, child, other}, start + std::chrono::seconds(1));
    // 30 for the shared client once and 10 for the other one make 40; counting both holders would
    // give 70.
    EXPECT_EQ(figures.card_engines.at("0:03:00.0").at("gfx"), 40.0);
    // Both holders still show the full 30 as their own use.
    EXPECT_EQ(figures.process_percent,
              (std::map<std::uint32_t, double>{{500, 30.0}, {501, 30.0}, {600, 10.0}}));
}

// Two readings of one client's fdinfo, as the kernel writes it, a second apart.
TEST(GpuDrm, EngineCapacityAndCyclesFromTheFdinfoFiles) {
    // Only /proc is redirected, as the DRM clients are read from there. The link gives the process
    // an open render node, and the fdinfo file of the same number carries its counters.
    testing::ScratchDir dir;
    sysinfo::SystemRoots roots;
    roots.proc = dir.path() + "/proc";
    dir.link("proc/4242/fd/7", "/dev/dri/renderD128");
    // Each call rewrites the same file, so the two reads see one client whose counters have moved
    // on.
    auto fdinfo = [&](std::uint64_t video_ns, std::uint64_t rcs_ns, std::uint64_t rcs_cycles,
                      std::uint64_t rcs_total) {
        dir.write("proc/4242/fdinfo/7",
                  "pos:\t0\nflags:\t02100002\ndrm-driver:\txe\ndrm-client-id:\t5\n"
                  "drm-pdev:\t0000:00:02.0\n"
                  "drm-engine-video:\t" +
                      std::to_string(video_ns) +
                      " ns\n"
                      "drm-engine-capacity-video:\t2\n"
                      "drm-engine-rcs:\t" +
                      std::to_string(rcs_ns) +
                      " ns\n"
                      "drm-cycles-rcs:\t" +
                      std::to_string(rcs_cycles) +
                      "\n"
                      "drm-total-cycles-rcs:\t" +
                      std::to_string(rcs_total) +
                      "\n"
                      // Cycles without the clock's total cannot be read as a share.
                      "drm-cycles-bcs:\t500\n");
    };
    DrmUsage usage;
    const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
    fdinfo(0, 0, 1000, 10000);
    (void)usage.update(sysinfo::read_drm_clients(roots), start);
    // One of the two video engines busy for the whole second; the render engine busy for 600
    // of the clock's 2000 cycles, while its time seen from the CPU side says 90 %.
    fdinfo(1000000000, 900000000, 1600, 12000);
    const auto figures =
        usage.update(sysinfo::read_drm_clients(roots), start + std::chrono::seconds(1));
    ASSERT_TRUE(figures.card_engines.contains("0:00:02.0"));
    // Render: 600 of 2000 cycles is 30, so the cycles win over the 90 that the nanoseconds would
    // give. Video: one second of work on two engines is 50. The bcs engine is missing because it
    // has no total.
    EXPECT_EQ(figures.card_engines.at("0:00:02.0"),
              (std::map<std::string, double>{{"rcs", 30.0}, {"video", 50.0}}));
    // The higher of 30 and 50.
    EXPECT_EQ(figures.process_percent, (std::map<std::uint32_t, double>{{4242, 50.0}}));

    // A driver that only counts cycles is still a DRM client.
    const auto cycles_only = sysinfo::parse_drm_fdinfo(
        1, "drm-driver:\txe\ndrm-cycles-rcs:\t7\ndrm-total-cycles-rcs:\t9\n");
    ASSERT_TRUE(cycles_only.has_value());
    EXPECT_EQ(cycles_only->engine_cycles.at("rcs"), 7u);
    EXPECT_EQ(cycles_only->engine_total_cycles.at("rcs"), 9u);
}

// Whether the sampler looks at any process's descriptors, seen through the kernel's own record of
// opens in the fixture /proc: a process holds a render node open in both cases.
TEST(GpuSampler, WithoutACardNoProcessDescriptorIsRead) {
    // The round with a card proves that the watches do see the walk; without it, zero opens in the
    // second round would show nothing.
    for (const bool card : {true, false}) {
        testing::ScratchDir dir;
        GpuSources sources;
        // The bin directory holds no nvidia-smi, so the entries can come only from the scratch
        // /sys.
        sources.environment = std::vector<std::string>{"PATH=" + dir.path() + "/bin"};
        sources.roots.proc = dir.path() + "/proc";
        sources.roots.sys = dir.path() + "/sys";
        dir.write("bin/.keep", "");
        dir.write("sys/class/.keep", "");
        dir.link("proc/4242/fd/7", "/dev/dri/renderD128");
        const std::string fdinfo =
            dir.write("proc/4242/fdinfo/7", "drm-driver:\ti915\ndrm-client-id:\t1\n"
                                            "drm-pdev:\t0000:00:02.0\ndrm-engine-render:\t5 ns\n");
        if (card) {
            dir.write("sys/devices/pci0/0000:00:02.0/uevent", "PCI_SLOT_NAME=0000:00:02.0\n");
            dir.link("sys/class/drm/card0/device", "../../../devices/pci0/0000:00:02.0");
        }
        // Non-blocking, so that the read loop below ends once the queue is empty instead of
        // waiting for another event.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Set before the sampler starts, so its first cycle is covered from the beginning. A
        // directory watch does not reach into subdirectories, so the fdinfo file needs a watch of
        // its own.
        ASSERT_GE(::inotify_add_watch(watch, sources.roots.proc.c_str(), IN_OPEN), 0);
        ASSERT_GE(::inotify_add_watch(watch, fdinfo.c_str(), IN_OPEN), 0);
        GpuSampler sampler(sources);
        sampler.current(0);
        json sample;
        // A stored sample means a whole cycle, walk included, has run.
        ASSERT_TRUE(wait_for_stored_sample(sampler, sample));
        int opens = 0;
        // The events are read in place through a cast pointer, which needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<inotify_event*>(at);
                opens += (event->mask & IN_OPEN) != 0;
                // Events differ in size: `len` bytes of name follow the fixed part, and stepping
                // by sizeof alone would land inside a name.
                at += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        EXPECT_EQ(sample["gpus"].size(), card ? 1u : 0u);
        if (card)
            EXPECT_GE(opens, 2) << "the walk with a card present opens /proc and the fdinfo";
        else
            EXPECT_EQ(opens, 0) << "no card, yet the sampler walked the process descriptors";
    }
}

// A machine without a GPU and with a fake nvidia-smi first on PATH.
class FakeNvidiaSmi {
  public:
    // The script notes its arguments in "calls" and answers by the first one: "pmon" gets a
    // process table, anything else one adapter line. It needs mode 0755 to be run as a program.
    FakeNvidiaSmi() {
        dir_.write(
            "bin/nvidia-smi",
            "#!/bin/sh\n"
            "echo \"$@\" >> \"" +
                dir_.path() +
                "/calls\"\n"
                "case \"$1\" in\n"
                "  pmon) printf '# gpu pid type sm\\n    0   4321   C   42   1 0 0 app\\n' ;;\n"
                "  *) printf '0, NVIDIA RTX A2000, 17, 512, 6138, 48, 550.54, "
                "00000000:65:00.0, 1, 2\\n' ;;\n"
                "esac\n",
            0755);
    }
    GpuSources sources() const {
        GpuSources sources;
        sources.roots.proc = dir_.path() + "/proc"; // no DRM clients
        sources.roots.sys = dir_.path() + "/sys";   // no DRM cards
        // The scratch directory comes first, so the fake is found before an installed nvidia-smi.
        sources.environment =
            std::vector<std::string>{"PATH=" + dir_.path() + "/bin:/usr/bin:/bin"};
        return sources;
    }
    const std::string& path() const { return dir_.path(); }

  private:
    testing::ScratchDir dir_;
};

TEST(GpuSampler, StartsOnceAndStoresSamplesFromNvidiaSmi) {
    FakeNvidiaSmi fake;
    GpuSampler sampler(fake.sources());
    // Constructing a sampler starts nothing; the first current() does.
    EXPECT_EQ(sampler.threads_started(), 0);
    // The call does not wait for a cycle, so the initial cache comes back: both keys present and
    // empty, and no "t".
    EXPECT_EQ(sampler.current(1000).dump(), R"({"gpus":[],"procs":{}})");
    EXPECT_EQ(sampler.threads_started(), 1);
    json sample;
    ASSERT_TRUE(testing::eventually([&] {
        // A different total on later calls changes nothing, and the thread count below must still
        // be 1.
        sample = sampler.current(2000);
        return sample.contains("t");
    }));
    EXPECT_EQ(sampler.threads_started(), 1);
    ASSERT_EQ(sample["gpus"].size(), 1u);
    EXPECT_EQ(sample["gpus"][0]["id"], "nv0");
    EXPECT_EQ(sample["gpus"][0]["name"], "NVIDIA RTX A2000");
    EXPECT_EQ(sample["gpus"][0]["ded_used"], 512.0 * 1048576);
    // Both runs of the program took part: the adapter came from the query, this figure from pmon.
    EXPECT_EQ(sample["procs"], json({{"4321", 42.0}}));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The allowance covers the time between taking the sample and reading the clock here.
    EXPECT_NEAR(sample["t"].get<double>(), double(now), 5.0);
}

TEST(GpuSampler, WithoutNvidiaSmiOnlyTheKernelsCardsAppear) {
    testing::ScratchDir dir;
    GpuSources sources;
    sources.environment = std::vector<std::string>{"PATH=" + dir.path()};
    sources.roots.sys = dir.path() + "/sys";
    dir.write("sys/devices/pci0/0000:03:00.0/vendor", "0x8086\n");
    dir.write("sys/devices/pci0/0000:03:00.0/uevent", "PCI_SLOT_NAME=0000:03:00.0\n");
    // The target is relative to the link's own directory: three steps up from card0 lead to the
    // scratch "sys".
    dir.link("sys/class/drm/card0/device", "../../../devices/pci0/0000:03:00.0");
    GpuSampler sampler(sources);
    json sample;
    // Started here with 4096 on purpose, before the polling helper could start it with 0.
    sampler.current(4096);
    ASSERT_TRUE(wait_for_stored_sample(sampler, sample));
    ASSERT_EQ(sample["gpus"].size(), 1u);
    EXPECT_EQ(sample["gpus"][0]["id"], "card0");
    EXPECT_EQ(sample["gpus"][0]["vendor"], "windows");
    EXPECT_EQ(sample["gpus"][0]["shared_total"], 2048.0); // the total it was started with
    // Process figures need two DRM readings, and without nvidia-smi there is no pmon to supply
    // them sooner.
    EXPECT_EQ(sample["procs"], json::object());
}

TEST(GpuSampler, ThisMachineWithoutNvidiaSmiShowsItsOwnCardsOnly) {
    testing::ScratchDir empty;
    GpuSources sources; // the real /proc and /sys
    sources.environment = std::vector<std::string>{"PATH=" + empty.path()};
    GpuSampler sampler(sources);
    sampler.current(0);
    json sample;
    ASSERT_TRUE(wait_for_stored_sample(sampler, sample));
    // The expectation is read from the machine itself, so the test holds with or without cards.
    // Sizes are compared first because the loop indexes both lists, which have the same order.
    const auto cards = sysinfo::list_drm_cards({});
    ASSERT_EQ(sample["gpus"].size(), cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(sample["gpus"][i]["id"], cards[i].id);
        EXPECT_EQ(sample["gpus"][i]["vendor"], "windows");
    }
}

// The refusal is checked first. The second call goes to the process-wide sampler on the real
// machine, so only the shape of the answer can be tested, not its content.
TEST(GpuCommand, GatedAndEmptyHere) {
    MonitorState state;
    auto gated = sysmon_gpus(testing::terminal_panel, state);
    ASSERT_FALSE(gated.ok());
    EXPECT_EQ(gated.error().text(),
              "system monitor commands are only available in the System Monitor app");
    auto first = sysmon_gpus(testing::monitor_panel, state);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE((*first)["gpus"].is_array());
}

TEST(ProgramRunner, OutputAsTextWhateverTheExit) {
    testing::ScratchDir dir;
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    // A program that is not on the given PATH gives empty output, not an error; the sampler relies
    // on this where nvidia-smi is not installed.
    EXPECT_EQ(run_capture("nvidia-smi", {"-L"}, std::vector<std::string>{"PATH=" + dir.path()}),
              "");
    // The byte 0xFF is not valid UTF-8 and becomes U+FFFD, the text on stderr is left out, and
    // exit status 3 does not discard the output. The expected literal is split because "\xBD"
    // followed by "b" would be read as one longer hex escape.
    EXPECT_EQ(run_capture("sh", {"-c", "printf 'a\\377b\\n'; echo err >&2; exit 3"}, environment),
              "a\xEF\xBF\xBD"
              "b\n");
    // `read` fails at once on an empty standard input, so a child cannot hang waiting for
    // something to be typed.
    EXPECT_EQ(run_capture("sh", {"-c", "read x || echo closed"}, environment), "closed\n");
}

} // namespace
} // namespace tovik::system_monitor
