/*
 * Reads one path's metadata into a FileEntry, writes entries as JSON and puts lists of them in
 * display order. JSON comes in two ways that must agree: to_json builds a value, while
 * append_entry_text writes the text straight into a string and entry_text_length tells its length
 * beforehand. A field added to one has to be added to the other two. The order, too, has two users
 * of one rule, entry_order for a single pair and sorted_order for a whole list.
 */
#include "file_manager/file_entry.h"

#include "file_manager/path_names.h"
#include "platform/files/file_metadata.h"
#include "platform/text/unicode_lower.h"

#include <algorithm>

namespace tovik::file_manager {

namespace {

// The key comes with its comma or brace, quotes and colon already in it, so the callers decide the
// punctuation; append_number works the same way.
void append_flag(std::string& out, const char* key, bool value) {
    out += key;
    out += value ? "true" : "false";
}

void append_number(std::string& out, const char* key, std::uint64_t value) {
    out += key;
    out += std::to_string(value);
}

// Folders first, then by the lower-cased names; std::string_view compares as unsigned bytes,
// the shorter first when one is a prefix.
bool comes_first(bool dir_a, std::string_view lowered_a, bool dir_b, std::string_view lowered_b) {
    if (dir_a != dir_b)
        return dir_a;
    return lowered_a < lowered_b;
}

} // namespace

// An unknown time and one before 1970 both become 0; without the check, -1 would turn into
// 18446744073709551615.
std::uint64_t unix_seconds(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0)
        return 0;
    return static_cast<std::uint64_t>(*seconds);
}

// Gives nothing when the path's own metadata cannot be read. A link is described by its target, so
// a link to a folder has both dir and link set; a link that leads nowhere keeps its own metadata
// and is still listed.
std::optional<FileEntry> read_entry(const std::string& path) {
    auto own = files::own_metadata(path);
    if (!own)
        return std::nullopt;
    const bool link = own->is_link();
    files::FileMetadata described = *own;
    if (link)
        if (auto followed = files::followed_metadata(path))
            described = *followed;
    const auto name = final_name(path);
    FileEntry entry;
    entry.name = path_text(name ? *name : std::string_view(path));
    entry.path = path_text(path);
    entry.dir = described.is_directory();
    entry.size = entry.dir ? 0 : described.size;
    entry.modified = unix_seconds(described.modified_seconds);
    entry.created = unix_seconds(described.created_seconds);
    // A path without a final name shows the whole path as its name and never counts as hidden.
    entry.hidden = name && name->starts_with('.');
    entry.link = link;
    entry.readonly = described.read_only;
    return entry;
}

std::string entry_extension(const FileEntry& entry) {
    // The name is the path's final name, or the whole path where it has none, and the
    // extension of either is the path's.
    const auto ext = extension(entry.name);
    return ext ? text::lower_case(*ext) : std::string();
}

nlohmann::json to_json(const FileEntry& entry) {
    return nlohmann::json{
        {"name", entry.name},         {"path", entry.path},
        {"dir", entry.dir},           {"size", entry.size},
        {"modified", entry.modified}, {"created", entry.created},
        {"hidden", entry.hidden},     {"link", entry.link},
        {"readonly", entry.readonly}, {"ext", entry_extension(entry)},
    };
}

// Writes the keys in alphabetical order, the order in which nlohmann::json dumps the value from
// to_json. The path is the caller's argument and entry.path is not used, so entry_text_length must
// be given the same path.
void append_entry_text(std::string& out, const FileEntry& entry, std::string_view path) {
    append_number(out, "{\"created\":", entry.created);
    append_flag(out, ",\"dir\":", entry.dir);
    out += ",\"ext\":";
    append_json_string(out, entry_extension(entry));
    append_flag(out, ",\"hidden\":", entry.hidden);
    append_flag(out, ",\"link\":", entry.link);
    append_number(out, ",\"modified\":", entry.modified);
    out += ",\"name\":";
    append_json_string(out, entry.name);
    out += ",\"path\":";
    append_json_string(out, path);
    append_flag(out, ",\"readonly\":", entry.readonly);
    append_number(out, ",\"size\":", entry.size);
    out += '}';
}

std::size_t entry_text_length(const FileEntry& entry, std::string_view path) {
    // The keys with their quotes, colons, commas and braces.
    constexpr std::size_t punctuation = 92;
    // Counts decimal digits by dividing by ten: 0 gives 1 and 1234 gives 4.
    auto digits = [](std::uint64_t value) {
        std::size_t count = 1;
        for (; value >= 10; value /= 10)
            ++count;
        return count;
    };
    auto flag = [](bool value) -> std::size_t { return value ? 4 : 5; };
    return punctuation + digits(entry.created) + digits(entry.modified) + digits(entry.size) +
           flag(entry.dir) + flag(entry.hidden) + flag(entry.link) + flag(entry.readonly) +
           json_string_length(entry_extension(entry)) + json_string_length(entry.name) +
           json_string_length(path);
}

std::optional<nlohmann::json> entry_json(const std::string& path) {
    auto entry = read_entry(path);
    if (!entry)
        return std::nullopt;
    return to_json(*entry);
}

// Lower-cases both names at every call, which suits a single comparison; sorted_order avoids that
// for whole lists.
bool entry_order(const FileEntry& a, const FileEntry& b) {
    return comes_first(a.dir, text::lower_case(a.name), b.dir, text::lower_case(b.name));
}

// Gives positions in entries, which itself stays unmoved: the first number is the index of the
// entry to show first.
std::vector<std::size_t> sorted_order(const FileEntries& entries) {
    // Each name lower-cased once rather than at every comparison. Most names are their own
    // lower case; the others' lower cases go one after another into one text, so that a key
    // costs a few numbers and no allocation of its own.
    struct Key {
        // Index, offset and length are 32 bits wide, so the number of entries and the joined
        // lower-cased text must each stay below 2^32.
        std::uint32_t index;
        std::uint32_t offset;
        std::uint32_t length;
        bool dir;
        bool lowered;
    };
    std::string lowered_names;
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        std::string lowered = text::lower_case(name);
        Key key{static_cast<std::uint32_t>(i), 0, static_cast<std::uint32_t>(name.size()),
                entries[i].dir, lowered != name};
        if (key.lowered) {
            // The offset is taken before the name is appended. It is kept as a number because
            // lowered_names may move in memory as it grows; name_of makes its views only once the
            // text is complete.
            key.offset = static_cast<std::uint32_t>(lowered_names.size());
            key.length = static_cast<std::uint32_t>(lowered.size());
            lowered_names += lowered;
        }
        keys.push_back(key);
    }
    auto name_of = [&](const Key& key) -> std::string_view {
        if (key.lowered)
            return std::string_view(lowered_names).substr(key.offset, key.length);
        return entries[key.index].name;
    };
    // Being stable, the sort leaves entries whose names differ only in case, such as "A" and "a",
    // in the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        return comes_first(a.dir, name_of(a), b.dir, name_of(b));
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.index);
    return order;
}

} // namespace tovik::file_manager
