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
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// The download folders as they resolve now; nothing is created for the question.
bool in_download_folder(const std::string& path) {
    auto base = platform::user_temp_base();
    if (!base)
        return false;
    for (std::string_view name : {downloads::update_folder_name, downloads::store_folder_name}) {
        auto folder = resolved(*base + "/" + std::string(name));
        if (folder && inside(path, *folder))
            return true;
    }
    return false;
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

// The path as it resolves, when that still names the product and lies outside the download
// folders: ".." or a link must not borrow the name from a folder passed by, nor reach a streamed
// file that no signature check has passed.
Result<std::string> resolved_product_path(const std::string& path) {
    auto real = resolved(path);
    if (!real)
        return Error::message("not installed");
    if (!names_product(*real))
        return Error::message("not a Tovik program");
    if (in_download_folder(*real))
        return Error::message("not installed");
    return std::move(*real);
}

} // namespace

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
        return Error::message("not installed");
    if (S_ISDIR(info.st_mode)) {
        TRY_ASSIGN(auto listing, list_folder(program));
        auto programs = program_candidates(listing);
        if (programs.empty())
            return Error::message("no program in this folder");
        // The folder's entry may itself be a link: what starts is judged as it resolves.
        TRY_ASSIGN(program, resolved_product_path(programs.front()));
    }
    // A desktop entry is data even when its executable bit is set (trusted launchers have it).
    if (program.ends_with(".desktop"))
        return platform::launch_desktop_entry(program);
    if (executable_file(program))
        return platform::start_program(program, {});
    // Documents and the like: the desktop opens them as it would.
    return platform::open_with_desktop(program);
}

} // namespace tovik::dolmek
