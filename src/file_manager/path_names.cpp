/*
 * Takes paths apart and rebuilds them purely as text. Functions that look at the last component
 * first strip the end with trimmed(), so "dir//" and "dir/." act like "dir"; extension() and
 * stem() build on final_name(), and with_final_name() on parent_path() and join_path(). Returned
 * views point into the caller's bytes, which must outlive them.
 */
#include "file_manager/path_names.h"

#include "common/utf8.h"

namespace tovik::file_manager {

namespace {

// Drops separators and "." components at the end: "a/b/./" is "a/b". A root stays "".
std::string_view trimmed(std::string_view path) {
    // Removing a "." can expose another separator, so the steps repeat: "a/b/./" becomes "a/b/.",
    // then "a/b/", then "a/b". A lone "." is left as it is.
    for (;;) {
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        if (path.size() >= 2 && path.ends_with("/."))
            path.remove_suffix(1);
        else
            return path;
    }
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    // The root is a component of its own, so "data/archive" does not begin with "/data".
    if (path.starts_with('/'))
        parts.push_back("/");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const auto part = path.substr(start, end - start);
        // A leading "." is kept, as in "./a"; any later one says nothing.
        if (!part.empty() && (part != "." || (parts.empty() && start == 0)))
            parts.push_back(part);
        // After the last part this passes the path's size and ends the loop.
        start = end + 1;
    }
    return parts;
}

} // namespace

std::optional<std::string_view> final_name(std::string_view path) {
    path = trimmed(path);
    if (path.empty())
        return std::nullopt;
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return std::nullopt;
    return name;
}

std::optional<std::string_view> extension(std::string_view path) {
    const auto name = final_name(path);
    if (!name)
        return std::nullopt;
    const auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // For "notes." the start equals the name's length, which substr allows and answers with an
    // empty view.
    return name->substr(dot + 1);
}

std::optional<std::string_view> stem(std::string_view path) {
    const auto name = final_name(path);
    if (!name)
        return std::nullopt;
    const auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name;
    return name->substr(0, dot);
}

std::optional<std::string> parent_path(std::string_view path) {
    path = trimmed(path);
    if (path.empty())
        return std::nullopt;
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    auto head = path.substr(0, slash);
    // What precedes the name may end in separators or "." again: "a/./b" leaves "a/.", which
    // becomes "a".
    head = trimmed(head);
    if (head.empty())
        return std::string("/");
    return std::string(head);
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string with_final_name(std::string_view path, std::string_view name) {
    // A path with a final name is not empty after trimming, so parent_path() has a value to
    // dereference. Otherwise the name is appended: "a/.." gives "a/../x".
    if (final_name(path))
        return join_path(*parent_path(path), name);
    return join_path(path, name);
}

bool begins_with_components(std::string_view inner, std::string_view outer) {
    const auto in = components(inner);
    const auto out = components(outer);
    // This check also keeps in[i] within range below. Equal paths pass, so a path begins with
    // itself.
    if (out.size() > in.size())
        return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (in[i] != out[i])
            return false;
    return true;
}

std::string path_text(std::string_view path) {
    return decode_utf8_lossy(path);
}

} // namespace tovik::file_manager
