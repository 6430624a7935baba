#include "file_manager/roots_and_listing.h"

#include "common/utf8.h"
#include "file_manager/file_entry.h"
#include "file_manager/path_names.h"
#include "platform/files/directory_reader.h"
#include "platform/files/file_metadata.h"
#include "platform/files/mounts.h"

#include <cstdlib>
#include <string_view>

namespace tovik::file_manager {

namespace {

struct Place {
    std::string_view id;
    std::string_view folder;
};
constexpr Place places[] = {
    {"desktop", "Desktop"},   {"documents", "Documents"}, {"downloads", "Downloads"},
    {"pictures", "Pictures"}, {"music", "Music"},         {"videos", "Videos"},
};

// USERPROFILE names the home folder where it is set; on Linux that is normally HOME.
std::string home_path() {
    for (const char* name : {"USERPROFILE", "HOME"})
        if (const char* value = std::getenv(name); value != nullptr && is_well_formed_utf8(value))
            return value;
    return {};
}

bool is_folder(const std::string& path) {
    auto metadata = files::followed_metadata(path);
    return metadata && metadata->is_directory();
}

} // namespace

nlohmann::json fm_roots() {
    const std::string home = home_path();
    auto found_places = nlohmann::json::array();
    found_places.push_back({{"id", "home"}, {"path", home}});
    for (const auto& place : places) {
        const std::string path = join_path(home, place.folder);
        if (is_folder(path))
            found_places.push_back({{"id", place.id}, {"path", path_text(path)}});
    }
    auto drives = nlohmann::json::array();
    std::vector<std::string> roots{"/"};
    for (auto& point : files::user_mount_points())
        roots.push_back(std::move(point));
    for (const auto& root : roots)
        if (files::followed_metadata(root))
            drives.push_back({{"name", path_text(root)}, {"path", path_text(root)}});
    return {{"places", std::move(found_places)}, {"drives", std::move(drives)}, {"sep", "/"}};
}

Result<JsonText> fm_list(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    TRY_ASSIGN(auto reader, files::DirectoryReader::open(path));
    // The entries keep no path of their own: each is the folder's joined with the name, and the
    // path argument is text already, so the joined path's text is the joined texts. A folder of
    // 100,000 items saves a path each.
    FileEntries entries;
    while (auto item = reader.next())
        if (auto entry = read_entry(join_path(path, item->name))) {
            std::string().swap(entry->path);
            entries.push_back(std::move(*entry));
        }
    const auto order = sorted_order(entries);
    const auto parent = parent_path(path);
    std::string tail = ",\"parent\":";
    if (parent)
        append_json_string(tail, path_text(*parent));
    else
        tail += "null";
    tail += ",\"path\":";
    append_json_string(tail, path);
    tail += '}';
    return JsonText{entries_text(
        "{\"entries\":", entries,
        [&](const FileEntry& entry) { return join_path(path, entry.name); }, tail, &order)};
}

} // namespace tovik::file_manager
