// The command access table: which windows and which page origins may call which commands. It is
// resolved from the permission manifests when the program is built; at run time every pattern is
// compiled once, and a call costs one map lookup and a test of the key's few grants.
#pragma once

#include "common/result.h"
#include "manifest/label_glob.h"
#include "manifest/url_pattern.h"
#include "url/url.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::manifest {

// Keys of the shell's command groups begin with this: "plugin:window|inner_size".
inline constexpr std::string_view acl_group_marker = "plugin:";

enum class AclOrigin { Local, Remote };

// Who makes a call: a page served from the application-local origin, or any other page.
class CallerOrigin {
  public:
    static CallerOrigin local() { return CallerOrigin(std::nullopt); }
    static CallerOrigin remote(url::Url address) { return CallerOrigin(std::move(address)); }

    bool is_local() const { return !address_; }
    bool is_remote() const { return address_.has_value(); }
    // Remote callers only.
    const url::Url& address() const { return *address_; }

  private:
    explicit CallerOrigin(std::optional<url::Url> address) : address_(std::move(address)) {}
    std::optional<url::Url> address_;
};

struct AclGrant {
    AclOrigin origin = AclOrigin::Local;
    // Set exactly for Remote grants; one compiled pattern serves every key that names its text.
    std::shared_ptr<const UrlPattern> remote_pattern;
    std::vector<LabelGlob> window_labels;
    std::vector<LabelGlob> webview_labels;

    bool admits_origin(const CallerOrigin& caller) const;
    // The webview patterns first, then the window patterns; one match in either list is enough.
    bool admits_labels(std::string_view window_label, std::string_view webview_label) const;
};

// The shape of the generated data (written by tools/acl).
struct AclGrantRow {
    AclOrigin origin = AclOrigin::Local;
    std::string_view remote_pattern; // empty for Local
    std::span<const std::string_view> window_labels;
    std::span<const std::string_view> webview_labels;
};

struct AclKeyRow {
    std::string_view key;
    std::span<const AclGrantRow> grants;
};

struct AclTableRows {
    bool own_acl_present = false;
    std::span<const AclKeyRow> allowed; // ascending byte order of key
    std::span<const AclKeyRow> denied;
};

class CommandAcl {
  public:
    using GrantMap = std::map<std::string, std::vector<AclGrant>, std::less<>>;

    // The table compiled into the program. Defined in the generated data (tovik_acl_data).
    static Result<CommandAcl> build();
    // Fails with the compile error of the first pattern that does not compile, or on a key that
    // is listed twice.
    static Result<CommandAcl> from_rows(const AclTableRows& rows);

    // Whether the application's own commands are checked against the table like group commands.
    bool own_acl_present() const { return own_acl_present_; }
    const GrantMap& allowed() const { return allowed_; }
    const GrantMap& denied() const { return denied_; }

    // The grants of `command` that match the call, in table order; empty when nothing grants it.
    // A denied entry whose origin matches the caller wins over everything allowed.
    std::vector<const AclGrant*> grants_for_call(std::string_view command,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const CallerOrigin& caller) const;

  private:
    bool own_acl_present_ = false;
    GrantMap allowed_;
    GrantMap denied_;
};

} // namespace tovik::manifest
