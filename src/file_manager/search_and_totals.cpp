#include "file_manager/search_and_totals.h"

#include "file_manager/file_entry.h"
#include "file_manager/path_names.h"
#include "platform/files/directory_reader.h"
#include "platform/files/file_metadata.h"
#include "platform/text/unicode_lower.h"

#include <vector>

namespace tovik::file_manager {

Result<nlohmann::json> fm_search(const std::string& root, const std::string& query,
                                 std::size_t limit) {
    TRY_VOID(files::check_path(root));
    const std::string needle = text::lower_case(query);
    std::vector<std::string> folders{root};
    std::uint64_t visited = 0;
    auto matches = nlohmann::json::array();
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        auto reader = files::DirectoryReader::open(folder);
        if (!reader)
            continue;
        while (auto item = reader->next()) {
            if (++visited > search_visit_limit || matches.size() >= limit)
                break;
            const std::string path = join_path(folder, item->name);
            if (text::lower_case(path_text(item->name)).find(needle) != std::string::npos)
                if (auto entry = entry_json(path))
                    matches.push_back(std::move(*entry));
            // The listing's own type: a link to a folder is not entered.
            if (item->is_directory)
                folders.push_back(path);
        }
    }
    const bool complete = visited <= search_visit_limit && matches.size() < limit;
    return nlohmann::json{{"entries", std::move(matches)}, {"complete", complete}};
}

Result<nlohmann::json> fm_props(const std::string& path) {
    TRY_VOID(files::check_path(path));
    auto entry = entry_json(path);
    if (!entry)
        return Error::message("not found");
    auto followed = files::followed_metadata(path);
    if (!followed || !followed->is_directory())
        return std::move(*entry);
    std::uint64_t file_count = 0, dir_count = 0, bytes = 0, visited = 0;
    std::vector<std::string> folders{path};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        auto reader = files::DirectoryReader::open(folder);
        if (!reader)
            continue;
        while (auto item = reader->next()) {
            if (++visited > totals_visit_limit)
                break;
            std::string item_path = join_path(folder, item->name);
            auto own = files::own_metadata(item_path);
            if (!own)
                continue;
            if (own->is_directory()) {
                ++dir_count;
                folders.push_back(std::move(item_path));
            } else {
                ++file_count;
                bytes += own->size;
            }
        }
    }
    (*entry)["contains"] = {{"files", file_count}, {"dirs", dir_count}, {"bytes", bytes}};
    return std::move(*entry);
}

} // namespace tovik::file_manager
