/*
 * Keeps a walk's position as a stack of levels, each with its name, link rule, identity and
 * perhaps an open descriptor. Entering pushes a level and closes one further up; leaving only
 * pops, so the new deepest level may be closed until fd() opens it again and compares identities.
 * The first level's descriptor must stay open, as every reopening can fall back on it.
 */
#include "platform/files/folder_chain.h"

#include <cerrno>
#include <fcntl.h>

namespace tovik::files {

namespace {

Result<UniqueFd> open_folder(int dir, const std::string& name, bool follow) {
    TRY_VOID(check_path(name));
    // O_PATH needs no read permission on the folder. Without `follow`, O_DIRECTORY together with
    // O_NOFOLLOW makes a link fail instead of being opened itself.
    UniqueFd fd(::openat(dir, name.c_str(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return Error::os(errno);
    return fd;
}

} // namespace

Result<FolderChain> FolderChain::open(const std::string& path) {
    TRY_ASSIGN(auto at, locate(path));
    FolderChain chain;
    Level first;
    TRY_ASSIGN(first.fd, open_folder(at.dir(), at.rest(), true));
    TRY_ASSIGN(first.id, id_of(first.fd.get()));
    chain.levels_.push_back(std::move(first));
    return chain;
}

Result<void> FolderChain::enter(const std::string& name, bool follow) {
    TRY_ASSIGN(int above, fd());
    Level level;
    level.name = name;
    level.follow = follow;
    TRY_ASSIGN(level.fd, open_folder(above, name, follow));
    TRY_ASSIGN(level.id, id_of(level.fd.get()));
    // Pushed only once the folder is open and identified, so a failed enter adds no level.
    levels_.push_back(std::move(level));
    // The one level that has just fallen out of the deepest ones.
    if (levels_.size() > held_levels + 1)
        levels_[levels_.size() - 1 - held_levels].fd.reset();
    return Ok{};
}

void FolderChain::leave() {
    if (levels_.size() > 1)
        levels_.pop_back();
}

// The descriptor still belongs to the chain, so callers must not close it.
Result<int> FolderChain::fd() {
    std::size_t open_from = levels_.size() - 1;
    // Ends at level 0 at the latest, since descriptors are released from index 1 on.
    while (!levels_[open_from].fd)
        --open_from;
    if (open_from == levels_.size() - 1)
        return levels_.back().fd.get();
    for (std::size_t level = open_from + 1; level < levels_.size(); ++level) {
        auto& next = levels_[level];
        TRY_ASSIGN(auto fd, open_folder(levels_[level - 1].fd.get(), next.name, next.follow));
        TRY_ASSIGN(const FileId id, id_of(fd.get()));
        // Something else now stands under that name: the walk is not where it was.
        if (id != next.id)
            return Error::os(ENOENT);
        next.fd = std::move(fd);
    }
    release_between();
    return levels_.back().fd.get();
}

void FolderChain::release_between() {
    if (levels_.size() <= held_levels + 1)
        return;
    for (std::size_t level = 1; level < levels_.size() - held_levels; ++level)
        levels_[level].fd.reset();
}

} // namespace tovik::files
