/*
 * Turns a program name into the path to run. search_path_for picks the PATH that applies, and
 * find_program walks it until an executable regular file turns up. A name with a slash comes back
 * without a look at the disk, so a missing file is not noticed here.
 */
#include "platform/process/program_lookup.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::process {

namespace {
constexpr std::string_view default_search_path = "/usr/local/bin:/usr/bin:/bin";
}

Result<std::string> find_program(std::string_view name, std::string_view search_path) {
    if (name.empty())
        return Error::os(ENOENT);
    if (name.find('/') != std::string_view::npos)
        return std::string(name);
    bool found_unexecutable = false;
    while (!search_path.empty()) {
        const std::size_t colon = search_path.find(':');
        const std::string_view entry = search_path.substr(0, colon);
        // The last entry has no colon, so the rest is removed whole and the loop ends.
        search_path.remove_prefix(colon == std::string_view::npos ? search_path.size() : colon + 1);
        if (entry.empty() || entry.front() != '/')
            continue;
        std::string candidate(entry);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) != 0)
            continue;
        // Like execvp, a match that cannot be run does not stop the search but is remembered.
        if (S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Directories get here too, so a match that is only a directory gives EACCES.
        found_unexecutable = true;
    }
    return Error::os(found_unexecutable ? EACCES : ENOENT);
}

std::string search_path_for(const std::vector<std::string>* environment) {
    if (environment != nullptr) {
        // The first PATH= entry wins, and an empty one gives an empty search path, not ours.
        for (const std::string& entry : *environment)
            if (entry.starts_with("PATH="))
                return entry.substr(5);
    }
    if (const char* ours = std::getenv("PATH"))
        return ours;
    return std::string(default_search_path);
}

} // namespace tovik::process
