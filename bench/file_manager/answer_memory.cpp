// What a listing or a search holds in memory per entry beyond its answer's text: each
// measurement in a child process of its own, with its peak resident set reset before the call.
// Beside it, for reference, what the same answer held as JSON objects, the form answers were
// built in before they were written straight to text.
//
//   tovik-bench-fm-memory [scratch-parent] [rounds]
#include "file_manager/roots_and_listing.h"
#include "file_manager/search_and_totals.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tovik;

std::size_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::strtoull(line.c_str() + std::string_view(field).size(), nullptr, 10);
    return 0;
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

struct Kind {
    std::string name;
    std::function<Result<JsonText>()> call;
};

// Runs `measure` in a child and reads back one number it writes.
long in_child(const std::function<long()>& measure) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const long value = measure();
        (void)!::write(pipe_fds[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    long value = -1;
    (void)!::read(pipe_fds[0], &value, sizeof value);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return value;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string parent = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string scratch = parent + "/tovik-bench-fm-memory.XXXXXX";
    if (!::mkdtemp(scratch.data()))
        return 1;

    const std::string ascii = scratch + "/ascii", persian = scratch + "/persian",
                      wide = scratch + "/long-names", tree = scratch + "/tree";
    for (const auto& folder : {ascii, persian, wide, tree})
        std::filesystem::create_directory(folder);
    for (int i = 0; i < 100'000; ++i) {
        touch(ascii + "/entry-" + std::to_string(i) + ".txt");
        touch(persian + "/\u06af\u0632\u0627\u0631\u0634-" + std::to_string(i) + ".PDF");
        touch(wide + "/" + std::string(90, 'n') + "-" + std::to_string(i) + ".tar.gz");
    }
    for (int f = 0; f < 300; ++f) {
        const std::string folder = tree + "/d" + std::to_string(f);
        std::filesystem::create_directory(folder);
        for (int i = 0; i < 999; ++i)
            touch(folder + "/file-" + std::to_string(i));
    }

    const std::vector<Kind> kinds = {
        {"fm_list, 100,000 ASCII names", [&] { return file_manager::fm_list(ascii); }},
        {"fm_list, 100,000 Persian names", [&] { return file_manager::fm_list(persian); }},
        {"fm_list, 100,000 names of 100 bytes", [&] { return file_manager::fm_list(wide); }},
        {"fm_search \"\", 300 folders of 999",
         [&] { return file_manager::fm_search(tree, "", 1'000'000); }},
    };
    for (const auto& kind : kinds) {
        std::vector<double> text_form, object_form, text_mib;
        std::size_t entries = 0;
        for (int round = 0; round < rounds; ++round) {
            // Alternated, so that neither form always runs on the warmer cache.
            for (int form = 0; form < 2; ++form) {
                const bool text_first = round % 2 == 0;
                const bool text = (form == 0) == text_first;
                const long beyond = in_child([&]() -> long {
                    reset_peak();
                    const std::size_t before = status_kib("VmRSS:");
                    auto answer = kind.call();
                    if (!answer)
                        return -1;
                    if (text)
                        return static_cast<long>((status_kib("VmHWM:") - before) * 1024) -
                               static_cast<long>(answer->text.size());
                    // The objects alone, once their text is gone, as the old answers held them.
                    auto value = nlohmann::json::parse(answer->text);
                    std::string().swap(answer->text);
                    ::malloc_trim(0);
                    return static_cast<long>((status_kib("VmRSS:") - before) * 1024);
                });
                const long text_bytes = in_child([&]() -> long {
                    auto answer = kind.call();
                    return answer ? static_cast<long>(answer->text.size()) : -1;
                });
                if (entries == 0)
                    entries = static_cast<std::size_t>(in_child([&]() -> long {
                        auto answer = kind.call();
                        if (!answer)
                            return 0;
                        auto value = nlohmann::json::parse(answer->text);
                        return static_cast<long>(value["entries"].size());
                    }));
                if (beyond < 0 || entries == 0)
                    return 1;
                (text ? text_form : object_form)
                    .push_back(static_cast<double>(beyond) / static_cast<double>(entries));
                if (text)
                    text_mib.push_back(static_cast<double>(text_bytes) / (1 << 20));
            }
        }
        const auto [low, high] = std::minmax_element(text_form.begin(), text_form.end());
        std::printf("%-40s %7zu entries  text %6.1f MiB  beyond the text %6.0f B/entry "
                    "[%.0f-%.0f]  as objects %6.0f B/entry  goal <= 300: %s\n",
                    kind.name.c_str(), entries, median(text_mib), median(text_form), *low, *high,
                    median(object_form), median(text_form) <= 300 ? "met" : "MISSED");
        std::fflush(stdout);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
