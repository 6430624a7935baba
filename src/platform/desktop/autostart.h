// The programs the desktop starts at sign-in: the XDG autostart folders.
#pragma once

#include <string>
#include <vector>

namespace tovik::desktop {

struct AutostartFolder {
    std::string path;
    bool user = false; // the user's own folder, not one for every user
};

struct AutostartEntry {
    std::string name;
    std::string command;
    std::string folder;
    bool user = false;
};

// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) first, then each folder of
// $XDG_CONFIG_DIRS (else /etc/xdg) with /autostart.
std::vector<AutostartFolder> autostart_folders();

// The entries of the folders as GIO reads them, an earlier folder's file hiding a later one of
// the same name; entries marked hidden or disabled, meant for other desktops than
// $XDG_CURRENT_DESKTOP, or whose program is not installed are left out. Names are in the
// user's language where the file has it.
std::vector<AutostartEntry> list_autostart(const std::vector<AutostartFolder>& folders);

// The name of the user this program runs as; empty when it has no account entry.
std::string current_user_name();

} // namespace tovik::desktop
