// The description of one file or folder that every file-manager command returns, and the order
// in which listings show them.
#pragma once

#include "common/quoted_text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::file_manager {

// One file or folder as the commands describe it. Listings keep these rather than JSON objects:
// a folder of 100,000 items costs a fraction of the memory, and the answer is written straight
// to text from them. The extension is not kept: it follows from the name.
struct FileEntry {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::uint64_t created = 0;
    bool dir = false;
    bool hidden = false;
    bool link = false;
    bool readonly = false;
};

// Many entries, in blocks: a vector growing to 100,000 would hold its old and its new array at
// once, and on average a third of what it holds unused.
using FileEntries = std::deque<FileEntry>;

// The description of `path`; a link is described by what it leads to where that can be read.
// Nothing when the path's own metadata cannot be read.
std::optional<FileEntry> read_entry(const std::string& path);

// The extension of the entry's name, lower-cased; empty when it has none.
std::string entry_extension(const FileEntry& entry);

// {created, dir, ext, hidden, link, modified, name, path, readonly, size}, the keys in ascending
// byte order as every answer writes them.
nlohmann::json to_json(const FileEntry& entry);
// The same as JSON text, with `path` as the entry's path, and the exact length of that text.
void append_entry_text(std::string& out, const FileEntry& entry, std::string_view path);
std::size_t entry_text_length(const FileEntry& entry, std::string_view path);

// `[entry,entry,...]`, in `order` (indices into `entries`) where one is given, each with the
// path `path_of(entry)` gives, written into a text reserved at its exact length: an answer grown
// by doubling would leave up to its own size unused. `head` and `tail` go around it.
template <class PathOf>
std::string entries_text(std::string_view head, const FileEntries& entries, PathOf path_of,
                         std::string_view tail, const std::vector<std::size_t>* order = nullptr) {
    const std::size_t count = order ? order->size() : entries.size();
    auto at = [&](std::size_t i) -> const FileEntry& { return entries[order ? (*order)[i] : i]; };
    std::size_t length = head.size() + 2 + tail.size() + (count == 0 ? 0 : count - 1);
    for (std::size_t i = 0; i < count; ++i)
        length += entry_text_length(at(i), path_of(at(i)));
    std::string out;
    out.reserve(length);
    out += head;
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        append_entry_text(out, at(i), path_of(at(i)));
    }
    out += ']';
    out += tail;
    return out;
}

// read_entry as JSON.
std::optional<nlohmann::json> entry_json(const std::string& path);

// Whole seconds since 1970 from a file time; 0 when there is none or it lies before 1970.
std::uint64_t unix_seconds(std::optional<std::int64_t> seconds);

// Folders first, then by the lower-cased name compared byte by byte.
bool entry_order(const FileEntry& a, const FileEntry& b);

// The indices of `entries` in entry_order, keeping the order of entries that compare equal.
std::vector<std::size_t> sorted_order(const FileEntries& entries);

} // namespace tovik::file_manager
