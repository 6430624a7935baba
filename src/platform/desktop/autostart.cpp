#include "platform/desktop/autostart.h"

#include "platform/sysinfo/bounded_read.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <set>
#include <string_view>
#include <unistd.h>

namespace tovik::desktop {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The keys of the [Desktop Entry] group; localised keys ("Name[de]") are not needed.
std::map<std::string, std::string> desktop_entry(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool in_group = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        keys.emplace(std::string(trimmed(line.substr(0, equals))),
                     std::string(trimmed(line.substr(equals + 1))));
    }
    return keys;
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
            if (!seen.insert(file.filename().string()).second)
                continue; // the user's own file of this name wins, even when it hides the entry
            auto text = sysinfo::read_bounded(file.string());
            if (!text)
                continue;
            auto keys = desktop_entry(*text);
            if (keys["Hidden"] == "true" || keys["X-GNOME-Autostart-enabled"] == "false")
                continue;
            AutostartEntry entry;
            entry.name = keys.contains("Name") ? keys["Name"] : file.stem().string();
            entry.command = keys["Exec"];
            entry.folder = folder.path;
            entry.user = folder.user;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::string current_user_name() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

} // namespace tovik::desktop
