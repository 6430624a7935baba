#include "platform/files/trash.h"

#include "platform/files/file_metadata.h"

#include <gio/gio.h>

namespace tovik::files {

Result<void> move_to_trash(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        TRY_VOID(check_path(path));
        GFile* file = g_file_new_for_path(path.c_str());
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
