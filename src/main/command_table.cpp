#include "main/command_table.h"

#include "file_manager/file_manager_gate.h"
#include "main/page_state.h"
#include "main/speech_commands.h"
#include "main/terminal_events.h"
#include "main/window_commands.h"
#include "page-scripts/desktop_bridge_script.h"
#include "remote/remote_gate.h"
#include "system_monitor/monitor_gate.h"
#include "system_monitor/monitor_state.h"
#include "terminal/pty_sessions.h"
#include "terminal/terminal_commands.h"
#include "terminal/terminal_gate.h"
#include "window_shell/state_registry.h"

#include <typeindex>

namespace tovik::app {

namespace {

using K = ArgKind;

ArgSpec arg(ArgKind kind, std::string_view key) {
    return ArgSpec{kind, key};
}
template <typename T> ArgSpec state(std::string_view key) {
    return ArgSpec{ArgKind::State, key, std::type_index(typeid(T))};
}
const ArgSpec window{ArgKind::Window, ""};

Result<nlohmann::json> done(Result<void> outcome) {
    if (!outcome)
        return std::move(outcome).error();
    return nlohmann::json(nullptr);
}

// The groups of the other editions decode their arguments and answer their gate here; their
// bodies are not part of this build, which says so in their own edition.
Body gated(std::optional<std::string> (*gate)(std::string_view), std::string panel_url,
           std::string_view group) {
    return [gate, panel_url, group](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
        if (auto refusal = gate(panel_url))
            return Error::message(*refusal);
        return Error::message(std::string(group) + " commands are not part of this build");
    };
}

std::optional<std::string> remote_gate(std::string_view panel_url) {
    if (!remote::is_remote_desktop_app(panel_url))
        return std::string(remote::not_remote_desktop_text);
    return std::nullopt;
}

void add_page_state(std::vector<Command>& table, const std::string& panel_url) {
    Body gate = [panel_url](CommandContext& context, const DecodedArgs&) {
        return done(gate_open(context.shell, context.window_label, panel_url));
    };
    table.push_back({"tovik_gate_open", {window}, RunMode::InPlace, gate});
    table.push_back({"tovik_gate_show", {window}, RunMode::InPlace, gate});
    table.push_back({"tovik_app_ready",
                     {window},
                     RunMode::InPlace,
                     [panel_url](CommandContext& context, const DecodedArgs&) {
                         return done(app_ready(context.shell, context.window_label, panel_url));
                     }});
}

void add_file_manager(std::vector<Command>& table, const std::string& panel_url) {
    Body body = gated(file_manager::require_file_manager_app, panel_url, "file manager");
    auto path = arg(K::Text, "path");
    table.push_back({"fm_roots", {}, RunMode::InPlace, body});
    table.push_back({"fm_list", {path}, RunMode::InPlace, body});
    table.push_back({"fm_search",
                     {arg(K::Text, "root"), arg(K::Text, "query"), arg(K::OptionalLimit, "limit")},
                     RunMode::InPlace,
                     body});
    table.push_back({"fm_preview", {path}, RunMode::InPlace, body});
    table.push_back({"fm_open", {path}, RunMode::InPlace, body});
    table.push_back({"fm_new_file", {path}, RunMode::InPlace, body});
    table.push_back({"fm_mkdir", {path}, RunMode::InPlace, body});
    table.push_back({"fm_trash", {arg(K::TextList, "paths")}, RunMode::InPlace, body});
    table.push_back({"fm_rename", {path, arg(K::Text, "name")}, RunMode::InPlace, body});
    auto sources = arg(K::TextList, "sources");
    auto dest = arg(K::Text, "dest");
    table.push_back({"fm_move", {sources, dest}, RunMode::InPlace, body});
    table.push_back({"fm_copy", {sources, dest}, RunMode::InPlace, body});
    table.push_back({"fm_props", {path}, RunMode::InPlace, body});
}

void add_system_monitor(std::vector<Command>& table, const std::string& panel_url) {
    Body body = gated(system_monitor::require_system_monitor_app, panel_url, "system monitor");
    auto monitor = state<system_monitor::MonitorState>("state");
    auto pid = arg(K::U32, "pid");
    table.push_back({"sysmon_snapshot", {monitor}, RunMode::InPlace, body});
    table.push_back({"sysmon_processes", {monitor}, RunMode::InPlace, body});
    table.push_back(
        {"sysmon_kill", {monitor, pid, arg(K::OptionalFlag, "tree")}, RunMode::InPlace, body});
    table.push_back({"sysmon_priority", {pid, arg(K::Text, "level")}, RunMode::InPlace, body});
    table.push_back({"sysmon_services", {}, RunMode::InPlace, body});
    table.push_back({"sysmon_startup", {}, RunMode::InPlace, body});
    table.push_back({"sysmon_app_windows", {}, RunMode::InPlace, body});
    table.push_back({"sysmon_run", {arg(K::Text, "cmd")}, RunMode::InPlace, body});
    table.push_back({"sysmon_gpus", {monitor}, RunMode::InPlace, body});
}

void add_remote_desktop(std::vector<Command>& table, const std::string& panel_url) {
    Body body = gated(remote_gate, panel_url, "remote-desktop");
    table.push_back({"tovik_rd_start", {}, RunMode::Task, body});
    table.push_back({"tovik_rd_set_password", {arg(K::Text, "password")}, RunMode::Task, body});
    table.push_back({"tovik_rd_new_password", {}, RunMode::Task, body});
    table.push_back({"tovik_rd_info", {}, RunMode::Task, body});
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
            if (!is_own_page(context.shell, context.window_label, panel_url))
                return Error::message("terminal: not the application's own page");
            return body(context, args);
        };
    };
    const ArgSpec app{ArgKind::App, ""};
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
                                                    context.window_label, events, request);
                     })});
    table.push_back(
        {"pty_write",
         {sessions, id, arg(K::Text, "data")},
         RunMode::InPlace,
         gated_body([](CommandContext& context, const DecodedArgs& args) {
             return done(terminal::pty_write(*args.state<PtySessions>(0), context.window_label,
                                             args.get<std::uint32_t>(1), args.get<std::string>(2)));
         })});
    table.push_back({"pty_resize",
                     {sessions, id, arg(K::U16, "cols"), arg(K::U16, "rows")},
                     RunMode::InPlace,
                     gated_body([](CommandContext& context, const DecodedArgs& args) {
                         return done(terminal::pty_resize(
                             *args.state<PtySessions>(0), context.window_label,
                             args.get<std::uint32_t>(1), args.get<std::uint16_t>(2),
                             args.get<std::uint16_t>(3)));
                     })});
    table.push_back({"pty_kill",
                     {sessions, id},
                     RunMode::InPlace,
                     gated_body([](CommandContext& context, const DecodedArgs& args) {
                         return done(terminal::pty_kill(*args.state<PtySessions>(0),
                                                        context.window_label,
                                                        args.get<std::uint32_t>(1)));
                     })});
    table.push_back({"pty_shells",
                     {},
                     RunMode::InPlace,
                     gated_body([](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         return terminal::pty_shells();
                     })});
}

void add_window_commands(std::vector<Command>& table) {
    const ArgSpec app{ArgKind::App, ""};
    auto width = arg(K::OptionalFloat, "width");
    auto height = arg(K::OptionalFloat, "height");
    table.push_back(
        {"tovik_open_window",
         {app, arg(K::Text, "url"), width, height, arg(K::OptionalText, "label"),
          arg(K::OptionalText, "title")},
         RunMode::Task,
         [](CommandContext& context, const DecodedArgs& args) {
             return done(tovik_open_window(
                 *context.shell, page_scripts::desktop_bridge(), args.get<std::string>(1),
                 args.get<std::optional<double>>(2), args.get<std::optional<double>>(3),
                 args.get<std::optional<std::string>>(4), args.get<std::optional<std::string>>(5)));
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
                     [](CommandContext&, const DecodedArgs& args) {
                         return done(tovik_open_app_window(args.get<std::string>(0)));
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

} // namespace

void register_managed_states(shell::StateRegistry& states, std::string_view panel_url) {
    if (panel_url.find("app/system-monitor") != std::string_view::npos)
        states.manage(std::make_shared<system_monitor::MonitorState>());
    if (panel_url.find("app/terminal") != std::string_view::npos)
        states.manage(std::make_shared<terminal::PtySessions>());
}

std::vector<Command> command_table(std::string panel_url) {
    std::vector<Command> table;
    add_page_state(table, panel_url);
    add_terminal(table, panel_url);
    add_window_commands(table);
    add_speech(table);
    add_file_manager(table, panel_url);
    add_system_monitor(table, panel_url);
    add_remote_desktop(table, panel_url);
    return table;
}

} // namespace tovik::app
