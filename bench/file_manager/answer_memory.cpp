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

// What one child measured: the bytes held beyond (or, for the objects, as) the answer, the
// answer's text and its entries.
struct Measured {
    long held = -1;
    long text_bytes = 0;
    long entries = 0;
};

// Runs `measure` in a child and reads back what it measured.
Measured in_child(const std::function<Measured()>& measure) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const Measured value = measure();
        (void)!::write(pipe_fds[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    Measured value;
    if (::read(pipe_fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value))
        value = Measured{};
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
                const Measured measured = in_child([&]() -> Measured {
                    reset_peak();
                    const std::size_t before = status_kib("VmRSS:");
                    auto answer = kind.call();
                    if (!answer)
                        return {};
                    Measured result;
                    result.text_bytes = static_cast<long>(answer->text.size());
                    if (text)
                        result.held = static_cast<long>((status_kib("VmHWM:") - before) * 1024) -
                                      result.text_bytes;
                    // The objects alone, once their text is gone, as the old answers held them.
                    auto value = nlohmann::json::parse(answer->text);
                    result.entries = static_cast<long>(value["entries"].size());
                    if (!text) {
                        std::string().swap(answer->text);
                        ::malloc_trim(0);
                        result.held = static_cast<long>((status_kib("VmRSS:") - before) * 1024);
                    }
                    return result;
                });
                if (measured.held < 0 || measured.entries == 0)
                    return 1;
                entries = static_cast<std::size_t>(measured.entries);
                (text ? text_form : object_form)
                    .push_back(static_cast<double>(measured.held) / static_cast<double>(entries));
                if (text)
                    text_mib.push_back(static_cast<double>(measured.text_bytes) / (1 << 20));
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
