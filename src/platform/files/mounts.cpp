/*
 * Filters GIO's list of mounts down to sorted, distinct paths.
 */
#include "platform/files/mounts.h"

#include <algorithm>
#include <gio/gunixmounts.h>

namespace tovik::files {

std::vector<std::string> user_mount_points() {
    std::vector<std::string> points;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* item = mounts; item != nullptr; item = item->next) {
        auto* mount = static_cast<GUnixMountEntry*>(item->data);
        if (g_unix_mount_guess_should_display(mount)) {
            // Copied into a string, because the path belongs to the entry freed below.
            std::string point = g_unix_mount_get_mount_path(mount);
            if (point != "/")
                points.push_back(std::move(point));
        }
        g_unix_mount_free(mount);
    }
    g_list_free(mounts);
    std::sort(points.begin(), points.end());
    // Several mounts can share one path; unique drops only neighbouring repeats, so the sort must
    // come first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

} // namespace tovik::files
