#include "manifest/command_acl.h"

#include "common/build_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovik::manifest {
namespace {

const std::string panel(settings::panel_host);
const std::string globe(settings::globe_host);
const std::string domain(settings::platform_domain);

const CommandAcl& embedded_acl() {
    static const CommandAcl acl = [] {
        auto built = CommandAcl::build();
        if (!built)
            ADD_FAILURE() << built.error().text();
        return built ? std::move(built).value() : CommandAcl();
    }();
    return acl;
}

// A grant as plain text, for comparing tables built in different ways.
struct GrantText {
    AclOrigin origin;
    std::string pattern;
    std::vector<std::string> window_labels;
    std::vector<std::string> webview_labels;
    bool operator==(const GrantText&) const = default;
};

std::vector<std::string> sources(const std::vector<LabelGlob>& globs) {
    std::vector<std::string> out;
    for (const LabelGlob& glob : globs)
        out.push_back(glob.source());
    return out;
}

std::map<std::string, std::vector<GrantText>> as_text(const CommandAcl::GrantMap& map) {
    std::map<std::string, std::vector<GrantText>> out;
    for (const auto& [key, grants] : map) {
        for (const AclGrant& grant : grants) {
            out[key].push_back({grant.origin,
                                grant.remote_pattern ? grant.remote_pattern->source() : "",
                                sources(grant.window_labels), sources(grant.webview_labels)});
        }
    }
    return out;
}

// A second, deliberately plain resolution of the capability, straight from the JSON files.
class ReferenceResolver {
  public:
    ReferenceResolver() {
        const std::string root = TOVIK_SOURCE_DIR "/manifest/";
        for (const auto& entry : std::filesystem::directory_iterator(root + "permissions")) {
            nlohmann::json json = read(entry.path().string());
            groups_[json["identifier"].get<std::string>()] = json;
        }
        capability_ = read(root + "capabilities/panel-access.json");
    }

    std::map<std::string, std::vector<GrantText>> resolve() {
        std::vector<GrantText> grants;
        auto windows = capability_["windows"].get<std::vector<std::string>>();
        auto webviews = capability_["webviews"].get<std::vector<std::string>>();
        if (capability_["local"].get<bool>())
            grants.push_back({AclOrigin::Local, "", windows, webviews});
        for (std::string pattern : capability_["remote"]) {
            replace(pattern, "${PANEL_HOST}", panel);
            replace(pattern, "${GLOBE_HOST}", globe);
            replace(pattern, "${PLATFORM_DOMAIN}", domain);
            grants.push_back({AclOrigin::Remote, pattern, windows, webviews});
        }
        for (std::string reference : capability_["permissions"])
            reach("", reference);
        std::map<std::string, std::vector<GrantText>> table;
        for (const std::string& key : keys_)
            table[key] = grants;
        return table;
    }

  private:
    static nlohmann::json read(const std::string& path) {
        std::ifstream in(path);
        return nlohmann::json::parse(in);
    }
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        if (auto at = text.find(from); at != std::string::npos)
            text.replace(at, from.size(), to);
    }

    void reach(const std::string& holder, const std::string& reference) {
        auto colon = reference.rfind(':');
        std::string group = colon == std::string::npos ? holder : reference.substr(0, colon);
        std::string name = colon == std::string::npos ? reference : reference.substr(colon + 1);
        const nlohmann::json& file = groups_.at(group);
        if (name == "default") {
            for (std::string member : file["default"])
                reach(group, member);
            return;
        }
        ASSERT_TRUE(name.starts_with("allow-")) << reference;
        for (std::string command : file["commands"]) {
            std::string dashed = command;
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            if ("allow-" + dashed == name) {
                keys_.insert(group == "__app-acl__"
                                 ? command
                                 : "plugin:" + group.substr(std::string("core:").size()) + "|" +
                                       command);
                return;
            }
        }
        ADD_FAILURE() << "unresolved " << reference;
    }

    std::map<std::string, nlohmann::json> groups_;
    nlohmann::json capability_;
    std::set<std::string> keys_;
};

TEST(CommandAcl, EqualsAPlainResolutionOfTheFiles) {
    ReferenceResolver resolver;
    EXPECT_EQ(as_text(embedded_acl().allowed()), resolver.resolve());
}

TEST(CommandAcl, HoldsTheExpectedKeys) {
    const CommandAcl& acl = embedded_acl();
    EXPECT_TRUE(acl.own_acl_present());
    EXPECT_TRUE(acl.denied().empty());
    ASSERT_EQ(acl.allowed().size(), 148u);

    std::map<std::string, std::size_t> per_group;
    std::set<std::string> bare_names;
    std::size_t own = 0;
    for (const auto& [key, grants] : acl.allowed()) {
        if (!key.starts_with("plugin:")) {
            ++own;
            bare_names.insert(key);
            continue;
        }
        std::size_t bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        ++per_group[key.substr(7, bar - 7)];
        bare_names.insert(key.substr(bar + 1));
    }
    EXPECT_EQ(own, 56u);
    EXPECT_EQ(bare_names.size(), 144u);
    const std::map<std::string, std::size_t> expected = {
        {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
        {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28},
    };
    EXPECT_EQ(per_group, expected);
}

TEST(CommandAcl, KeysOnlyWhatTheDefaultSetsReach) {
    const struct {
        const char* key;
        bool present;
    } rows[] = {
        {"pty_spawn", true},
        {"kivo_devtools", true},
        {"kivo_private_window", true},
        {"kivo_set_options", true},
        {"tovik_signin_forget_here", true},
        {"plugin:resources|close", true},
        {"plugin:window|close", false},
        {"plugin:tray|set_icon", true},
        {"plugin:menu|set_icon", true},
        {"plugin:window|set_icon", false},
        {"plugin:menu|set_enabled", true},
        {"plugin:window|set_enabled", false},
        {"plugin:window|is_enabled", true},
        {"plugin:window|internal_toggle_maximize", true},
        {"plugin:window|toggle_maximize", false},
        {"plugin:window|set_size", false},
        {"plugin:window|show", false},
        {"plugin:window|create", false},
        {"plugin:webview|create_webview_window", false},
        {"plugin:webview|webview_size", true},
        {"plugin:app|app_hide", false},
        {"plugin:app|set_app_theme", false},
        {"plugin:app|shell_version", true},
        {"plugin:event|listen", true},
        {"plugin:path|resolve_directory", true},
        {"plugin:core|default", false},
        {"PTY_SPAWN", false},
        {"set_size", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(embedded_acl().allowed().contains(row.key), row.present);
    }
}

TEST(CommandAcl, GivesEveryKeyTheSameFourGrants) {
    const std::vector<std::string> labels = {"main", "tovik-battle-*", "private-*"};
    const std::vector<GrantText> expected = {
        {AclOrigin::Local, "", labels, {}},
        {AclOrigin::Remote, "https://" + panel, labels, {}},
        {AclOrigin::Remote, "https://" + globe, labels, {}},
        {AclOrigin::Remote, "https://*." + domain, labels, {}},
    };
    const CommandAcl& acl = embedded_acl();
    ASSERT_FALSE(acl.allowed().empty());
    const std::vector<AclGrant>& first = acl.allowed().begin()->second;
    for (const auto& [key, text] : as_text(acl.allowed())) {
        SCOPED_TRACE(key);
        EXPECT_EQ(text, expected);
        // Each pattern text was compiled once and is shared by every key.
        const std::vector<AclGrant>& grants = acl.allowed().find(key)->second;
        for (std::size_t i = 0; i < grants.size() && i < first.size(); ++i)
            EXPECT_EQ(grants[i].remote_pattern, first[i].remote_pattern);
    }
}

url::Url parsed(const std::string& text) {
    auto url = url::parse(text);
    EXPECT_TRUE(url.ok()) << text;
    return url ? *url : url::Url{};
}

TEST(CommandAcl, MatchesCallsByCommandWindowAndOrigin) {
    if (panel == domain || globe == domain)
        GTEST_SKIP() << "the rows below take the platform's domain to be neither host";
    const bool panel_in_domain = panel.ends_with("." + domain);
    const bool globe_in_domain = globe.ends_with("." + domain);
    // Grant indices: 0 local, 1 panel host, 2 globe host, 3 any subdomain.
    const struct {
        std::string name;
        std::optional<std::string> address; // none for a local page
        std::vector<std::size_t> grants;
    } callers[] = {
        {"local", std::nullopt, {0}},
        {"panel", "https://" + panel + "/app/terminal?standalone=1",
         panel_in_domain ? std::vector<std::size_t>{1, 3} : std::vector<std::size_t>{1}},
        {"globe", "https://" + globe + "/",
         globe_in_domain ? std::vector<std::size_t>{2, 3} : std::vector<std::size_t>{2}},
        {"panel:8443", "https://" + panel + ":8443/", {}},
        {"http panel", "http://" + panel + "/", {}},
        {"sub.sub.domain", "https://a.b." + domain + "/x?y#z", {3}},
        {"bare domain", "https://" + domain + "/", {}},
        {"xdomain", "https://x" + domain + "/", {}},
        {"domain.evil.com", "https://" + domain + ".evil.com/", {}},
    };
    const struct {
        const char* label;
        bool admitted;
    } windows[] = {
        {"main", true},           {"splash", false},       {"tovik-game", false},
        {"tovik-battle-x", true}, {"tovik-battle-", true}, {"private-7", true},
        {"Main", false},          {"Private-7", false},
    };
    const struct {
        const char* command;
        bool key;
    } commands[] = {
        {"pty_spawn", true},
        {"kivo_set_options", true},
        {"plugin:window|set_size", false},
        {"plugin:event|listen", true},
        {"PTY_SPAWN", false},
    };
    const CommandAcl& acl = embedded_acl();
    for (const auto& caller : callers) {
        CallerOrigin origin =
            caller.address ? CallerOrigin::remote(parsed(*caller.address)) : CallerOrigin::local();
        for (const auto& window : windows) {
            for (const auto& command : commands) {
                SCOPED_TRACE(caller.name + " / " + window.label + " / " + command.command);
                auto found =
                    acl.grants_for_call(command.command, window.label, window.label, origin);
                std::vector<std::size_t> expected;
                if (window.admitted && command.key)
                    expected = caller.grants;
                std::vector<std::size_t> got;
                const auto& grants = acl.allowed().find(command.command);
                for (const AclGrant* grant : found)
                    got.push_back(static_cast<std::size_t>(grant - grants->second.data()));
                EXPECT_EQ(got, expected);
            }
        }
    }
}

// Hand-made tables for the parts the real table leaves empty: denials and webview labels.
constexpr std::string_view main_label[] = {"main"};
constexpr std::string_view other_label[] = {"other"};
constexpr std::string_view webview_label[] = {"wv-*"};
constexpr AclGrantRow allow_all[] = {
    {AclOrigin::Local, "", main_label, {}},
    {AclOrigin::Remote, "https://*.example.com", main_label, {}},
};
constexpr AclGrantRow deny_evil[] = {
    {AclOrigin::Remote, "https://evil.example.com", other_label, {}},
};
constexpr AclGrantRow by_webview[] = {
    {AclOrigin::Local, "", main_label, webview_label},
};
constexpr AclKeyRow allowed_rows[] = {{"cmd", allow_all}, {"view", by_webview}};
constexpr AclKeyRow denied_rows[] = {{"cmd", deny_evil}};

TEST(CommandAcl, DenialByOriginWinsInEveryWindow) {
    auto acl = CommandAcl::from_rows({true, allowed_rows, denied_rows});
    ASSERT_TRUE(acl.ok()) << acl.error().text();
    const struct {
        const char* name;
        std::optional<std::string> address;
        std::size_t grants;
    } rows[] = {
        {"local", std::nullopt, 1},
        {"good remote", "https://good.example.com/", 1},
        // The denial names the window "other" only, yet holds in "main": it looks at the origin.
        {"denied remote", "https://evil.example.com/", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CallerOrigin origin =
            row.address ? CallerOrigin::remote(parsed(*row.address)) : CallerOrigin::local();
        EXPECT_EQ(acl->grants_for_call("cmd", "main", "main", origin).size(), row.grants);
    }
}

TEST(CommandAcl, EitherLabelListAdmits) {
    auto acl = CommandAcl::from_rows({true, allowed_rows, denied_rows});
    ASSERT_TRUE(acl.ok()) << acl.error().text();
    const struct {
        const char* window;
        const char* webview;
        bool admitted;
    } rows[] = {
        {"main", "zzz", true}, {"zzz", "wv-1", true},   {"main", "wv-1", true},
        {"zzz", "zzz", false}, {"wv-1", "main", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.window) + " / " + row.webview);
        EXPECT_EQ(
            acl->grants_for_call("view", row.window, row.webview, CallerOrigin::local()).size(),
            row.admitted ? 1u : 0u);
    }
}

TEST(CommandAcl, RefusesATableWithAPatternThatDoesNotCompile) {
    constexpr std::string_view bad_label[] = {"[main"};
    const AclGrantRow bad_url[] = {{AclOrigin::Remote, "https://(a|b).x", main_label, {}}};
    const AclGrantRow bad_glob[] = {{AclOrigin::Local, "", bad_label, {}}};
    const AclKeyRow url_rows[] = {{"cmd", bad_url}};
    const AclKeyRow glob_rows[] = {{"cmd", bad_glob}};
    const AclKeyRow twice_rows[] = {{"cmd", allow_all}, {"cmd", allow_all}};
    const struct {
        const char* name;
        AclTableRows rows;
        const char* error;
    } rows[] = {
        {"url",
         {true, url_rows, {}},
         "invalid URL pattern \"https://(a|b).x\": regexp groups \"(...)\" are not supported"},
        {"label",
         {true, glob_rows, {}},
         "invalid label pattern \"[main\": \"[\" at 0 is not closed"},
        {"twice", {true, twice_rows, {}}, "access table key \"cmd\" is listed twice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto acl = CommandAcl::from_rows(row.rows);
        ASSERT_FALSE(acl.ok());
        EXPECT_EQ(acl.error().text(), row.error);
    }
}

} // namespace
} // namespace tovik::manifest
