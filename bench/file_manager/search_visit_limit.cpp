// How long fm_search holds the event loop when it walks to its visit limit: a tree of 300,001
// items, searched through the real dispatcher in the file-manager edition, in place as the
// event loop runs it. Two shapes (one wide folder; many folders of a thousand) and two queries
// (nothing matches; "FILE-29999" matches eleven names, letter case aside).
//
//   tovik-bench-fm-search [scratch-parent] [rounds]
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "window_shell/state_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tovik;
using nlohmann::json;

class Router final : public shell::ReplyRouter {
  public:
    void deliver(const std::string&, std::uint32_t id, json value) override {
        ok = id == 1;
        last = std::move(value);
    }
    bool ok = false;
    json last;
};

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// 300,001 items: `folders` folders holding the rest as files, split evenly.
void build(const std::string& root, int folders) {
    const int total = 300'001;
    const int files = total - folders;
    for (int f = 0; f < folders; ++f)
        ::mkdir((root + "/d" + std::to_string(f)).c_str(), 0755);
    for (int i = 0; i < files; ++i) {
        const std::string folder = folders > 0 ? root + "/d" + std::to_string(i % folders) : root;
        touch(folder + "/file-" + std::to_string(i));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string parent = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string panel = "https://app.tovik.io/app/file-manager?standalone=1";
    shell::StateRegistry states;
    app::register_managed_states(states, panel);
    app::Dispatcher dispatcher(app::command_table(panel),
                               [&](std::type_index type) { return states.get(type); });

    struct Shape {
        const char* name;
        int folders;
    };
    const Shape shapes[] = {{"one wide folder", 1}, {"300 folders", 300}};
    const char* queries[] = {"no-such-name", "FILE-29999"};
    std::printf("%-16s %-14s %10s %10s %10s %9s %8s\n", "tree", "query", "min ms", "median ms",
                "max ms", "complete", "entries");
    for (const auto& shape : shapes) {
        std::string root = parent + "/tovik-bench-fm-XXXXXX";
        if (::mkdtemp(root.data()) == nullptr)
            return 2;
        build(root, shape.folders);
        // Rounds of the two queries alternate, so neither always meets a warmer cache.
        std::vector<double> times[2];
        json last[2];
        for (int round = 0; round < rounds; ++round) {
            for (int q = 0; q < 2; ++q) {
                auto router = std::make_shared<Router>();
                shell::CommandRequest request;
                request.command = "fm_search";
                request.args = json{{"root", root}, {"query", queries[q]}};
                request.window_label = "main";
                request.responder = shell::Responder(router, "main", 1, 2);
                const auto start = std::chrono::steady_clock::now();
                dispatcher.invoke(request);
                const auto took = std::chrono::steady_clock::now() - start;
                times[q].push_back(std::chrono::duration<double, std::milli>(took).count());
                last[q] = router->last;
            }
        }
        for (int q = 0; q < 2; ++q) {
            auto& t = times[q];
            std::sort(t.begin(), t.end());
            std::printf("%-16s %-14s %10.1f %10.1f %10.1f %9s %8zu\n", shape.name, queries[q],
                        t.front(), t[t.size() / 2], t.back(),
                        last[q]["complete"].get<bool>() ? "true" : "false",
                        last[q]["entries"].size());
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return 0;
}
