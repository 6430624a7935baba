#include "file_manager/file_entry.h"

#include "file_manager/path_names.h"
#include "platform/files/file_metadata.h"
#include "platform/text/unicode_lower.h"

#include <algorithm>

namespace tovik::file_manager {

namespace {

int dir_rank(const nlohmann::json& entry) {
    const auto it = entry.find("dir");
    if (it == entry.end() || !it->is_boolean())
        return 2;
    return it->get<bool>() ? 0 : 1;
}

std::string lowered_name(const nlohmann::json& entry) {
    const auto it = entry.find("name");
    if (it == entry.end() || !it->is_string())
        return {};
    return text::lower_case(it->get_ref<const std::string&>());
}

} // namespace

std::uint64_t unix_seconds(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0)
        return 0;
    return static_cast<std::uint64_t>(*seconds);
}

std::optional<nlohmann::json> entry_json(const std::string& path) {
    auto own = files::own_metadata(path);
    if (!own)
        return std::nullopt;
    const bool link = own->is_link();
    files::FileMetadata described = *own;
    if (link)
        if (auto followed = files::followed_metadata(path))
            described = *followed;
    const auto name = final_name(path);
    const auto ext = extension(path);
    const bool dir = described.is_directory();
    return nlohmann::json{
        {"name", path_text(name ? *name : std::string_view(path))},
        {"path", path_text(path)},
        {"dir", dir},
        {"size", dir ? 0 : described.size},
        {"modified", unix_seconds(described.modified_seconds)},
        {"created", unix_seconds(described.created_seconds)},
        {"hidden", name && name->starts_with('.')},
        {"link", link},
        {"readonly", described.read_only},
        {"ext", ext ? text::lower_case(path_text(*ext)) : std::string()},
    };
}

bool entry_order(const nlohmann::json& a, const nlohmann::json& b) {
    const int rank_a = dir_rank(a);
    const int rank_b = dir_rank(b);
    if (rank_a != rank_b)
        return rank_a < rank_b;
    // std::string compares as unsigned bytes, the shorter first when one is a prefix.
    return lowered_name(a) < lowered_name(b);
}

void sort_entries(std::vector<nlohmann::json>& entries) {
    // Lower-case each name once rather than at every comparison.
    struct Keyed {
        int rank;
        std::string name;
        nlohmann::json entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries)
        keyed.push_back({dir_rank(entry), lowered_name(entry), std::move(entry)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.name < b.name;
    });
    entries.clear();
    for (auto& item : keyed)
        entries.push_back(std::move(item.entry));
}

} // namespace tovik::file_manager
