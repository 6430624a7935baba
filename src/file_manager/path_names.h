// The pieces of a path that the file manager names: final name, extension, stem, parent. Paths
// are byte strings with "/" between components; nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::file_manager {

// The last component, separators and "." at the end ignored; none for a root, for "." or "..".
std::optional<std::string_view> final_name(std::string_view path);

// After the last dot of the final name; none without a dot, for a name whose only dot is its
// first character (.gitignore) and for "..". "notes." has the empty extension.
std::optional<std::string_view> extension(std::string_view path);

// The final name without its extension and that dot.
std::optional<std::string_view> stem(std::string_view path);

// The path without its final component: none for a root or the empty path, the empty string
// for a single relative name.
std::optional<std::string> parent_path(std::string_view path);

// `folder` and `name` with one "/" between them; `name` alone when `folder` is empty.
std::string join_path(std::string_view folder, std::string_view name);

// The same folder with `name` as the final name.
std::string with_final_name(std::string_view path, std::string_view name);

// Whether the components of `inner` begin with all of those of `outer`, compared exactly as
// written ("a//b/./c" has the components a, b, c; "/" counts as one).
bool begins_with_components(std::string_view inner, std::string_view outer);

// The UTF-8 text of a path's bytes, each ill-formed sequence replaced by U+FFFD.
std::string path_text(std::string_view path);

} // namespace tovik::file_manager
