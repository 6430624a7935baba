#include "file_manager/search_and_totals.h"

#include "file_manager/file_entry.h"
#include "file_manager/path_names.h"
#include "platform/files/directory_reader.h"
#include "platform/files/file_metadata.h"
#include "platform/files/folder_chain.h"
#include "platform/text/unicode_lower.h"

#include <string_view>
#include <vector>

namespace tovik::file_manager {

namespace {

// The names of a folder's path below the root, given that path as the walk made it.
std::vector<std::string_view> names_below(std::string_view path, std::size_t root_length) {
    std::vector<std::string_view> names;
    if (path.size() <= root_length)
        return names;
    path.remove_prefix(root_length);
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        names.push_back(
            path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return names;
        start = slash + 1;
    }
}

// Depth first from `root`, in the listing's own order within a folder. `visit` sees each item
// with the open folder, its path, pushes the folders to enter onto `enter` and answers whether
// the walk goes on; once it says no, nothing still queued is opened. Each folder is opened by its
// name from the one above, through a chain of descriptors, never through a link and never by a
// path the system would find too long.
template <class Visit> void walk_tree(const std::string& root, Visit visit) {
    auto chain = files::FolderChain::open(root);
    if (!chain)
        return;
    // A folder's path is the root joined with the names on the way down.
    const std::size_t root_length = join_path(root, "").size();
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const auto names = names_below(folder, root_length);
        std::size_t shared = 0;
        while (shared < names.size() && shared < chain->depth() &&
               chain->name(shared + 1) == names[shared])
            ++shared;
        while (chain->depth() > shared)
            chain->leave();
        bool reached = true;
        for (std::size_t level = shared; level < names.size() && reached; ++level)
            reached = chain->enter(std::string(names[level]), false).ok();
        if (!reached)
            continue;
        auto fd = chain->fd();
        if (!fd)
            continue;
        auto reader = files::DirectoryReader::open_at(*fd, ".");
        if (!reader)
            continue;
        while (auto item = reader->next()) {
            std::string path = join_path(folder, item->name);
            if (!visit(*reader, *item, path, folders))
                return;
        }
    }
}

} // namespace

Result<JsonText> fm_search(const std::string& root, const std::string& query, std::size_t limit) {
    TRY_VOID(files::check_path_text(root));
    const std::string needle = text::lower_case(query);
    std::uint64_t visited = 0;
    FileEntries matches;
    walk_tree(root, [&](const files::DirectoryReader&, const auto& item, std::string& path,
                        std::vector<std::string>& enter) {
        if (++visited > search_visit_limit || matches.size() >= limit)
            return false;
        if (text::lower_case(path_text(item.name)).find(needle) != std::string::npos)
            if (auto entry = read_entry(path))
                matches.push_back(std::move(*entry));
        // The listing's own type: a link to a folder is not entered.
        if (item.is_directory)
            enter.push_back(std::move(path));
        return true;
    });
    const bool complete = visited <= search_visit_limit && matches.size() < limit;
    // In the order the walk met them.
    return JsonText{entries_text(
        complete ? R"({"complete":true,"entries":)" : R"({"complete":false,"entries":)", matches,
        [](const FileEntry& entry) -> std::string_view { return entry.path; }, "}")};
}

Result<nlohmann::json> fm_props(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    auto entry = entry_json(path);
    if (!entry)
        return Error::message("not found");
    auto followed = files::followed_metadata(path);
    if (!followed || !followed->is_directory())
        return std::move(*entry);
    std::uint64_t file_count = 0, dir_count = 0, bytes = 0, visited = 0;
    walk_tree(path, [&](const files::DirectoryReader& folder, const auto& item,
                        std::string& item_path, std::vector<std::string>& enter) {
        if (++visited > totals_visit_limit)
            return false;
        auto own = files::metadata_at(folder.fd(), item.name, false);
        if (!own)
            return true;
        if (own->is_directory()) {
            ++dir_count;
            enter.push_back(std::move(item_path));
        } else {
            ++file_count;
            bytes += own->size;
        }
        return true;
    });
    (*entry)["contains"] = {{"files", file_count}, {"dirs", dir_count}, {"bytes", bytes}};
    return std::move(*entry);
}

} // namespace tovik::file_manager
