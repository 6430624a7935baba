#include "platform/files/trash.h"

#include "platform/files/file_metadata.h"

#include <gio/gio.h>
#include <string_view>

namespace tovik::files {

namespace {

// GIO reads "." and ".." by their text ("x/link/.." is "x" to it), where the system goes through
// the link first. So the folder part is resolved here, and GIO gets a path with nothing left to
// reinterpret: the item itself, a link included, is still the one named.
Result<std::string> path_as_the_system_reads_it(const std::string& path) {
    std::string_view text = path;
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return resolved_path(path);
    const std::string folder = slash == std::string_view::npos ? std::string(".")
                               : slash == 0                    ? std::string("/")
                                                               : std::string(text.substr(0, slash));
    TRY_ASSIGN(const std::string resolved, resolved_path(folder));
    return (resolved == "/" ? std::string() : resolved) + "/" + std::string(name);
}

} // namespace

bool trash_takes(const std::string& path) {
    if (!check_path(path))
        return false;
    auto item = path_as_the_system_reads_it(path);
    if (!item)
        return false;
    GFile* file = g_file_new_for_path(item->c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    g_object_unref(file);
    if (info == nullptr)
        return false;
    const bool takes = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
    g_object_unref(info);
    return takes;
}

Result<void> move_to_trash(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        TRY_VOID(check_path(path));
        TRY_ASSIGN(const std::string item, path_as_the_system_reads_it(path));
        GFile* file = g_file_new_for_path(item.c_str());
        GError* error = nullptr;
        const bool moved = g_file_trash(file, nullptr, &error);
        g_object_unref(file);
        if (!moved) {
            std::string text = error != nullptr ? error->message : "cannot move to the trash";
            g_clear_error(&error);
            return Error::message(std::move(text));
        }
    }
    return Ok{};
}

} // namespace tovik::files
