/*
 * Expands a capability's permission references into the keys of allowed and denied commands.
 * resolve_capability passes each reference to one Resolver, which follows default sets recursively
 * and gathers keys through command_key. The two sets stay separate: a denied key does not remove
 * an allowed one here. The model must come from build_permission_model, because the recursion has
 * no cycle check of its own.
 */
#include "capability_resolver.h"

#include "manifest/command_acl.h"

namespace tovik::tools::acl {

namespace {

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

class Resolver {
  public:
    explicit Resolver(const PermissionModel& model) : model_(model) {}

    // `holder` is the group whose default set names the reference; bare references resolve there.
    // The default sets were checked when the model was built, so only the capability's own
    // references can fail.
    Result<void> resolve(std::string_view holder, std::string_view reference) {
        PermissionReference split = split_reference(reference);
        std::string group = split.qualified ? split.group : std::string(holder);
        auto manifest = model_.manifests.find(group);
        if (manifest == model_.manifests.end())
            return Error::message("no group " + in_quotes(group));
        // Members are resolved with this group as holder, so a bare member means a permission of
        // the group whose set lists it, not of the set that led here.
        if (split.identifier == "default") {
            if (!manifest->second.default_set)
                return Error::message("group " + in_quotes(group) + " has no default set");
            for (const std::string& member : manifest->second.default_set->permissions)
                TRY_VOID(resolve(group, member));
            return Ok{};
        }
        auto entry = manifest->second.permissions.find(split.identifier);
        if (entry == manifest->second.permissions.end())
            return Error::message("group " + in_quotes(group) + " has no permission " +
                                  in_quotes(split.identifier));
        // An entry made by add_group has its command in one of the two lists, so one of these
        // loops does nothing.
        for (const std::string& command : entry->second.commands_allowed)
            access_.allowed.insert(command_key(group, command));
        for (const std::string& command : entry->second.commands_denied)
            access_.denied.insert(command_key(group, command));
        return Ok{};
    }

    // Moves the sets out, so call it once, after the last resolve.
    ResolvedAccess take() { return std::move(access_); }

  private:
    const PermissionModel& model_;
    ResolvedAccess access_;
};

} // namespace

std::string command_key(std::string_view group, std::string_view command) {
    if (group == manifest::own_group)
        return std::string(command);
    std::string key(manifest::acl_group_marker);
    // For "core:window" the colon is at 4, so "window" is kept. Without a colon, npos + 1 wraps to
    // 0 and the whole name is kept.
    key += group.substr(group.find(':') + 1);
    key += '|';
    key += command;
    return key;
}

Result<ResolvedAccess> resolve_capability(const Capability& capability,
                                          const PermissionModel& model) {
    Resolver resolver(model);
    for (const std::string& reference : capability.permissions) {
        // The holder is empty because read_capability lets through only references with a colon,
        // which name their own group.
        auto resolved = resolver.resolve("", reference);
        if (!resolved)
            return Error::message(capability.path + ": permission " + in_quotes(reference) + ": " +
                                  resolved.error().text());
    }
    return resolver.take();
}

} // namespace tovik::tools::acl
