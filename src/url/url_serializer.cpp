// The serialization and the component getters of Url.
#include "url/special_scheme.h"
#include "url/url.h"

namespace tovik::url {

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::string Url::pathname() const {
    if (opaque_path)
        return *opaque_path;
    std::string out;
    for (const std::string& segment : path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    return query && !query->empty() ? "?" + *query : "";
}

std::string Url::hash() const {
    return fragment && !fragment->empty() ? "#" + *fragment : "";
}

std::string Url::hostname() const {
    return host.value_or("");
}

std::string Url::port_text() const {
    return port ? std::to_string(*port) : "";
}

std::string Url::host_with_port() const {
    if (!host)
        return "";
    return port ? *host + ":" + std::to_string(*port) : *host;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out.push_back('@');
        }
        out += host_with_port();
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without it "web+demo:/.//p" would come back as a URL whose host is "p".
        out += "/.";
    }
    out += pathname();
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        // A blob URL carries the origin of the page that made it, when that is a web page.
        Result<Url> inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https"))
            return inner->origin();
        return "null";
    }
    bool tuple_origin = scheme == "http" || scheme == "https" || scheme == "ws" ||
                        scheme == "wss" || scheme == "ftp";
    if (!tuple_origin)
        return "null";
    return scheme + "://" + host_with_port();
}

} // namespace tovik::url
