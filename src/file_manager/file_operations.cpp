#include "file_manager/file_operations.h"

#include "file_manager/path_names.h"
#include "platform/files/desktop_open.h"
#include "platform/files/directory_reader.h"
#include "platform/files/file_changes.h"
#include "platform/files/file_metadata.h"
#include "platform/files/file_reading.h"
#include "platform/files/folder_chain.h"
#include "platform/files/trash.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

namespace tovik::file_manager {

namespace {

constexpr int last_number = 9'999;
constexpr std::string_view name_taken = "a file with this name already exists";
constexpr std::string_view special_file = "cannot copy a special file";
constexpr std::string_view refused_in_names = "/\\:*?\"<>|";

bool exists(const std::string& path) {
    return files::followed_metadata(path).ok();
}

bool is_taken(const Error& error) {
    return error.kind() == ErrorKind::Os && error.code() == EEXIST;
}

// Which folders a copy is inside and which it has made, so that a link back up the tree or
// into the copy itself is not followed for ever; and the folders above the source, which a
// link can reach (z: -> / in a Wine prefix) and which would take the copy through the whole
// file system.
struct CopyWalk {
    std::vector<files::FileId> inside;
    std::set<files::FileId> made;
    std::set<files::FileId> above;
    // Items that were not copied: a move must then not remove its source.
    std::uint64_t left_out = 0;

    static Result<CopyWalk> for_source(const std::string& source) {
        TRY_ASSIGN(auto ids, files::folder_and_ancestors(source));
        CopyWalk walk;
        walk.above.insert(ids.begin() + 1, ids.end());
        return walk;
    }

    bool must_skip(files::FileId folder) const {
        return made.contains(folder) ||
               std::find(inside.begin(), inside.end(), folder) != inside.end();
    }
};

Result<void> copy_file(const std::string& source, const std::string& target) {
    TRY_ASSIGN(auto file, files::ReadableFile::open(source));
    if (file.type() != files::FileType::Regular)
        return Error::message(std::string(special_file));
    return file.copy_to_new_file(target);
}

// Copies what the folder `source` holds into the folder `target`, depth first in the system's
// order. Both are walked by descriptor, a folder at a time by its name, so that no path grows
// too long for the system however deep the tree; a folder's names are all read before the first
// is copied, so only the chains' few descriptors stay open.
Result<void> copy_folder_contents(const std::string& source, const std::string& target,
                                  CopyWalk& walk) {
    TRY_ASSIGN(auto from, files::FolderChain::open(source));
    TRY_ASSIGN(auto to, files::FolderChain::open(target));
    struct Pending {
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Pending> pending;
    auto begin_folder = [&]() -> Result<void> {
        TRY_ASSIGN(int made, to.fd());
        TRY_ASSIGN(auto made_id, files::id_of(made));
        walk.made.insert(made_id);
        TRY_ASSIGN(int read_from, from.fd());
        walk.inside.push_back(from.id(from.depth()));
        TRY_ASSIGN(auto reader, files::DirectoryReader::open_at(read_from, "."));
        Pending folder;
        while (auto item = reader.next())
            folder.names.push_back(std::move(item->name));
        pending.push_back(std::move(folder));
        return Ok{};
    };
    TRY_VOID(begin_folder());
    while (!pending.empty()) {
        if (pending.back().next == pending.back().names.size()) {
            pending.pop_back();
            walk.inside.pop_back();
            from.leave();
            to.leave();
            continue;
        }
        const std::string name = pending.back().names[pending.back().next++];
        TRY_ASSIGN(int from_fd, from.fd());
        TRY_ASSIGN(int to_fd, to.fd());
        auto followed = files::metadata_at(from_fd, name, true);
        if (!followed) {
            // A link that leads nowhere is kept as the link it is, as cp -a keeps it; anything
            // else that cannot be read ends the copy.
            if (auto own = files::metadata_at(from_fd, name, false); own && own->is_link()) {
                TRY_VOID(files::copy_link_at(from_fd, name, to_fd, name));
                continue;
            }
            return std::move(followed).error();
        }
        const auto& metadata = *followed;
        if (metadata.is_directory()) {
            if (walk.must_skip(metadata.id)) {
                ++walk.left_out;
                continue;
            }
            if (walk.above.contains(metadata.id)) {
                // Kept as the link it is; anything else reaching up (a bind mount) is not
                // entered.
                if (auto own = files::metadata_at(from_fd, name, false); own && own->is_link())
                    TRY_VOID(files::copy_link_at(from_fd, name, to_fd, name));
                else
                    ++walk.left_out;
                continue;
            }
            // A folder already there is no failure, as with the folders above the copy.
            if (::mkdirat(to_fd, name.c_str(), 0777) != 0 && errno != EEXIST)
                return Error::os(errno);
            TRY_VOID(to.enter(name, false));
            TRY_VOID(from.enter(name, true));
            TRY_VOID(begin_folder());
        } else if (metadata.type == files::FileType::Regular) {
            TRY_ASSIGN(auto file, files::ReadableFile::open_at(from_fd, name));
            if (file.type() != files::FileType::Regular)
                return Error::message(std::string(special_file));
            TRY_VOID(file.copy_to_new_file_at(to_fd, name));
        } else {
            return Error::message(std::string(special_file));
        }
    }
    return Ok{};
}

// Whether the folder `dest` is `folder` or lies below it by identity, however either is
// spelled: through links, "..", or another path to the same place.
bool lies_inside(const std::string& dest, files::FileId folder) {
    std::optional<std::string> probe = dest;
    // A destination that does not exist yet is judged by the nearest folder above it that does.
    while (probe) {
        if (auto ids = files::folder_and_ancestors(probe->empty() ? "." : *probe))
            return std::find(ids->begin(), ids->end(), folder) != ids->end();
        probe = parent_path(*probe);
    }
    return false;
}

// Copies `source` to a free name for `wanted` and gives the name used; `left_out` counts the
// items below that were not copied.
Result<std::string> copy_to_free_name(const std::string& source, const std::string& wanted,
                                      std::uint64_t& left_out) {
    TRY_ASSIGN(auto metadata, files::followed_metadata(source));
    if (metadata.is_directory()) {
        if (auto folder = parent_path(wanted); folder && !folder->empty())
            TRY_VOID(files::make_directories(*folder));
        TRY_ASSIGN(auto walk, CopyWalk::for_source(source));
        TRY_ASSIGN(std::string target, claim_free_name(wanted, files::make_directory));
        auto copied = copy_folder_contents(source, target, walk);
        left_out += walk.left_out;
        TRY_VOID(std::move(copied));
        return target;
    }
    if (metadata.type != files::FileType::Regular)
        return Error::message(std::string(special_file));
    return claim_free_name(wanted,
                           [&](const std::string& target) { return copy_file(source, target); });
}

enum class Transfer { Move, Copy };

Result<nlohmann::json> transfer(const std::vector<std::string>& sources, const std::string& dest,
                                Transfer kind) {
    TRY_VOID(files::check_path_text(dest));
    const std::string into_itself = kind == Transfer::Move ? "cannot move a folder into itself"
                                                           : "cannot copy a folder into itself";
    std::uint64_t done = 0;
    for (const auto& source : sources) {
        TRY_VOID(files::check_path_text(source));
        const auto name = final_name(source);
        if (!name)
            return Error::message("bad source");
        if (begins_with_components(dest, source))
            return Error::message(into_itself);
        const std::string wanted = join_path(dest, *name);
        if (kind == Transfer::Move) {
            // The system would refuse too, but with a text that does not say why.
            if (auto own = files::own_metadata(source);
                own && own->is_directory() && lies_inside(dest, own->id))
                return Error::message(into_itself);
            auto renamed = claim_free_name(wanted, [&](const std::string& target) {
                return files::rename_no_replace(source, target);
            });
            if (renamed) {
                ++done;
                continue;
            }
            // Only another file system makes a move a copy; any other failure is reported.
            if (renamed.error().kind() != ErrorKind::Os || renamed.error().code() != EXDEV)
                return std::move(renamed).error();
        }
        TRY_ASSIGN(auto metadata, files::followed_metadata(source));
        if (metadata.is_directory() && lies_inside(dest, metadata.id))
            return Error::message(into_itself);
        // How the source goes is settled before anything is copied: into the trash where it
        // takes the item, else removed where the system would allow it; otherwise the move
        // fails here, leaving no copy behind.
        const bool to_trash = kind == Transfer::Move && files::trash_takes(source);
        if (kind == Transfer::Move && !to_trash)
            TRY_VOID(files::check_removable(source));
        std::uint64_t left_out = 0;
        TRY_VOID(copy_to_free_name(source, wanted, left_out));
        if (to_trash) {
            TRY_VOID(files::move_to_trash({source}));
        } else if (kind == Transfer::Move) {
            // The copy passed over something (a link back into the tree): removing the source
            // would lose it, so the source stays, as a folder that cannot be emptied does.
            if (left_out > 0)
                return Error::os(ENOTEMPTY);
            TRY_VOID(files::remove_tree(source));
        }
        ++done;
    }
    return nlohmann::json{{"done", done}};
}

} // namespace

std::string numbered_path(const std::string& path, int n) {
    const auto ext = extension(path);
    std::string name(stem(path).value_or(""));
    name += " (" + std::to_string(n) + ")";
    if (ext) {
        name += '.';
        name += *ext;
    }
    return with_final_name(path, name);
}

std::string unique_path(const std::string& path) {
    if (!exists(path))
        return path;
    for (int n = 2; n <= last_number; ++n)
        if (auto candidate = numbered_path(path, n); !exists(candidate))
            return candidate;
    return path;
}

Result<std::string> claim_free_name(const std::string& path,
                                    const std::function<Result<void>(const std::string&)>& create) {
    // Number 1 stands for the name as given.
    for (int n = 1; n <= last_number; ++n) {
        const std::string candidate = n == 1 ? path : numbered_path(path, n);
        if (exists(candidate))
            continue;
        auto created = create(candidate);
        if (created)
            return candidate;
        if (!is_taken(created.error()))
            return std::move(created).error();
    }
    return Error::message(std::string(name_taken));
}

Result<void> copy_recursive(const std::string& source, const std::string& target) {
    TRY_ASSIGN(auto metadata, files::followed_metadata(source));
    if (!metadata.is_directory())
        return metadata.type == files::FileType::Regular
                   ? copy_file(source, target)
                   : Result<void>(Error::message(std::string(special_file)));
    TRY_ASSIGN(auto walk, CopyWalk::for_source(source));
    TRY_VOID(files::make_directories(target));
    return copy_folder_contents(source, target, walk);
}

Result<nlohmann::json> fm_open(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    TRY_VOID(files::open_with_desktop(path));
    return nlohmann::json(nullptr);
}

Result<nlohmann::json> fm_new_file(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    TRY_ASSIGN(std::string created, claim_free_name(path, files::create_new_file));
    return nlohmann::json{{"path", path_text(created)}};
}

Result<nlohmann::json> fm_mkdir(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    auto created = claim_free_name(path, [](const std::string& folder) -> Result<void> {
        if (auto above = parent_path(folder); above && !above->empty())
            TRY_VOID(files::make_directories(*above));
        return files::make_directory(folder);
    });
    if (!created) {
        // Every numbered name taken: the folder that is there already is the answer. Any other
        // failure, such as a next name the system refuses, is reported as it is.
        const bool all_taken =
            created.error().kind() == ErrorKind::Message && created.error().text() == name_taken;
        if (auto metadata = files::followed_metadata(path);
            all_taken && metadata && metadata->is_directory())
            return nlohmann::json{{"path", path_text(path)}};
        return std::move(created).error();
    }
    return nlohmann::json{{"path", path_text(*created)}};
}

Result<nlohmann::json> fm_rename(const std::string& path, const std::string& name) {
    TRY_VOID(files::check_path_text(path));
    TRY_VOID(files::check_path(name));
    if (name.empty() || name.find_first_of(refused_in_names) != std::string::npos)
        return Error::message("invalid name");
    const std::string target = with_final_name(path, name);
    TRY_VOID(files::check_path_text(target));
    if (exists(target))
        return Error::message(std::string(name_taken));
    if (auto renamed = files::rename_no_replace(path, target); !renamed) {
        if (is_taken(renamed.error()))
            return Error::message(std::string(name_taken));
        return std::move(renamed).error();
    }
    return nlohmann::json{{"path", path_text(target)}};
}

Result<nlohmann::json> fm_move(const std::vector<std::string>& sources, const std::string& dest) {
    return transfer(sources, dest, Transfer::Move);
}

Result<nlohmann::json> fm_copy(const std::vector<std::string>& sources, const std::string& dest) {
    return transfer(sources, dest, Transfer::Copy);
}

Result<nlohmann::json> fm_trash(const std::vector<std::string>& paths) {
    // All are checked before any goes: the list goes in one request.
    for (const auto& path : paths)
        TRY_VOID(files::check_path_text(path));
    TRY_VOID(files::move_to_trash(paths));
    return nlohmann::json{{"done", paths.size()}};
}

} // namespace tovik::file_manager
