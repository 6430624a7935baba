// The desktop's record of installed programs: the desktop entries in the XDG application
// folders, and starting one of them through GIO.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

struct DesktopEntry {
    std::string id;      // the desktop-file ID: its path under applications/, "/" as "-"
    std::string file;    // where it lies
    std::string name;    // Name
    std::string icon;    // Icon
    std::string version; // X-Tovik-Version: the entry's own Version is the format's
    std::string path;    // Path (the working folder)
    std::string exec;    // Exec
    std::string try_exec;
};

// The application folders in precedence order: $XDG_DATA_HOME (else ~/.local/share), then
// each of $XDG_DATA_DIRS (else /usr/local/share:/usr/share), each with "/applications".
std::vector<std::string> application_folders();

// Every visible application entry, one per ID (the first folder that has it wins), in folder
// order and, within a folder, by ID.
std::vector<DesktopEntry> read_desktop_entries(const std::vector<std::string>& folders);

// The program an Exec line names (its first word, unquoted), or empty.
std::string exec_program(std::string_view exec);

// The file GIO finds for the desktop-file ID `id` in the application folders, or none.
std::optional<std::string> desktop_id_file(const std::string& id);

// Starts the entry with the desktop-file ID `id` as the desktop would.
Result<void> launch_desktop_id(const std::string& id);

} // namespace tovik::platform
