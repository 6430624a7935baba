/*
 * Classifies single path segments by their text and removes the last segment of a path. The dot
 * tests accept the percent-encoded spellings directly, so segments need no decoding beforehand.
 */
#include "url/path_segments.h"

#include "url/ascii.h"

namespace tovik::url {
namespace {

// Only `text` is folded, so `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i])
            return false;
    }
    return true;
}

} // namespace

bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
           equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    if (text.size() == 2)
        return true;
    // Anything else after the two characters makes it an ordinary segment: "C:/x" qualifies, "C:x"
    // does not.
    char next = text[2];
    return next == '/' || next == '\\' || next == '?' || next == '#';
}

void shorten_path(std::vector<std::string>& path, PathScheme scheme) {
    // For a file URL {"C:"} stays as it is, while {"C:", "a"} becomes {"C:"}. A "C|" segment is
    // not protected, and an empty path is left alone.
    if (scheme == PathScheme::File && path.size() == 1 &&
        is_normalized_windows_drive_letter(path[0]))
        return;
    if (!path.empty())
        path.pop_back();
}

} // namespace tovik::url
