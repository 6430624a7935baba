// Streaming an update into its slot as a page does: 100 MiB in chunks of 2 MiB of raw bytes,
// each sent as one base64 text inside a JSON call, read by the bridge's own reader. Prints the
// time per MiB and the resident memory after each chunk, which must stay flat: nothing of a
// download is kept between chunks; and, in the same rounds, the time dd takes to write the same
// bytes into the same folder (the goal: at most 4 times dd).
//
//   tovik-bench-download [MiB] [rounds]
#include "dd_reference.h"
#include "downloads/download_slot.h"
#include "downloads/testing/base64_encode.h"
#include "window_shell/page_call.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Round {
    double seconds = 0;
    double chunk_seconds = 0; // in the chunk command alone: decode, open, write, close
    long rss_first = 0, rss_max = 0, rss_last = 0;
};

// The same call's JSON text `count` times, parsed for each chunk as the bridge would: the parse
// is part of the cost.
Round stream(const std::string& call, std::size_t count, std::uint64_t total) {
    tovik::downloads::UpdateSlot slot;
    auto path = tovik::downloads::begin_download(slot, tovik::downloads::update_folder_name,
                                                 "Bench.AppImage", total);
    if (!path) {
        std::fprintf(stderr, "begin: %s\n", path.error().text().c_str());
        std::exit(1);
    }
    Round round;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        auto parsed = tovik::shell::parse_page_call(call);
        auto* page_call = std::get_if<tovik::shell::PageCall>(&parsed);
        if (!page_call) {
            std::fprintf(stderr, "the call was refused\n");
            std::exit(1);
        }
        auto& args = std::get<nlohmann::json>(page_call->args);
        const auto chunk_start = std::chrono::steady_clock::now();
        auto after =
            tovik::downloads::append_chunk(slot, args["data"].get_ref<const std::string&>());
        round.chunk_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - chunk_start).count();
        if (!after) {
            std::fprintf(stderr, "chunk: %s\n", after.error().text().c_str());
            std::exit(1);
        }
        long rss = resident_kib();
        if (i == 0)
            round.rss_first = rss;
        round.rss_max = std::max(round.rss_max, rss);
        round.rss_last = rss;
    }
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(*path);
    return round;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::size_t chunk = 2 * 1024 * 1024;
    std::string scratch = "/tmp/tovik-bench-XXXXXX";
    if (!::mkdtemp(scratch.data()))
        return 1;
    ::setenv("TMPDIR", scratch.c_str(), 1);

    // Two kinds of content: compressed-looking random bytes and a sparse, zero-heavy file.
    std::mt19937_64 random(20261231);
    std::string noise(chunk, '\0'), sparse(chunk, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    for (std::size_t i = 0; i < sparse.size(); i += 4096)
        sparse[i] = static_cast<char>(i / 4096);
    struct Kind {
        const char* name;
        const std::string* bytes;
    };
    const Kind kinds[] = {{"random", &noise}, {"sparse", &sparse}};

    std::printf("%zu MiB in %zu chunks of 2 MiB, %d rounds per kind, kinds alternated\n", mib,
                mib / 2, rounds);
    std::vector<std::vector<double>> per_mib(std::size(kinds)), chunk_per_mib(std::size(kinds)),
        dd_per_mib(std::size(kinds));
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            const std::string call =
                R"({"callback":1,"error":2,"key":"k","cmd":"tovik_update_chunk","payload":)" +
                nlohmann::json(
                    {{"data", tovik::downloads::testing::encode_base64(*kinds[k].bytes)}})
                    .dump() +
                "}";
            Round round = stream(call, mib / 2, static_cast<std::uint64_t>(mib) * 1024 * 1024);
            per_mib[k].push_back(round.seconds * 1000.0 / static_cast<double>(mib));
            const double dd = tovik::bench::dd_ms_per_mib(
                scratch + "/" + std::string(tovik::downloads::update_folder_name), *kinds[k].bytes,
                mib / 2);
            if (dd == 0) {
                std::fprintf(stderr, "dd failed\n");
                return 1;
            }
            dd_per_mib[k].push_back(dd);
            chunk_per_mib[k].push_back(round.chunk_seconds * 1000.0 / static_cast<double>(mib));
            std::printf("round %d %-6s %7.2f ms/MiB (chunk command %5.2f, dd %5.2f)  RSS first %ld "
                        "KiB, max %ld KiB, last %ld KiB\n",
                        r + 1, kinds[k].name, per_mib[k].back(), chunk_per_mib[k].back(),
                        dd_per_mib[k].back(), round.rss_first, round.rss_max, round.rss_last);
        }
    }
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        const double app = median(per_mib[k]), dd = median(dd_per_mib[k]);
        std::printf("median %-6s %7.2f ms/MiB (chunk command %5.2f ms/MiB), dd %5.2f ms/MiB: "
                    "%.1f times dd (goal at most 4: %s)\n",
                    kinds[k].name, app, median(chunk_per_mib[k]), dd, app / dd,
                    app <= 4 * dd ? "met" : "missed");
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
