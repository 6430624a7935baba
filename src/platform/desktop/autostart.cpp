#include "platform/desktop/autostart.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gio/gdesktopappinfo.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <string_view>
#include <unistd.h>

namespace tovik::desktop {

namespace {

struct AppInfoUnref {
    void operator()(GDesktopAppInfo* info) const { g_object_unref(info); }
};
using AppInfoPtr = std::unique_ptr<GDesktopAppInfo, AppInfoUnref>;

// What the session would start from one file: nothing for a file GIO does not take as an
// application (not one, a TryExec or Exec program that is not installed), one marked hidden or
// switched off, or one meant for other desktops than the current one.
std::optional<AutostartEntry> started_entry(const std::filesystem::path& file) {
    AppInfoPtr info(g_desktop_app_info_new_from_filename(file.c_str()));
    if (!info)
        return std::nullopt;
    GDesktopAppInfo* desktop = info.get();
    if (g_desktop_app_info_get_is_hidden(desktop) ||
        !g_desktop_app_info_get_show_in(desktop, nullptr))
        return std::nullopt;
    constexpr const char* enabled_key = "X-GNOME-Autostart-enabled";
    if (g_desktop_app_info_has_key(desktop, enabled_key) &&
        !g_desktop_app_info_get_boolean(desktop, enabled_key))
        return std::nullopt;
    AutostartEntry entry;
    // GIO names a file without a Name after nothing in it; its file name says more.
    entry.name = g_desktop_app_info_has_key(desktop, "Name")
                     ? std::string(g_app_info_get_name(G_APP_INFO(desktop)))
                     : file.stem().string();
    if (const char* command = g_app_info_get_commandline(G_APP_INFO(desktop)))
        entry.command = command;
    return entry;
}

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

std::vector<AutostartFolder> autostart_folders() {
    std::vector<AutostartFolder> folders;
    if (const char* config = variable("XDG_CONFIG_HOME"))
        folders.push_back({std::string(config) + "/autostart", true});
    else if (const char* home = variable("HOME"))
        folders.push_back({std::string(home) + "/.config/autostart", true});
    std::string_view dirs = variable("XDG_CONFIG_DIRS") ? variable("XDG_CONFIG_DIRS") : "/etc/xdg";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const auto dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/')
            folders.push_back({std::string(dir) + "/autostart", false});
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return folders;
}

std::vector<AutostartEntry> list_autostart(const std::vector<AutostartFolder>& folders) {
    std::vector<AutostartEntry> entries;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder.path, error))
            if (item.path().extension() == ".desktop")
                files.push_back(item.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The user's own file of this name wins, even when it says not to start anything.
            if (!seen.insert(file.filename().string()).second)
                continue;
            auto entry = started_entry(file);
            if (!entry)
                continue;
            entry->folder = folder.path;
            entry->user = folder.user;
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::string current_user_name() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

} // namespace tovik::desktop
