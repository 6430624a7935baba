/*
 * Reads the permission files of a directory and builds the model that capabilities are resolved
 * against. read_permission_files parses them in path order; build_permission_model then adds every
 * group before it follows any default set, so a set may name a group from a later file. Once the
 * build succeeds, the members of each default set exist and no set reaches itself, which the
 * recursion in Resolver relies on to end.
 */
#include "permission_files.h"

#include "json_reading.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace tovik::tools::acl {

using manifest::PermissionEntry;
using manifest::PermissionKind;
using manifest::PermissionManifest;

namespace {

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The first character must be a letter, so empty text fails. With '_' as joiner, "set_title2"
// passes while "2d", "_x" and "set-title" fail. A joiner at the end or twice in a row is accepted.
bool is_lower_name(std::string_view text, char joiner) {
    if (text.empty() || !(text[0] >= 'a' && text[0] <= 'z'))
        return false;
    return std::all_of(text.begin(), text.end(), [joiner](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == joiner;
    });
}

// Only these groups have a key form in the access table: the own group's keys are bare command
// names, a core group's keys are "plugin:NAME|command".
bool is_known_group_form(std::string_view group) {
    if (group == manifest::own_group || group == "core")
        return true;
    // substr(5) drops "core:". A lone "core:" leaves empty text and is refused, and so is
    // "core:a:b", because a colon is not allowed in the name.
    return group.starts_with("core:") && is_lower_name(group.substr(5), '-');
}

Result<PermissionFile> read_permission_file(const std::string& path) {
    TRY_ASSIGN(nlohmann::json json, read_json_file(path));
    JsonObjectReader reader(path, json);
    TRY_VOID(reader.check_fields({"identifier", "commands", "default"}));
    PermissionFile file;
    file.path = path;
    TRY_ASSIGN(file.group, reader.string_field("identifier"));
    TRY_ASSIGN(file.commands, reader.string_list("commands"));
    // Without "default" the group has no default set; with [] it has one that grants nothing, and
    // references to it still resolve.
    TRY_ASSIGN(file.default_set, reader.optional_string_list("default"));
    return file;
}

} // namespace

// Splits at the last colon, because a group name may hold one itself: "core:window:allow-close"
// gives the group "core:window" and "allow-close", and "core:default" gives "core" and "default".
PermissionReference split_reference(std::string_view reference) {
    std::size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos)
        return {false, "", std::string(reference)};
    return {true, std::string(reference.substr(0, colon)),
            std::string(reference.substr(colon + 1))};
}

Result<std::vector<PermissionFile>> read_permission_files(const std::string& directory) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() == ".json")
            paths.push_back(entry.path().string());
    }
    // A directory that cannot be opened gives an iterator already at its end, so the loop is
    // skipped and the failure shows only here. Without this check it would be reported as a
    // directory with no files.
    if (error)
        return Error::message("read " + directory + ": " + error.message());
    // Directory order is unspecified. Sorting fixes the order of the files in the result, and
    // which of two files defining the same group is reported as the second.
    std::sort(paths.begin(), paths.end());
    std::vector<PermissionFile> files;
    for (const std::string& path : paths) {
        TRY_ASSIGN(PermissionFile file, read_permission_file(path));
        files.push_back(std::move(file));
    }
    if (files.empty())
        return Error::message(directory + ": no permission files (*.json)");
    return files;
}

namespace {

// Does all its checks before it touches the model, so a refused file adds nothing.
Result<void> add_group(const PermissionFile& file, PermissionModel& model) {
    auto fail = [&](const std::string& problem) {
        return Error::message(file.path + ": " + problem);
    };
    if (!is_known_group_form(file.group))
        return fail("group identifier " + in_quotes(file.group) + " must be " +
                    in_quotes(manifest::own_group) + ", \"core\" or \"core:NAME\"");
    if (auto other = model.file_of_group.find(file.group); other != model.file_of_group.end())
        return fail("group " + in_quotes(file.group) + " is also defined in " + other->second);
    // command_key keeps a group name without a colon whole, so a command here would get the same
    // key as one of the same name in a group "core:core".
    if (file.group == "core" && !file.commands.empty())
        return fail("the \"core\" group holds no commands, only a default set");

    PermissionManifest manifest;
    std::set<std::string> commands;
    for (const std::string& command : file.commands) {
        if (!is_lower_name(command, '_'))
            return fail("command " + in_quotes(command) +
                        " must be lower-case letters, digits and \"_\", beginning with a letter");
        // The emplace below would silently keep the first of two equal entries, so a repeated
        // command has to be caught here.
        if (!commands.insert(command).second)
            return fail("command " + in_quotes(command) + " is listed twice");
    }
    // Command names hold no "-", so replacing "_" by "-" cannot make two identifiers equal.
    for (PermissionKind kind : {PermissionKind::Allow, PermissionKind::Deny}) {
        // Each command gives two entries, one that allows it and one that denies it; the other
        // list of each entry stays empty.
        for (const std::string& command : file.commands) {
            PermissionEntry entry;
            entry.identifier = manifest::permission_identifier(kind, command);
            (kind == PermissionKind::Allow ? entry.commands_allowed : entry.commands_denied)
                .push_back(command);
            manifest.permissions.emplace(entry.identifier, std::move(entry));
        }
    }
    // The members are copied unchecked, since groups they name may not have been added yet.
    // check_default_set looks at them later.
    if (file.default_set) {
        manifest::PermissionGroup set;
        set.identifier = "default";
        set.permissions = *file.default_set;
        manifest.default_set = std::move(set);
    }
    // Both maps gain the group together, so check_default_set can look it up in either with at().
    model.file_of_group.emplace(file.group, file.path);
    model.manifests.emplace(file.group, std::move(manifest));
    return Ok{};
}

// Follows every default set to the end, so that an unknown reference or a cycle fails here, with
// the file of the set that names it.
Result<void> check_default_set(const std::string& group, const PermissionModel& model,
                               std::vector<std::string>& open_sets) {
    const PermissionManifest& manifest = model.manifests.at(group);
    const std::string& path = model.file_of_group.at(group);
    // Holds the chain of sets from the starting group down to this one, not every set visited. Two
    // sets may therefore both include a third without being taken for a cycle.
    open_sets.push_back(group);
    // Belongs to this set alone, so the same reference may appear in several sets.
    std::set<std::string> seen;
    for (const std::string& member : manifest.default_set->permissions) {
        auto fail = [&](const std::string& problem) {
            return Error::message(path + ": default set member " + in_quotes(member) + ": " +
                                  problem);
        };
        if (!seen.insert(member).second)
            return fail("listed twice");
        PermissionReference reference = split_reference(member);
        if (!reference.qualified) {
            if (!manifest.permissions.contains(reference.identifier))
                return fail("group " + in_quotes(group) + " has no permission " +
                            in_quotes(reference.identifier));
            // Only bare members are held to this. A member that names its group passes if the
            // permission exists, whether it allows or denies.
            if (!reference.identifier.starts_with("allow-"))
                return fail("a member without a group must be an allow- permission of " +
                            in_quotes(group));
            continue;
        }
        auto target = model.manifests.find(reference.group);
        if (target == model.manifests.end())
            return fail("no group " + in_quotes(reference.group));
        if (reference.identifier == "default") {
            if (!target->second.default_set)
                return fail("group " + in_quotes(reference.group) + " has no default set");
            // If "core" lists "core:window:default" and that set lists "core:default", the chain
            // is "core", "core:window" when "core" comes up again, and the check fails. A set that
            // lists itself is caught too, as its group is pushed before its members are read.
            // Without this the recursion would not end.
            if (std::find(open_sets.begin(), open_sets.end(), reference.group) != open_sets.end())
                return fail("the default set of " + in_quotes(reference.group) + " reaches itself");
            // The check above has seen that the target has a default set, which the call
            // dereferences without testing.
            TRY_VOID(check_default_set(reference.group, model, open_sets));
        } else if (!target->second.permissions.contains(reference.identifier)) {
            return fail("group " + in_quotes(reference.group) + " has no permission " +
                        in_quotes(reference.identifier));
        }
    }
    // Takes this group off the chain so that a sibling set may reach it again. An error returns
    // without the pop, but it also ends the whole build.
    open_sets.pop_back();
    return Ok{};
}

} // namespace

Result<PermissionModel> build_permission_model(const std::vector<PermissionFile>& files) {
    PermissionModel model;
    for (const PermissionFile& file : files)
        TRY_VOID(add_group(file, model));
    for (const auto& [group, manifest] : model.manifests) {
        if (!manifest.default_set)
            continue;
        // Each group starts with an empty chain. A set included by others is walked again for each
        // of them, and also from its own group.
        std::vector<std::string> open_sets;
        TRY_VOID(check_default_set(group, model, open_sets));
    }
    return model;
}

} // namespace tovik::tools::acl
