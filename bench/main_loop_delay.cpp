// How long the main loop waits while terminal sessions are busy (a `yes` flood, a `cat` of a
// large file, a paste of the input cap's size into a stopped program) and while the page's
// heaviest calls run: a 60 MiB pty_write, the file manager's totals, search, listing and copy of
// large trees, and a store download's begin and 60 MiB chunk. The application's shell,
// dispatcher and command tables run with the real WebKitGTK engine; the page stands in for the
// terminal and file-manager pages (it takes the output and counts it). A 1 ms timer on the main
// loop records how late each of its turns comes; the figures are the 99th percentile and the
// worst, with the application's resident memory at its highest. The goal for every row: no turn
// later than 50 ms.
//
//   DISPLAY=... tovik-bench-loop [--cat-mib 1024] [--yes-seconds 5]
#include "dd_reference.h"
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "main/session_ending.h"
#include "manifest/asset_table.h"
#include "manifest/editions.h"
#include "platform/installers/user_temp_dir.h"
#include "terminal/pty_session.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"
#include "window_shell/webkit_engine.h"

#include <fcntl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tovik;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Serves the page text under the single key "/index.html"; other keys get nullopt. `contains` and
// `get` test the same key and have to change together, along with the address the window is opened
// with in main.
class PageAssets final : public manifest::AssetSource {
  public:
    explicit PageAssets(std::string page) : page_(std::move(page)) {}
    bool contains(std::string_view key) const override { return key == "/index.html"; }
    std::optional<std::string> get(std::string_view key) const override {
        if (key != "/index.html")
            return std::nullopt;
        return page_;
    }

  private:
    std::string page_;
};

// The page: one session; each step the bench asks for runs a command and reports when the
// shell's marker comes back. Output is only counted, as a terminal widget would take it.
const char page[] = R"(<!doctype html><meta charset='utf-8'><script>
const T = window.__TOVIK_INTERNALS__;
const report = (m) => T.invoke('tovik_app_ready', m);
let id, tail = '', bytes = 0, waiting = null;
window.__TOVIK__.event.listen('pty-data', (e) => {
  bytes += e.payload.data.length;
  tail = (tail + e.payload.data).slice(-256);
  if (waiting && waiting.re.test(tail)) { const w = waiting; waiting = null; w.done(); }
});
const until = (re) => new Promise((done) => { waiting = { re, done }; });
window.step = async (name, command, paste) => {
  const start = bytes;
  const marked = until(/M:(\d+):E/);
  if (paste !== undefined) {
    await T.invoke('pty_write', { id, data: command });
    await new Promise((r) => setTimeout(r, 200));
    const chunk = ': ' + '.'.repeat(1021) + '\n';
    const answer = await T.invoke('pty_write', { id, data: chunk.repeat(paste / 1024) }).then(() => 'ok', (e) => e);
    await report({ bench: name, pasted: answer });
    // Taken once the program reads again.
    while (await T.invoke('pty_write', { id, data: 'echo "M:$((1+3)):E"\n' }).then(() => false, () => true))
      await new Promise((r) => setTimeout(r, 50));
  } else {
    await T.invoke('pty_write', { id, data: command });
  }
  await marked;
  await report({ bench: name, done: true, bytes: bytes - start });
};
// One call with arguments the bench names; {$repeat: [text, n]} stands for text repeated n times,
// built here so that the call's text is the page's own.
window.call = async (name, command, args) => {
  const real = {};
  for (const [key, value] of Object.entries(args))
    real[key] = value && value.$repeat ? value.$repeat[0].repeat(value.$repeat[1]) : value === '$session' ? id : value;
  const answer = await T.invoke(command, real).then(() => 'ok', (e) => String(e).slice(0, 120));
  await report({ bench: name, done: true, answer, bytes: 0 });
};
// A download as a page streams it: `mib` MiB of random bytes in 2 MiB chunks, each one base64
// text in a call, to the store's slot; then the same calls to a command that does nothing with
// them, the floor that reading a call of that size costs.
window.stream = async (name, mib) => {
  const raw = new Uint8Array(2 << 20);
  for (let i = 0; i < raw.length; i += 65536) crypto.getRandomValues(raw.subarray(i, i + 65536));
  let binary = '';
  for (let i = 0; i < raw.length; i += 0x8000) binary += String.fromCharCode.apply(null, raw.subarray(i, i + 0x8000));
  const data = btoa(binary);
  await T.invoke('tovik_dolmek_begin', { filename: 'stream.deb' });
  let started = performance.now();
  for (let i = 0; i < mib / 2; i++) await T.invoke('tovik_dolmek_chunk', { data });
  const chunk = (performance.now() - started) / mib;
  await T.invoke('tovik_dolmek_cancel', {});
  started = performance.now();
  for (let i = 0; i < mib / 2; i++) await T.invoke('tovik_app_ready', { bench: 'noop', data });
  const noop = (performance.now() - started) / mib;
  await report({ bench: name, done: true, answer: 'ok', bytes: 0, chunk_ms_per_mib: chunk, noop_ms_per_mib: noop });
};
(async () => {
  id = (await T.invoke('pty_spawn', { shell: '/bin/sh', cols: 120, rows: 40 })).id;
  const marked = until(/P:(\d+):E/);
  await T.invoke('pty_write', { id, data: 'stty -echo; echo "P:$$:E"\n' });
  await marked;
  await report({ bench: 'ready', pid: +/P:(\d+):E/.exec(tail)[1] });
})();
</script>)";

// What the 1 ms timer and the steps share. The timer appends to `ms` only while `recording` is
// set; run_step clears the samples and sets the flag, and the page's done report unsets it.
// Figures therefore belong to one step at a time.
struct Lateness {
    std::vector<double> ms;
    Clock::time_point last;
    bool recording = false;
    std::size_t peak_rss_kib = 0;
};

// Resident memory of this process, 0 if the line is absent. The label "VmRSS:" is six characters
// long, hence substr(6); stoul then skips the padding and stops at the unit.
std::size_t resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stoul(line.substr(6));
    return 0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// A folder of `count` empty files, for the listing.
std::string many_files(std::size_t count) {
    // mkdtemp replaces the X's in this array, so it has to be writable; the finished name is
    // returned and main removes the folder after the run.
    char path[] = "/tmp/tovik-bench-list.XXXXXX";
    if (!::mkdtemp(path))
        std::exit(1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(path) + "/entry-" + std::to_string(i) + ".txt";
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        // Ends the program rather than going on with fewer files, since the step's name promises
        // an exact number of entries.
        if (fd < 0)
            std::exit(1);
        ::close(fd);
    }
    return path;
}

// Writes a text file of `mib` MiB and returns its path; main unlinks it. One block of 1 MiB is
// built and written again and again, so the bench's own memory, which is one of the figures,
// doesn't grow with the file. The lines mix colour sequences and multi-byte characters, so the
// output isn't plain ASCII.
std::string lines_file(std::size_t mib) {
    char path[] = "/tmp/tovik-bench-cat.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        std::exit(1);
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += "line " + std::to_string(i) + " \x1b[32mof\x1b[0m some output, ünïcödé too " +
                 std::string(40, 'x') + "\n";
    // The loop overshoots by part of a line. Cutting to exactly 1 MiB makes `mib` writes add up to
    // `mib` MiB, and the newline put over the last byte keeps the end of one block from running
    // into the first line of the next.
    block.resize(1 << 20);
    block.back() = '\n';
    for (std::size_t i = 0; i < mib; ++i)
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            std::exit(1);
    ::close(fd);
    return path;
}

} // namespace

// Prepares the files and the list of steps, starts the shell with its page, and then lets the
// page's reports drive everything: "ready" starts the first step, each done report stores its
// figures and starts the next, and after the last one the shell exits. Only then does run() return
// and the tables get printed.
int main(int argc, char** argv) {
    std::size_t cat_mib = 1024;
    // Keep this even. The page sends chunks while i < mib / 2 in floating point, whereas the dd
    // comparison below divides as integers: 5 would mean three chunks there but two blocks here.
    const std::size_t stream_mib = 100;
    int yes_seconds = 5;
    // Flags are read in pairs. The bound i + 1 < argc makes sure a value follows, so a last flag
    // without one is ignored, and an unknown flag is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--cat-mib")
            cat_mib = std::stoul(argv[i + 1]);
        else if (flag == "--yes-seconds")
            yes_seconds = std::stoi(argv[i + 1]);
    }
    // Tested before lines_file, so that a run without a display doesn't first write the large
    // file.
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench: needs a display (run it under Xvfb)\n");
        return 2;
    }
    // Used twice: the `cat` step prints it and the fm_copy step copies it, so --cat-mib sets the
    // size of both.
    const std::string cat_file = lines_file(cat_mib);

    auto engine = shell::WebKitGtkEngine::create();
    if (!engine)
        return 1;
    // The terminal's table, and the file manager's for its calls.
    auto dispatcher = std::make_shared<app::Dispatcher>(
        app::command_table(std::string(manifest::editions::terminal.panel_url)));
    auto file_manager = std::make_shared<app::Dispatcher>(
        app::command_table(std::string(manifest::editions::file_manager.panel_url)));
    Lateness lateness;
    // One row of the table. run_step looks at `stream_mib` first, then at `call`, and otherwise
    // sends `command` to the terminal session; `paste`, a size in bytes, counts only in that last
    // case.
    struct Step {
        std::string name;
        std::string command;
        std::optional<std::size_t> paste;
        json call = nullptr;        // [command, args] of a page call, instead of a shell command
        std::size_t stream_mib = 0; // a download streamed by the page, instead of either
    };
    const std::string list_folder = many_files(100000);
    char copy_folder[] = "/tmp/tovik-bench-copy.XXXXXX";
    if (!::mkdtemp(copy_folder))
        return 1;
    // Describes a long text instead of holding it: {"$repeat": ["x", 62914560]} is expanded by
    // window.call in the page. The script handed to the engine stays short, and the large text
    // crosses the bridge once, in the call being measured.
    const auto repeat = [](std::string text, std::size_t times) {
        return json{{"$repeat", json::array({std::move(text), times})}};
    };
    // The shell commands end by echoing a sum such as $((1+1)). The page waits for M:, digits, :E,
    // which the command's own text can't match, only its output M:2:E. The chunk call repeats four
    // base64 characters 15,728,640 times: 60 MiB of text, or 45 MiB once decoded. The chunk step
    // must stay between the begin and cancel steps, as they run in this order.
    std::vector<Step> steps = {
        {"yes flood",
         "timeout " + std::to_string(yes_seconds) + " yes; echo \"M:$((1+1)):E\"\n",
         {}},
        {"cat " + std::to_string(cat_mib) + " MiB",
         "cat " + cat_file + "; echo \"M:$((1+2)):E\"\n",
         {}},
        {"paste of the input cap into a stopped program", "kill -STOP $$\n",
         terminal::max_queued_input_bytes},
        {"call: pty_write of 60 MiB",
         "",
         {},
         json::array({"pty_write", {{"id", "$session"}, {"data", repeat("x", 60 << 20)}}})},
        {"call: fm_props /usr", "", {}, json::array({"fm_props", {{"path", "/usr"}}})},
        {"call: fm_search /usr",
         "",
         {},
         json::array({"fm_search", {{"root", "/usr"}, {"query", "lib"}}})},
        {"call: fm_list of 100,000 entries",
         "",
         {},
         json::array({"fm_list", {{"path", list_folder}}})},
        {"call: fm_copy of " + std::to_string(cat_mib) + " MiB",
         "",
         {},
         json::array({"fm_copy", {{"sources", json::array({cat_file})}, {"dest", copy_folder}}})},
        {"call: tovik_dolmek_begin",
         "",
         {},
         json::array({"tovik_dolmek_begin", {{"filename", "bench.deb"}}})},
        {"call: tovik_dolmek_chunk of 60 MiB",
         "",
         {},
         json::array({"tovik_dolmek_chunk", {{"data", repeat("QUJD", 15 << 20)}}})},
        {"call: tovik_dolmek_cancel", "", {}, json::array({"tovik_dolmek_cancel", json::object()})},
        {"download of " + std::to_string(stream_mib) + " MiB in 2 MiB chunks",
         "",
         {},
         nullptr,
         stream_mib},
    };
    // Moves on only when a done report arrives, so a step never starts while the one before it is
    // being measured.
    std::size_t next_step = 0;
    pid_t shell_pid = 0;
    shell::Shell* shell_ptr = nullptr;
    // A map, so the tables list the steps sorted by name and not in the order they ran. The name
    // is also what ties a report to its row, so two steps must not share one.
    std::map<std::string, json> results;

    // Starts the step at `next_step`, or ends the main loop when none is left. It uses
    // `shell_ptr`, which is null until the shell has been created, so it is called only from the
    // page's reports.
    auto run_step = [&] {
        if (next_step == steps.size()) {
            shell_ptr->exit(0);
            return;
        }
        const Step& step = steps[next_step];
        lateness.ms.clear();
        lateness.peak_rss_kib = 0;
        // Restarts the clock, so that the first sample doesn't include time that passed before
        // this step.
        lateness.last = Clock::now();
        lateness.recording = true;
        // The array serves for its dump(), which turns the quotes and newlines of the command into
        // a valid JavaScript literal.
        json args = json::array({step.name, step.command});
        if (step.paste)
            args.push_back(*step.paste);
        std::string call = "window.step(" + args[0].dump() + "," + args[1].dump() +
                           (step.paste ? "," + args[2].dump() : "") + ");";
        if (step.stream_mib > 0)
            call = "window.stream(" + json(step.name).dump() + "," +
                   std::to_string(step.stream_mib) + ");";
        else if (!step.call.is_null())
            call = "window.call(" + json(step.name).dump() + "," + step.call[0].dump() + "," +
                   step.call[1].dump() + ");";
        // The Page world is needed because step, call and stream are functions that the page's own
        // script puts on its window.
        shell_ptr->engine().evaluate_script("main", call, shell::ScriptWorld::Page);
    };

    shell::ShellContext context;
    context.assets = std::make_shared<PageAssets>(page);
    context.acl = std::make_shared<manifest::CommandAcl>(manifest::CommandAcl::build().value());
    // The view need not end in a null byte, so its length is passed to the format.
    context.log = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    };
    // Splits the page's calls three ways: names starting with fm_ go to the file manager's table,
    // other commands to the terminal's, and tovik_app_ready is kept here as the bench's report
    // channel and doesn't reach a dispatcher.
    context.invoke_handler = [&](shell::CommandRequest& request) {
        if (request.command.starts_with("fm_"))
            return file_manager->invoke(request);
        if (request.command != "tovik_app_ready")
            return dispatcher->invoke(request);
        const json report = std::get<json>(request.args);
        // Answered before the report is looked at, because the page awaits each report. For "noop"
        // this answer is all that happens, which makes that call the floor the streamed chunks are
        // compared with.
        request.responder.resolve(nullptr);
        if (report["bench"] == "noop")
            return true;
        // Sent once, when the session's shell has printed its process id. That id is needed later
        // to wake the shell from the paste step.
        if (report["bench"] == "ready") {
            shell_pid = report["pid"];
            run_step();
        } else if (report.contains("pasted")) {
            // Comes in the middle of a step: the page has made its paste and now retries a short
            // write until it is accepted. `paste` keeps "ok" or the error the paste got. The
            // process id travels inside the timer's data pointer itself, so there is nothing to
            // free, and G_SOURCE_REMOVE makes the timer fire once.
            results[report["bench"]]["paste"] = report["pasted"];
            // Let the paste sit against the stopped program for a while, then let it read.
            g_timeout_add(
                1000,
                [](gpointer pid) -> gboolean {
                    ::kill(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(pid)), SIGCONT);
                    return G_SOURCE_REMOVE;
                },
                reinterpret_cast<gpointer>(static_cast<std::intptr_t>(shell_pid)));
        } else if (report.value("done", false)) {
            // Stops the sampling before the figures are taken, so the work of evaluating them
            // isn't counted as lateness of the step.
            lateness.recording = false;
            json& result = results[report["bench"]];
            result["p99_ms"] = percentile(lateness.ms, 0.99);
            result["worst_ms"] = percentile(lateness.ms, 1.0);
            result["median_ms"] = percentile(lateness.ms, 0.5);
            result["turns"] = lateness.ms.size();
            // Whole MiB, rounded down: 204,900 KiB becomes 200.
            result["peak_rss_mib"] = lateness.peak_rss_kib / 1024;
            result["output_chars"] = report["bytes"];
            if (report.contains("answer"))
                result["answer"] = report["answer"];
            // Only the streamed download reports these two; the second table later picks out its
            // rows by them.
            for (const char* key : {"chunk_ms_per_mib", "noop_ms_per_mib"})
                if (report.contains(key))
                    result[key] = report[key];
            ++next_step;
            run_step();
        }
        return true;
    };
    auto created = shell::Shell::create(std::move(context), std::move(engine).value());
    if (!created)
        return 1;
    // Declared after the objects that the handler captures by reference, so the shell is destroyed
    // before them. Keep that order when adding captured state.
    auto shell = std::move(created).value();
    shell_ptr = shell.get();
    // Both calls come before the window is created, and so before there is a page that can send
    // commands.
    app::register_managed_states(shell->states(), manifest::editions::terminal.panel_url);
    app::end_sessions_with_their_documents(*shell);

    g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto& l = *static_cast<Lateness*>(data);
            const auto now = Clock::now();
            // A turn is due 1 ms after the one before, so what exceeds that is its lateness: 13 ms
            // between turns is recorded as 12, and an early turn as 0. GLib doesn't make up for
            // missed turns, so one long stall gives one large sample, which shows in the worst
            // figure but may not move the p99.
            if (l.recording) {
                l.ms.push_back(std::max(
                    0.0, std::chrono::duration<double, std::milli>(now - l.last).count() - 1.0));
                // Reading /proc on every turn would itself load the loop, so memory is sampled on
                // every fiftieth one.
                if (l.ms.size() % 50 == 0)
                    l.peak_rss_kib = std::max(l.peak_rss_kib, resident_kib());
            }
            // Updated even when nothing is recorded, so the gap is measured from the previous turn
            // and not from the end of an earlier step.
            l.last = now;
            return G_SOURCE_CONTINUE;
        },
        &lateness);

    shell::WindowOptions options;
    // run_step evaluates its scripts in the window of this name.
    options.label = "main";
    // Has to lead to the one key that PageAssets answers.
    options.url = shell::local_url("index.html");
    options.inner_size = {1000, 700};
    if (!shell->create_window(options))
        return 1;
    const int code = shell->run();
    ::unlink(cat_file.c_str());
    std::filesystem::remove_all(list_folder);
    std::filesystem::remove_all(copy_folder);
    // The loop's goal as the reference: a ratio of 1.00 is a turn of 50 ms. The spread of the
    // turns is their median, p99 and worst.
    std::printf("%-48s %9s %9s %9s %9s %7s  %-8s %-4s %s\n", "main loop, while", "median ms",
                "p99 ms", "worst ms", "peak MiB", "ratio", "target", "met", "answer");
    for (const auto& [name, result] : results) {
        const double worst = result["worst_ms"].get<double>();
        std::printf("%-48s %9.2f %9.2f %9.2f %9d %7.2f  %-8s %-4s %s\n", name.c_str(),
                    result["median_ms"].get<double>(), result["p99_ms"].get<double>(), worst,
                    result["peak_rss_mib"].get<int>(), worst / 50.0, "<= 1.00",
                    worst <= 50 ? "yes" : "NO", result.value("answer", std::string()).c_str());
    }
    // The streamed download beside dd writing the same amount of random bytes into the folder
    // the store's slot writes to, and beside the floor of a call of the same size that does
    // nothing.
    for (const auto& [name, result] : results) {
        // The other steps don't measure a cost per MiB and have no place in this table.
        if (!result.contains("chunk_ms_per_mib"))
            continue;
        const double chunk = result["chunk_ms_per_mib"].get<double>();
        const double noop = result["noop_ms_per_mib"].get<double>();
        // Random bytes as the page's chunks hold, into the folder the store's slot writes under.
        std::string chunk_bytes(2 << 20, '\0');
        // The fixed seed gives the same bytes on each run. They are random, like the page's
        // chunks, so dd isn't given content that is easier to store.
        std::mt19937_64 random(20270101);
        for (auto& byte : chunk_bytes)
            byte = static_cast<char>(random());
        // Falls back to the system's temporary folder if the user's base can't be had.
        const auto base = platform::user_temp_base();
        const std::string folder = base ? *base : std::filesystem::temp_directory_path().string();
        // Three runs of 50 blocks of 2 MiB, the same 100 MiB as the download. Once sorted, dd[1]
        // is the median used in the ratios, and dd[0] and dd[2] are the spread that is printed.
        std::vector<double> dd;
        for (int round = 0; round < 3; ++round)
            dd.push_back(bench::dd_ms_per_mib(folder, chunk_bytes, stream_mib / 2));
        std::sort(dd.begin(), dd.end());
        std::printf("\n%-48s %9s %14s %9s %7s  %-8s %-4s %s\n", "page to file", "ms/MiB", "against",
                    "ms/MiB", "ratio", "target", "met", "spread");
        std::printf("%-48s %9.2f %14s %9.2f %7.2f  %-8s %-4s dd %.2f-%.2f\n", name.c_str(), chunk,
                    "dd", dd[1], chunk / dd[1], "<= 4.00", chunk <= 4 * dd[1] ? "yes" : "NO", dd[0],
                    dd[2]);
        // Rows marked (report) have no target. They show how much of the chunk's time is the cost
        // of a call that size by itself, and how that cost compares with dd.
        std::printf("%-48s %9.2f %14s %9.2f %7.2f  %-8s %-4s\n", name.c_str(), chunk, "no-op call",
                    noop, chunk / noop, "(report)", "-");
        std::printf("%-48s %9.2f %14s %9.2f %7.2f  %-8s %-4s\n", "the no-op call alone", noop, "dd",
                    dd[1], noop / dd[1], "(report)", "-");
    }
    // The shell's own exit code, 0 after the last step. A missed goal appears only as NO in the
    // tables and doesn't change it.
    return code;
}
