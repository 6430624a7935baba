#include "remote/engine_locator.h"

#include "common/utf8.h"

#include <cstdlib>
#include <filesystem>

namespace tovik::remote {

namespace {

std::optional<std::string> unicode_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_well_formed_utf8(value))
        return std::nullopt;
    return std::string(value);
}

} // namespace

EngineSearch engine_search_here(std::optional<std::string> program_path) {
    return {std::move(program_path), unicode_variable("ProgramFiles"),
            unicode_variable("ProgramW6432")};
}

std::vector<std::string> engine_candidates(const EngineSearch& search) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates;
    if (search.program_path) {
        const fs::path folder = fs::path(*search.program_path).parent_path();
        if (!folder.empty())
            candidates.push_back((folder / "engine" / "tovikremotedesktop.exe").string());
    }
    for (const auto& root : {search.program_files, search.program_w6432}) {
        if (!root)
            continue;
        const fs::path folder = fs::path(*root) / "TovikRemoteDesktop";
        candidates.push_back((folder / "TovikRemoteDesktop.exe").string());
        candidates.push_back((folder / "tovikremotedesktop.exe").string());
    }
    return candidates;
}

std::optional<std::string> find_engine(const EngineSearch& search) {
    for (std::string& candidate : engine_candidates(search)) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored))
            return std::move(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> find_engine_beside(const std::string& program) {
    return find_engine({program, std::nullopt, std::nullopt});
}

} // namespace tovik::remote
