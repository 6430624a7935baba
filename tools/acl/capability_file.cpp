/*
 * Turns one capability JSON file into a checked Capability. read_capability loads the object,
 * copies its fields, then puts the hosts into the remote patterns through substitute_hosts.
 * Patterns and labels are compiled only to prove that they compile: the result is dropped and the
 * text is kept. The first failed check ends the read, so a returned Capability has passed them
 * all. Whether a permission exists is not known here; resolve_capability finds that out against
 * the model.
 */
#include "capability_file.h"

#include "json_reading.h"
#include "manifest/label_glob.h"
#include "manifest/url_pattern.h"

#include <set>

namespace tovik::tools::acl {

namespace {
std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}
} // namespace

Result<std::string> substitute_hosts(const std::string& pattern, const HostSettings& hosts) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        std::size_t open = pattern.find("${", at);
        if (open == std::string::npos)
            break;
        std::size_t close = pattern.find('}', open);
        if (close == std::string::npos)
            return Error::message("placeholder at " + std::to_string(open) + " is not closed");
        // The 2 skips "${" and the length stops before "}". An empty "${}" gives an empty name,
        // which is refused as unknown.
        std::string name = pattern.substr(open + 2, close - open - 2);
        const std::string* value = name == "PANEL_HOST"        ? &hosts.panel_host
                                   : name == "GLOBE_HOST"      ? &hosts.globe_host
                                   : name == "PLATFORM_DOMAIN" ? &hosts.platform_domain
                                                               : nullptr;
        if (!value)
            return Error::message("unknown placeholder " + in_quotes("${" + name + "}") +
                                  " (known: ${PANEL_HOST}, ${GLOBE_HOST}, ${PLATFORM_DOMAIN})");
        out += pattern.substr(at, open - at);
        out += *value;
        at = close + 1;
    }
    out += pattern.substr(at);
    return out;
}

Result<Capability> read_capability(const std::string& path, const HostSettings& hosts) {
    TRY_ASSIGN(nlohmann::json json, read_json_file(path));
    JsonObjectReader reader(path, json);
    // Runs before any field is read, so a misspelt name is reported as unknown and not as a
    // missing field.
    TRY_VOID(reader.check_fields(
        {"identifier", "description", "local", "remote", "windows", "webviews", "permissions"}));
    Capability capability;
    capability.path = path;
    TRY_ASSIGN(capability.identifier, reader.string_field("identifier"));
    if (capability.identifier.empty())
        return reader.error("field \"identifier\" is empty");
    TRY_ASSIGN(capability.local, reader.bool_field("local"));
    // Kept apart from capability.remote, which takes a pattern only after it is substituted and
    // compiled.
    TRY_ASSIGN(std::vector<std::string> remote, reader.string_list("remote"));
    TRY_ASSIGN(capability.windows, reader.string_list("windows"));
    TRY_ASSIGN(capability.webviews, reader.string_list("webviews"));
    TRY_ASSIGN(capability.permissions, reader.string_list("permissions"));
    // The description is optional and is not stored; only its type is checked.
    if (json.contains("description") && !json["description"].is_string())
        return reader.error("field \"description\" must be a string");

    for (const std::string& written : remote) {
        auto pattern = substitute_hosts(written, hosts);
        if (!pattern)
            return reader.error("remote pattern " + in_quotes(written) + ": " +
                                pattern.error().text());
        // Compiles the substituted text, while the error quotes the pattern as written, so that it
        // can be found in the file.
        auto compiled = manifest::UrlPattern::compile(*pattern);
        if (!compiled)
            return reader.error("remote pattern " + in_quotes(written) + ": " +
                                compiled.error().text());
        capability.remote.push_back(std::move(*pattern));
    }
    for (const char* field : {"windows", "webviews"}) {
        const auto& labels =
            std::string_view(field) == "windows" ? capability.windows : capability.webviews;
        for (const std::string& label : labels) {
            auto compiled = manifest::LabelGlob::compile(label);
            if (!compiled)
                return reader.error(std::string(field) + " label " + in_quotes(label) + ": " +
                                    compiled.error().text());
        }
    }
    if (!capability.local && capability.remote.empty())
        return reader.error("grants to no origin: \"local\" is false and \"remote\" is empty");
    if (capability.windows.empty() && capability.webviews.empty())
        return reader.error("grants to no window: \"windows\" and \"webviews\" are empty");

    std::set<std::string> seen;
    for (const std::string& reference : capability.permissions) {
        if (!seen.insert(reference).second)
            return reader.error("permission " + in_quotes(reference) + ": listed twice");
        // Only the presence of a colon is checked. A bare name is allowed inside a group's default
        // set, but a capability has no group to resolve it in.
        if (reference.find(':') == std::string::npos)
            return reader.error("permission " + in_quotes(reference) +
                                ": must name its group, as in \"core:default\"");
    }
    return capability;
}

} // namespace tovik::tools::acl
