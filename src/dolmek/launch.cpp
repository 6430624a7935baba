#include "dolmek/launch.h"

#include "dolmek/product_name.h"
#include "downloads/download_slot.h"
#include "platform/installers/desktop_entries.h"
#include "platform/installers/detached_start.h"
#include "platform/installers/user_temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::dolmek {

namespace {

std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

bool inside(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return path.starts_with('/');
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

Error not_installed() {
    return Error::message("not installed");
}

// Folders where anyone, or any page, can leave a file: the download folders (streamed files
// no signature check has passed), the user's download folder (what a browser saved), and the
// shared /tmp. Each as it resolves now; nothing is created for the question.
std::vector<std::string> open_drop_folders(const std::string& home) {
    std::vector<std::string> folders;
    if (auto base = platform::user_temp_base()) {
        for (std::string_view name : {downloads::update_folder_name, downloads::store_folder_name})
            if (auto folder = resolved(*base + "/" + std::string(name)))
                folders.push_back(std::move(*folder));
    }
    // A user who does without a download folder points it at the home folder itself, whose top
    // is refused below and whose subfolders stay usable.
    if (const char* download = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        if (auto folder = resolved(download); folder && *folder != home)
            folders.push_back(std::move(*folder));
    if (auto tmp = resolved("/tmp"))
        folders.push_back(std::move(*tmp));
    return folders;
}

// `program` is a resolved path. Files directly in the home folder are where a page's download
// lands when nothing else is set, so they are no more installed than the drop folders' files.
Result<void> require_installed_place(const std::string& program) {
    auto home = resolved(g_get_home_dir()).value_or("");
    for (const auto& folder : open_drop_folders(home))
        if (inside(program, folder))
            return not_installed();
    if (!home.empty() && parent_of(program) == home)
        return not_installed();
    return Ok{};
}

// Each piece of the resolved path, the program itself up to "/", must be out of other users'
// reach, or one of them could swap the program between our look and its start.
Result<void> require_owned_path(const std::string& program) {
    const uid_t user = ::geteuid();
    std::string at = program;
    for (;;) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0)
            return Error::os(errno);
        if (!safe_owner_and_mode(info.st_uid, info.st_mode, user))
            return Error::message("untrusted program");
        if (at == "/" || at.empty())
            return Ok{};
        at = parent_of(at);
    }
}

// A desktop entry starts by its desktop-file ID, and only one that GIO itself finds for that ID
// in the application folders: anything else would run an Exec line a page could have written.
Result<void> launch_installed_entry(const std::string& entry) {
    for (const auto& folder : platform::application_folders()) {
        auto real_folder = resolved(folder);
        if (!real_folder || *real_folder == entry || !inside(entry, *real_folder))
            continue;
        std::string id = entry.substr(real_folder->size() + (*real_folder == "/" ? 0 : 1));
        std::replace(id.begin(), id.end(), '/', '-');
        // The first folder holding an ID hides the others' entries of that ID.
        auto found = platform::desktop_id_file(id);
        if (!found || resolved(*found) != entry)
            continue;
        return platform::launch_desktop_id(id);
    }
    return not_installed();
}

Result<std::vector<FolderEntry>> list_folder(const std::string& folder) {
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return Error::os(errno);
    std::vector<FolderEntry> listing;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry item{folder + "/" + name, false};
        struct stat info {};
        if (::stat(item.path.c_str(), &info) == 0)
            item.executable_file = S_ISREG(info.st_mode) && ::access(item.path.c_str(), X_OK) == 0;
        listing.push_back(std::move(item));
    }
    return listing;
}

bool executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The path as it resolves, when that still names the product: ".." or a link must not borrow the
// name from a folder passed by.
Result<std::string> resolved_product_path(const std::string& path) {
    auto real = resolved(path);
    if (!real)
        return not_installed();
    if (!names_product(*real))
        return Error::message("not a Tovik program");
    return std::move(*real);
}

} // namespace

bool safe_owner_and_mode(uid_t owner, mode_t mode, uid_t user) {
    return (owner == 0 || owner == user) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> program_candidates(const std::vector<FolderEntry>& listing) {
    std::vector<std::string> programs;
    for (const auto& entry : listing) {
        const std::string name = file_name_of(entry.path);
        if (name.empty() || !entry.executable_file)
            continue;
        const std::string lowered = lower_case(name);
        if (lowered.starts_with("uninstall") || lowered.starts_with("unins"))
            continue;
        programs.push_back(entry.path);
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

Result<void> tovik_dolmek_launch(std::string_view given) {
    while (!given.empty() && given.front() == '"')
        given.remove_prefix(1);
    while (!given.empty() && given.back() == '"')
        given.remove_suffix(1);
    // As given first, so a path that is plainly not ours never touches the disk.
    if (!names_product(given))
        return Error::message("not a Tovik program");
    TRY_ASSIGN(std::string program, resolved_product_path(std::string(given)));

    struct stat info {};
    if (::stat(program.c_str(), &info) != 0)
        return not_installed();
    if (S_ISDIR(info.st_mode)) {
        TRY_ASSIGN(auto listing, list_folder(program));
        auto programs = program_candidates(listing);
        if (programs.empty())
            return Error::message("no program in this folder");
        // The folder's entry may itself be a link: what starts is judged as it resolves.
        TRY_ASSIGN(program, resolved_product_path(programs.front()));
    }
    // Judged where it really lies: a link in a trusted place may point anywhere.
    TRY_VOID(require_installed_place(program));
    // A desktop entry is data even when its executable bit is set (trusted launchers have it);
    // in any case of its ending, since the desktop may know it by its content when opened.
    if (lower_case(file_name_of(program)).ends_with(".desktop"))
        return launch_installed_entry(program);
    if (executable_file(program)) {
        TRY_VOID(require_owned_path(program));
        return platform::start_program(program, {});
    }
    // Documents and the like: the desktop opens them as it would.
    return platform::open_with_desktop(program);
}

} // namespace tovik::dolmek
