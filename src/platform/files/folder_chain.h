// A line of folders, each entered from the one before by its name, for walks of any depth: the
// system is never handed more than one name at a time, so no path grows too long for it.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/files/file_metadata.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tovik::files {

class FolderChain {
  public:
    // The first folder and the deepest this many keep a descriptor open; one in between is
    // opened again, name by name from the nearest that is still open, when the walk comes back
    // to it, and must then still be the folder it was.
    static constexpr std::size_t held_levels = 16;

    // Starts at the folder the path leads to, links followed.
    static Result<FolderChain> open(const std::string& path);

    // Goes into the folder `name` of the deepest folder; a link there is followed only when
    // `follow` says so.
    Result<void> enter(const std::string& name, bool follow);
    // Back to the folder above the deepest; the first folder is never left.
    void leave();

    // How many folders lie below the first.
    std::size_t depth() const { return levels_.size() - 1; }
    // The name of the folder at `level` (1 to depth()) inside the one above it.
    const std::string& name(std::size_t level) const { return levels_[level].name; }
    FileId id(std::size_t level) const { return levels_[level].id; }
    // The descriptor of the deepest folder (opened only to be named in *at calls).
    Result<int> fd();

  private:
    struct Level {
        std::string name;
        bool follow = false;
        FileId id;
        UniqueFd fd;
    };
    FolderChain() = default;
    void release_between();
    std::vector<Level> levels_;
};

} // namespace tovik::files
