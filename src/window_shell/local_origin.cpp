/*
 * Builds addresses on the application's own origin and recognises pages that belong to it.
 */
#include "window_shell/local_origin.h"

namespace tovik::shell {

std::string local_url(std::string_view asset_path) {
    while (asset_path.starts_with('/'))
        asset_path.remove_prefix(1);
    std::string out(local_scheme);
    out += "://";
    out += local_host;
    out += '/';
    out += asset_path;
    return out;
}

bool is_local_page(const url::Url& address) {
    // The host is optional, so its presence is tested before it is read.
    return address.scheme == local_scheme && address.host && *address.host == local_host;
}

} // namespace tovik::shell
