// Where the separately installed remote-desktop engine is looked for. Nothing is cached: every
// command looks again, so an engine installed or removed meanwhile is seen at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik::remote {

struct EngineSearch {
    // The running program's own executable; its folder holds the bundled "engine" folder.
    std::optional<std::string> program_path;
    // The install roots named by `ProgramFiles` and `ProgramW6432`, when set to valid UTF-8.
    std::optional<std::string> program_files;
    std::optional<std::string> program_w6432;
};

// The search as this process sees it: `ProgramFiles` and `ProgramW6432` from our environment.
EngineSearch engine_search_here(std::optional<std::string> program_path);

// Every place the engine may be, in the order they are tried. The two letter cases of the
// installed file name are separate candidates, even on a file system that ignores case.
std::vector<std::string> engine_candidates(const EngineSearch& search);

// The first candidate that is an existing regular file (a folder of that name does not count).
std::optional<std::string> find_engine(const EngineSearch& search);

// The engine in the "engine" folder beside `program` only: the one our elevated helper runs, since
// a program running as the administrator takes no install roots from its caller.
std::optional<std::string> find_engine_beside(const std::string& program);

} // namespace tovik::remote
