#include "main/command_table.h"

#include "dolmek/installed_apps.h"
#include "dolmek/launch.h"
#include "dolmek/store_install.h"
#include "downloads/download_slot.h"
#include "downloads/pinned_key.h"
#include "downloads/self_update.h"
#include "downloads/update_progress.h"
#include "file_manager/file_manager_gate.h"
#include "file_manager/file_operations.h"
#include "file_manager/preview.h"
#include "file_manager/roots_and_listing.h"
#include "file_manager/search_and_totals.h"
#include "main/executable_path.h"
#include "main/page_state.h"
#include "main/speech_commands.h"
#include "main/terminal_events.h"
#include "main/window_commands.h"
#include "page-scripts/desktop_bridge_script.h"
#include "remote/remote_commands.h"
#include "remote/remote_gate.h"
#include "signin/signin_commands.h"
#include "system_monitor/gpu_sampler.h"
#include "system_monitor/monitor_gate.h"
#include "system_monitor/monitor_state.h"
#include "system_monitor/process_commands.h"
#include "system_monitor/run_command.h"
#include "system_monitor/snapshot.h"
#include "system_monitor/system_lists.h"
#include "terminal/pty_sessions.h"
#include "terminal/terminal_commands.h"
#include "terminal/terminal_gate.h"
#include "window_shell/shell.h"
#include "window_shell/state_registry.h"

#include <algorithm>
#include <typeindex>

namespace tovik::app {

namespace {

using K = ArgKind;

ArgDescriptor arg(ArgKind kind, std::string_view key) {
    return ArgDescriptor{kind, key};
}
template <typename T> ArgDescriptor state(std::string_view key) {
    return ArgDescriptor{ArgKind::State, key, std::type_index(typeid(T))};
}
const ArgDescriptor window{ArgKind::Window, ""};

Result<nlohmann::json> done(Result<void> outcome) {
    if (!outcome)
        return std::move(outcome).error();
    return nlohmann::json(nullptr);
}

// The commands that reach the machine's files, programs, processes and installs answer only the
// application's own pages, in whatever window the access table lets them be called from: the
// platform's other hosts are no part of the application. `group` begins the refusal.
std::optional<Error> refuse_other_pages(const CommandContext& context, std::string_view panel_url,
                                        std::string_view group) {
    if (is_app_page(context, panel_url))
        return std::nullopt;
    return Error::message(std::string(group) + ": not the application's own page");
}

// The commands from `first` on (RunMode::InOrder) hand their work to the queue named `queue`.
void share_queue(std::string_view queue, std::vector<Command>& table, std::size_t first) {
    for (std::size_t i = first; i < table.size(); ++i)
        table[i].queue = queue;
}

// `body` behind the page check, for commands with no edition gate of their own.
Body for_app_pages(std::string panel_url, std::string_view group, Body body) {
    return [panel_url = std::move(panel_url), group,
            body = std::move(body)](CommandContext& context, DecodedArgs& args) -> Answer {
        if (auto refusal = refuse_other_pages(context, panel_url, group))
            return std::move(*refusal);
        return body(context, args);
    };
}

void add_page_state(std::vector<Command>& table, const std::string& panel_url) {
    Body gate = [panel_url](CommandContext& context, const DecodedArgs&) {
        return done(gate_open(context, panel_url));
    };
    table.push_back({"tovik_gate_open", {window}, RunMode::InPlace, gate});
    table.push_back({"tovik_gate_show", {window}, RunMode::InPlace, gate});
    table.push_back({"tovik_app_ready",
                     {window},
                     RunMode::InPlace,
                     [panel_url](CommandContext& context, const DecodedArgs&) {
                         return done(app_ready(context, panel_url));
                     }});
}

void add_file_manager(std::vector<Command>& table, const std::string& panel_url) {
    namespace fm = file_manager;
    const std::size_t first = table.size();
    // The gate, then the page check, after every argument is decoded, where the call arrives;
    // then the body, which walks, reads or copies whole trees, off the event loop on the file
    // manager's queue: one call at a time, in call order.
    auto gated_body = [panel_url](auto body) -> Body {
        return [panel_url, body](CommandContext& context, DecodedArgs& args) -> Answer {
            if (auto refusal = fm::require_file_manager_app(panel_url))
                return Error::message(*refusal);
            if (auto refusal = refuse_other_pages(context, panel_url, "file manager"))
                return std::move(*refusal);
            return Answer::after_blocking([body, args = std::move(args)] { return body(args); });
        };
    };
    auto text = [](const DecodedArgs& args, std::size_t index) -> const std::string& {
        return args.get<std::string>(index);
    };
    auto texts = [](const DecodedArgs& args, std::size_t index) -> const std::vector<std::string>& {
        return args.get<std::vector<std::string>>(index);
    };
    auto path = arg(K::Text, "path");
    auto on_path = [&]<class Value>(Result<Value> (*body)(const std::string&)) {
        return gated_body([body, text](const DecodedArgs& args) { return body(text(args, 0)); });
    };
    table.push_back(
        {"fm_roots",
         {},
         RunMode::InOrder,
         gated_body([](const DecodedArgs&) -> Result<nlohmann::json> { return fm::fm_roots(); })});
    table.push_back({"fm_list", {path}, RunMode::InOrder, on_path(fm::fm_list)});
    table.push_back({"fm_search",
                     {arg(K::Text, "root"), arg(K::Text, "query"), arg(K::OptionalLimit, "limit")},
                     RunMode::InOrder,
                     gated_body([text](const DecodedArgs& args) {
                         return fm::fm_search(text(args, 0), text(args, 1),
                                              args.get<std::size_t>(2));
                     })});
    table.push_back({"fm_preview", {path}, RunMode::InOrder, on_path(fm::fm_preview)});
    table.push_back({"fm_open", {path}, RunMode::InOrder, on_path(fm::fm_open)});
    table.push_back({"fm_new_file", {path}, RunMode::InOrder, on_path(fm::fm_new_file)});
    table.push_back({"fm_mkdir", {path}, RunMode::InOrder, on_path(fm::fm_mkdir)});
    table.push_back(
        {"fm_trash",
         {arg(K::TextList, "paths")},
         RunMode::InOrder,
         gated_body([texts](const DecodedArgs& args) { return fm::fm_trash(texts(args, 0)); })});
    table.push_back({"fm_rename",
                     {path, arg(K::Text, "name")},
                     RunMode::InOrder,
                     gated_body([text](const DecodedArgs& args) {
                         return fm::fm_rename(text(args, 0), text(args, 1));
                     })});
    auto sources = arg(K::TextList, "sources");
    auto dest = arg(K::Text, "dest");
    table.push_back({"fm_move",
                     {sources, dest},
                     RunMode::InOrder,
                     gated_body([text, texts](const DecodedArgs& args) {
                         return fm::fm_move(texts(args, 0), text(args, 1));
                     })});
    table.push_back({"fm_copy",
                     {sources, dest},
                     RunMode::InOrder,
                     gated_body([text, texts](const DecodedArgs& args) {
                         return fm::fm_copy(texts(args, 0), text(args, 1));
                     })});
    table.push_back({"fm_props", {path}, RunMode::InOrder, on_path(fm::fm_props)});
    share_queue("file manager", table, first);
}

void add_system_monitor(std::vector<Command>& table, const std::string& panel_url) {
    using system_monitor::MonitorState;
    auto monitor = state<MonitorState>("state");
    auto pid = arg(K::U32, "pid");
    // The gate, then the page check, after the dispatcher decoded every argument; the bodies
    // apply the gate again themselves.
    auto checked = [panel_url](CommandContext& context) -> std::optional<Error> {
        if (auto refusal = system_monitor::require_system_monitor_app(panel_url))
            return Error::message(*refusal);
        return refuse_other_pages(context, panel_url, "system monitor");
    };
    auto on_state = [panel_url, checked](auto body) -> Body {
        return [panel_url, checked, body](CommandContext& context,
                                          const DecodedArgs& args) -> Result<nlohmann::json> {
            if (auto refusal = checked(context))
                return std::move(*refusal);
            return body(panel_url, *args.state<MonitorState>(0), args);
        };
    };
    auto plain = [panel_url, checked](auto body) -> Body {
        return [panel_url, checked, body](CommandContext& context,
                                          const DecodedArgs& args) -> Result<nlohmann::json> {
            if (auto refusal = checked(context))
                return std::move(*refusal);
            return body(panel_url, args);
        };
    };
    table.push_back(
        {"sysmon_snapshot",
         {monitor},
         RunMode::InPlace,
         on_state([](std::string_view url, MonitorState& monitor_state, const DecodedArgs&) {
             return system_monitor::take_snapshot(url, monitor_state);
         })});
    // The list and the kill read all of /proc, thousands of files: after the checks, here and in
    // call order, their bodies wait on the system monitor's queue, one at a time.
    auto off_the_loop = [panel_url, checked](auto body) -> Body {
        return [panel_url, checked, body](CommandContext& context, DecodedArgs& args) -> Answer {
            if (auto refusal = checked(context))
                return std::move(*refusal);
            return Answer::after_blocking([panel_url, body, args = std::move(args)] {
                return body(panel_url, *args.state<MonitorState>(0), args);
            });
        };
    };
    table.push_back(
        {"sysmon_processes",
         {monitor},
         RunMode::InOrder,
         off_the_loop([](std::string_view url, MonitorState& monitor_state, const DecodedArgs&) {
             return system_monitor::sysmon_processes(url, monitor_state);
         }),
         "system monitor"});
    table.push_back({"sysmon_kill",
                     {monitor, pid, arg(K::OptionalFlag, "tree")},
                     RunMode::InOrder,
                     off_the_loop([](std::string_view url, MonitorState& monitor_state,
                                     const DecodedArgs& args) {
                         return system_monitor::sysmon_kill(
                             url, monitor_state, args.get<std::uint32_t>(1), args.get<bool>(2));
                     }),
                     "system monitor"});
    table.push_back({"sysmon_priority",
                     {pid, arg(K::Text, "level")},
                     RunMode::InPlace,
                     plain([](std::string_view url, const DecodedArgs& args) {
                         return system_monitor::sysmon_priority(url, args.get<std::uint32_t>(0),
                                                                args.get<std::string>(1));
                     })});
    table.push_back({"sysmon_services",
                     {},
                     RunMode::InPlace,
                     plain([](std::string_view url, const DecodedArgs&) {
                         return system_monitor::sysmon_services(url);
                     })});
    table.push_back({"sysmon_startup",
                     {},
                     RunMode::InPlace,
                     plain([](std::string_view url, const DecodedArgs&) {
                         return system_monitor::sysmon_startup(url);
                     })});
    table.push_back({"sysmon_app_windows",
                     {},
                     RunMode::InPlace,
                     plain([](std::string_view url, const DecodedArgs&) {
                         return system_monitor::sysmon_app_windows(url);
                     })});
    table.push_back({"sysmon_run",
                     {arg(K::Text, "cmd")},
                     RunMode::InPlace,
                     plain([](std::string_view url, const DecodedArgs& args) {
                         return system_monitor::sysmon_run(url, args.get<std::string>(0));
                     })});
    table.push_back(
        {"sysmon_gpus",
         {monitor},
         RunMode::InPlace,
         on_state([](std::string_view url, MonitorState& monitor_state, const DecodedArgs&) {
             return system_monitor::sysmon_gpus(url, monitor_state);
         })});
}

void add_remote_desktop(std::vector<Command>& table, const std::string& panel_url) {
    const std::size_t first = table.size();
    // Each call looks at the program's place and the environment anew. The engine's own runs are
    // waited for on the worker; an elevated run waits for its prompt on the module's elevation
    // thread, which answers, so no worker is held meanwhile. The gate is the bodies' first step.
    auto setup = [panel_url] {
        auto program = current_executable_path();
        return remote::remote_setup_here(panel_url, program ? std::optional<std::string>(*program)
                                                            : std::nullopt);
    };
    auto elevations = std::make_shared<elevation::ElevationQueue>();
    auto without_args = [setup](Result<nlohmann::json> (*command)(const remote::RemoteSetup&)) {
        return [setup, command](CommandContext&, const DecodedArgs&) { return command(setup()); };
    };
    table.push_back({"tovik_rd_start",
                     {},
                     RunMode::Task,
                     [setup, elevations](CommandContext&, const DecodedArgs&) {
                         return Answer::later([setup, elevations](Answer::Reply reply) {
                             remote::rd_start(setup(), *elevations, std::move(reply));
                         });
                     }});
    table.push_back(
        {"tovik_rd_set_password",
         {arg(K::Text, "password")},
         RunMode::Task,
         [setup, elevations](CommandContext&, const DecodedArgs& args) {
             return Answer::later(
                 [setup, elevations, password = args.get<std::string>(0)](Answer::Reply reply) {
                     remote::rd_set_password(setup(), password, *elevations, std::move(reply));
                 });
         }});
    table.push_back(
        {"tovik_rd_new_password", {}, RunMode::Task, without_args(remote::rd_new_password)});
    table.push_back({"tovik_rd_info", {}, RunMode::Task, without_args(remote::rd_info)});
    // Past the edition gate, which the bodies apply, the page check.
    if (remote::is_remote_desktop_app(panel_url))
        for (std::size_t i = first; i < table.size(); ++i)
            table[i].body = for_app_pages(panel_url, "remote desktop", std::move(table[i].body));
}

// A session belongs to the document that called, not to whatever the window shows later.
terminal::SessionOwner session_caller(const CommandContext& context) {
    return terminal::SessionOwner(context.window_label, context.document);
}

void add_terminal(std::vector<Command>& table, const std::string& panel_url) {
    using terminal::PtySessions;
    auto sessions = state<PtySessions>("state");
    auto id = arg(K::U32, "id");
    // The gate, then the own-page check, then the body: all after every argument is decoded.
    // A shell runs programs on the user's machine: only the terminal page, the application's
    // own, may reach one, not every page that the access table admits.
    auto gated_body = [panel_url](auto body) -> Body {
        return [panel_url, body](CommandContext& context,
                                 const DecodedArgs& args) -> Result<nlohmann::json> {
            if (auto refusal = terminal::require_terminal_app(panel_url))
                return Error::message(*refusal);
            if (!is_own_page(context, panel_url))
                return Error::message("terminal: not the application's own page");
            return body(context, args);
        };
    };
    const ArgDescriptor app{ArgKind::App, ""};
    table.push_back({"pty_spawn",
                     {app, sessions, arg(K::OptionalText, "shell"), arg(K::OptionalText, "cwd"),
                      arg(K::OptionalU16, "cols"), arg(K::OptionalU16, "rows")},
                     RunMode::InPlace,
                     gated_body([](CommandContext& context, const DecodedArgs& args) {
                         terminal::SpawnRequest request{args.get<std::optional<std::string>>(2),
                                                        args.get<std::optional<std::string>>(3),
                                                        args.get<std::optional<std::uint16_t>>(4),
                                                        args.get<std::optional<std::uint16_t>>(5)};
                         auto events = std::make_shared<ShellSessionEvents>(*context.shell,
                                                                            context.window_label);
                         return terminal::pty_spawn(*args.state<PtySessions>(1),
                                                    session_caller(context), events, request);
                     })});
    table.push_back(
        {"pty_write",
         {sessions, id, arg(K::Text, "data")},
         RunMode::InPlace,
         gated_body([](CommandContext& context, const DecodedArgs& args) {
             return done(terminal::pty_write(*args.state<PtySessions>(0), session_caller(context),
                                             args.get<std::uint32_t>(1), args.get<std::string>(2)));
         })});
    table.push_back({"pty_resize",
                     {sessions, id, arg(K::U16, "cols"), arg(K::U16, "rows")},
                     RunMode::InPlace,
                     gated_body([](CommandContext& context, const DecodedArgs& args) {
                         return done(terminal::pty_resize(
                             *args.state<PtySessions>(0), session_caller(context),
                             args.get<std::uint32_t>(1), args.get<std::uint16_t>(2),
                             args.get<std::uint16_t>(3)));
                     })});
    table.push_back({"pty_kill",
                     {sessions, id},
                     RunMode::InPlace,
                     gated_body([](CommandContext& context, const DecodedArgs& args) {
                         return done(terminal::pty_kill(*args.state<PtySessions>(0),
                                                        session_caller(context),
                                                        args.get<std::uint32_t>(1)));
                     })});
    table.push_back({"pty_shells",
                     {},
                     RunMode::InPlace,
                     gated_body([](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         return terminal::pty_shells();
                     })});
}

void add_window_commands(std::vector<Command>& table, const std::string& panel_url) {
    const ArgDescriptor app{ArgKind::App, ""};
    auto width = arg(K::OptionalFloat, "width");
    auto height = arg(K::OptionalFloat, "height");
    table.push_back({"tovik_open_window",
                     {app, arg(K::Text, "url"), width, height, arg(K::OptionalText, "label"),
                      arg(K::OptionalText, "title")},
                     RunMode::Task,
                     [panel_url](CommandContext& context, const DecodedArgs& args) {
                         return done(tovik_open_window(
                             *context.shell, panel_url, page_scripts::desktop_bridge(),
                             args.get<std::string>(1), args.get<std::optional<double>>(2),
                             args.get<std::optional<double>>(3),
                             args.get<std::optional<std::string>>(4),
                             args.get<std::optional<std::string>>(5)));
                     }});
    table.push_back({"tovik_window_ctl",
                     {window, arg(K::Text, "op"), width, height},
                     RunMode::Task,
                     [](CommandContext& context, const DecodedArgs& args) {
                         return done(tovik_window_ctl(*context.shell, context.window_label,
                                                      args.get<std::string>(1),
                                                      args.get<std::optional<double>>(2),
                                                      args.get<std::optional<double>>(3)));
                     }});
    table.push_back({"tovik_open_app_window",
                     {arg(K::Text, "url")},
                     RunMode::InPlace,
                     [panel_url](CommandContext&, const DecodedArgs& args) {
                         return done(tovik_open_app_window(args.get<std::string>(0), panel_url));
                     }});
}

void add_speech(std::vector<Command>& table) {
    table.push_back({"tts_available",
                     {},
                     RunMode::InPlace,
                     [](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         return nlohmann::json(speech::tts_available());
                     }});
    table.push_back(
        {"tts_speak",
         {arg(K::Text, "text"), arg(K::OptionalText, "lang"), arg(K::OptionalRate, "rate")},
         RunMode::InPlace,
         [](CommandContext&, const DecodedArgs& args) {
             return done(speech::tts_speak(args.get<std::string>(0),
                                           args.get<std::optional<std::string>>(1),
                                           args.get<float>(2)));
         }});
    table.push_back({"tts_stop",
                     {},
                     RunMode::InPlace,
                     [](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         speech::tts_stop();
                         return nlohmann::json(nullptr);
                     }});
}

bool uses_a_slot(const Command& command) {
    return std::any_of(command.args.begin(), command.args.end(),
                       [](const ArgDescriptor& arg) { return arg.kind == ArgKind::State; });
}

void add_downloads(std::vector<Command>& table, const std::string& panel_url) {
    const std::size_t first = table.size();
    using downloads::StoreSlot;
    using downloads::UpdateSlot;
    auto update_slot = state<UpdateSlot>("slot");
    auto store_slot = state<StoreSlot>("slot");
    auto filename = arg(K::Text, "filename");
    auto total = arg(K::OptionalU64, "total");
    auto data = arg(K::Text, "data");
    const ArgDescriptor app{ArgKind::App, ""};
    auto begin = []<typename Slot>(std::string_view folder, Slot*) -> Body {
        return [folder](CommandContext&, const DecodedArgs& args) -> Result<nlohmann::json> {
            auto slot = args.state<Slot>(0);
            TRY_ASSIGN(auto path,
                       downloads::begin_download(*slot, folder, args.get<std::string>(1),
                                                 args.get<std::optional<std::uint64_t>>(2)));
            return nlohmann::json(std::move(path));
        };
    };
    table.push_back({"tovik_update_begin",
                     {update_slot, filename, total},
                     RunMode::InPlace,
                     begin(downloads::update_folder_name, static_cast<UpdateSlot*>(nullptr))});
    table.push_back({"tovik_dolmek_begin",
                     {store_slot, filename, total},
                     RunMode::InPlace,
                     begin(downloads::store_folder_name, static_cast<StoreSlot*>(nullptr))});
    table.push_back(
        {"tovik_update_chunk",
         {window, update_slot, data},
         RunMode::InPlace,
         [](CommandContext& context, const DecodedArgs& args) -> Result<nlohmann::json> {
             TRY_ASSIGN(auto after, downloads::append_chunk(*args.state<UpdateSlot>(1),
                                                            args.get<std::string>(2)));
             // After the slot's lock is released; a page that is gone changes nothing.
             if (context.shell)
                 context.shell->emit_ordered(
                     downloads::update_progress_event,
                     downloads::to_json(downloads::update_progress(after.received, after.total)));
             return nlohmann::json(after.received);
         }});
    table.push_back({"tovik_dolmek_chunk",
                     {store_slot, data},
                     RunMode::InPlace,
                     [](CommandContext&, const DecodedArgs& args) -> Result<nlohmann::json> {
                         TRY_ASSIGN(auto after, downloads::append_chunk(*args.state<StoreSlot>(0),
                                                                        args.get<std::string>(1)));
                         return nlohmann::json(after.received);
                     }});
    table.push_back({"tovik_dolmek_cancel",
                     {store_slot},
                     RunMode::InPlace,
                     [](CommandContext&, const DecodedArgs& args) {
                         return done(downloads::cancel_download(*args.state<StoreSlot>(0)));
                     }});
    table.push_back(
        {"tovik_update_install",
         {app, update_slot},
         RunMode::InPlace,
         [](CommandContext& context, const DecodedArgs& args) -> Result<nlohmann::json> {
             shell::Shell* shell = context.shell;
             TRY_ASSIGN(auto path, downloads::update_install(*args.state<UpdateSlot>(1),
                                                             downloads::pinned_publisher_key(),
                                                             [shell](int code) {
                                                                 if (shell)
                                                                     shell->exit(code);
                                                             }));
             return nlohmann::json(std::move(path));
         }});
    table.push_back({"tovik_dolmek_install",
                     {store_slot, arg(K::OptionalText, "kind")},
                     RunMode::BlockingTask,
                     [](CommandContext&, const DecodedArgs& args) -> Answer {
                         auto taken = dolmek::take_store_download(*args.state<StoreSlot>(0));
                         if (!taken)
                             return std::move(taken).error();
                         return Answer::after_blocking([path = taken->path]() {
                             return dolmek::run_store_installer(path,
                                                                downloads::pinned_publisher_key());
                         });
                     }});
    table.push_back({"tovik_dolmek_installed",
                     {},
                     RunMode::BlockingTask,
                     [](CommandContext&, const DecodedArgs&) -> Answer {
                         return Answer::after_blocking([]() -> Result<nlohmann::json> {
                             return dolmek::list_installed_apps();
                         });
                     }});
    table.push_back({"tovik_dolmek_launch",
                     {arg(K::Text, "path")},
                     RunMode::InPlace,
                     [](CommandContext&, const DecodedArgs& args) {
                         return done(dolmek::tovik_dolmek_launch(args.get<std::string>(0)));
                     }});
    // Downloads, installs and launches have no edition gate: the page check comes first, where
    // the call arrives. Each slot's begin, chunk, cancel and install then write, read and run its
    // one file off the event loop, on the slot's queue: one at a time, in call order.
    for (std::size_t i = first; i < table.size(); ++i) {
        const bool update = table[i].name.starts_with("tovik_update_");
        Body body = std::move(table[i].body);
        if (uses_a_slot(table[i])) {
            body = [body = std::move(body)](CommandContext& context, DecodedArgs& args) -> Answer {
                return Answer::after_blocking(
                    [body, context, args = std::move(args)]() mutable {
                        return body(context, args);
                    },
                    [](Answer answer) { return answer; });
            };
            table[i].mode = RunMode::InOrder;
            table[i].queue = update ? "update slot" : "store slot";
        }
        table[i].body = for_app_pages(panel_url, update ? "update" : "store", std::move(body));
    }
}

} // namespace

void register_managed_states(shell::StateRegistry& states, std::string_view panel_url) {
    states.manage(std::make_shared<downloads::UpdateSlot>());
    states.manage(std::make_shared<downloads::StoreSlot>());
    if (panel_url.find("app/system-monitor") != std::string_view::npos)
        states.manage(std::make_shared<system_monitor::MonitorState>());
    if (panel_url.find("app/terminal") != std::string_view::npos)
        states.manage(std::make_shared<terminal::PtySessions>());
}

std::vector<Command> command_table(std::string panel_url) {
    std::vector<Command> table;
    add_page_state(table, panel_url);
    add_terminal(table, panel_url);
    add_window_commands(table, panel_url);
    add_speech(table);
    add_downloads(table, panel_url);
    add_file_manager(table, panel_url);
    add_system_monitor(table, panel_url);
    add_remote_desktop(table, panel_url);
    signin::add_signin_commands(table, panel_url);
    return table;
}

} // namespace tovik::app
