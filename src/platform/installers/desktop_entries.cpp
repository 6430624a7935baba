/*
 * Lists application entries by parsing .desktop files with GLib, and finds or launches a single
 * entry through GIO. The scan keeps the first file it meets for an ID, so the folders must come in
 * precedence order, as application_folders gives them. Folders that cannot be read and files that
 * do not parse are skipped without an error, while a failed launch is returned as text.
 */
#include "platform/installers/desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace tovik::platform {

namespace {

namespace fs = std::filesystem;

// A variable set to the empty string counts as unset, as the XDG base directory rules have it.
std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// A missing key gives an empty text, so callers cannot tell it from a key set to nothing. g_free
// accepts the null that a failed read leaves.
std::string key_text(GKeyFile* file, const char* key, bool localized) {
    GError* error = nullptr;
    char* value = localized
                      ? g_key_file_get_locale_string(file, "Desktop Entry", key, nullptr, &error)
                      : g_key_file_get_string(file, "Desktop Entry", key, &error);
    if (error)
        g_error_free(error);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

bool key_true(GKeyFile* file, const char* key) {
    return key_text(file, key, false) == "true";
}

} // namespace

std::vector<std::string> application_folders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    folders.push_back(env_or("XDG_DATA_HOME", std::string(home ? home : "") + "/.local/share") +
                      "/applications");
    std::string dirs = env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::size_t start = 0;
    while (start <= dirs.size()) {
        auto colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon - start);
        // The XDG rules want absolute paths, so "/a::b:/c" gives only /a/applications and
        // /c/applications.
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(dir + "/applications");
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return folders;
}

std::vector<DesktopEntry> read_desktop_entries(const std::vector<std::string>& folders) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        std::vector<std::pair<std::string, std::string>> found; // id, file
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            // The increment resets `error` when it succeeds, so an item whose type cannot be read
            // is skipped alone. An error from the increment itself ends this folder but keeps what
            // was found before it.
            if (!it->is_regular_file(error) || it->path().extension() != ".desktop")
                continue;
            std::string id = it->path().lexically_relative(folder).string();
            // kde/viewer.desktop below the folder gets the ID kde-viewer.desktop.
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), it->path().string());
        }
        // Directory order is arbitrary, so sorting makes the result repeatable. If a-b.desktop and
        // a/b.desktop share an ID, the path breaks the tie and a-b.desktop wins, since "-" sorts
        // before "/".
        std::sort(found.begin(), found.end());
        for (auto& [id, file] : found) {
            // A user's entry of the same ID hides the system's, even a hidden one.
            if (!seen.insert(id).second)
                continue;
            std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(),
                                                                       &g_key_file_free);
            // The ID is already taken at this point, so even a file that does not parse hides one
            // with the same ID in a later folder.
            if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
                continue;
            if (key_text(keys.get(), "Type", false) != "Application" ||
                key_true(keys.get(), "Hidden"))
                continue;
            DesktopEntry entry;
            entry.id = id;
            entry.file = file;
            entry.name = key_text(keys.get(), "Name", false);
            entry.icon = key_text(keys.get(), "Icon", false);
            entry.version = key_text(keys.get(), "X-Tovik-Version", false);
            entry.path = key_text(keys.get(), "Path", false);
            entry.exec = key_text(keys.get(), "Exec", false);
            entry.try_exec = key_text(keys.get(), "TryExec", false);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::string exec_program(std::string_view exec) {
    int argc = 0;
    char** argv = nullptr;
    std::string program;
    // Shell rules remove the quotes, so "/opt/My App/run" %U gives /opt/My App/run. When parsing
    // fails `argv` stays null, which g_strfreev accepts.
    if (g_shell_parse_argv(std::string(exec).c_str(), &argc, &argv, nullptr) && argc > 0)
        program = argv[0];
    g_strfreev(argv);
    return program;
}

std::optional<std::string> desktop_id_file(const std::string& id) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
    if (!info)
        return std::nullopt;
    // The returned name belongs to `info`, so it is copied before the unref.
    const char* file = g_desktop_app_info_get_filename(info);
    std::optional<std::string> found;
    if (file)
        found = file;
    g_object_unref(info);
    return found;
}

Result<void> launch_desktop_id(const std::string& id) {
    GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
    if (!info)
        return Error::message("no desktop entry " + id);
    GError* error = nullptr;
    gboolean started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!started) {
        std::string text = error ? error->message : "the desktop entry could not be started";
        if (error)
            g_error_free(error);
        return Error::message(text);
    }
    return Ok{};
}

} // namespace tovik::platform
