#include "manifest/command_acl.h"

#include <algorithm>

namespace tovik::manifest {

bool AclGrant::admits_origin(const CallerOrigin& caller) const {
    if (origin == AclOrigin::Local)
        return caller.is_local();
    return caller.is_remote() && remote_pattern && remote_pattern->test(caller.address());
}

bool AclGrant::admits_labels(std::string_view window_label, std::string_view webview_label) const {
    auto any_matches = [](const std::vector<LabelGlob>& globs, std::string_view label) {
        return std::any_of(globs.begin(), globs.end(),
                           [label](const LabelGlob& glob) { return glob.matches(label); });
    };
    return any_matches(webview_labels, webview_label) || any_matches(window_labels, window_label);
}

namespace {

// Compiles each distinct pattern text once, however many keys name it.
class PatternCache {
  public:
    Result<std::shared_ptr<const UrlPattern>> url(std::string_view text) {
        auto found = urls_.find(text);
        if (found != urls_.end())
            return found->second;
        TRY_ASSIGN(UrlPattern pattern, UrlPattern::compile(text));
        auto shared = std::make_shared<const UrlPattern>(std::move(pattern));
        urls_.emplace(std::string(text), shared);
        return shared;
    }

    Result<std::vector<LabelGlob>> labels(std::span<const std::string_view> texts) {
        std::vector<LabelGlob> out;
        out.reserve(texts.size());
        for (std::string_view text : texts) {
            auto found = labels_.find(text);
            if (found == labels_.end()) {
                TRY_ASSIGN(LabelGlob glob, LabelGlob::compile(text));
                found = labels_.emplace(std::string(text), std::move(glob)).first;
            }
            out.push_back(found->second);
        }
        return out;
    }

  private:
    std::map<std::string, std::shared_ptr<const UrlPattern>, std::less<>> urls_;
    std::map<std::string, LabelGlob, std::less<>> labels_;
};

Result<void> fill(std::span<const AclKeyRow> rows, PatternCache& cache, CommandAcl::GrantMap& out) {
    for (const AclKeyRow& row : rows) {
        std::vector<AclGrant> grants;
        grants.reserve(row.grants.size());
        for (const AclGrantRow& grant_row : row.grants) {
            AclGrant grant;
            grant.origin = grant_row.origin;
            if (grant.origin == AclOrigin::Remote) {
                TRY_ASSIGN(grant.remote_pattern, cache.url(grant_row.remote_pattern));
            }
            TRY_ASSIGN(grant.window_labels, cache.labels(grant_row.window_labels));
            TRY_ASSIGN(grant.webview_labels, cache.labels(grant_row.webview_labels));
            grants.push_back(std::move(grant));
        }
        if (!out.emplace(std::string(row.key), std::move(grants)).second)
            return Error::message("access table key \"" + std::string(row.key) +
                                  "\" is listed twice");
    }
    return Ok{};
}

} // namespace

Result<CommandAcl> CommandAcl::from_rows(const AclTableRows& rows) {
    CommandAcl acl;
    PatternCache cache;
    TRY_VOID(fill(rows.allowed, cache, acl.allowed_));
    TRY_VOID(fill(rows.denied, cache, acl.denied_));
    acl.own_acl_present_ = rows.own_acl_present;
    return acl;
}

std::vector<const AclGrant*> CommandAcl::grants_for_call(std::string_view command,
                                                         std::string_view window_label,
                                                         std::string_view webview_label,
                                                         const CallerOrigin& caller) const {
    std::vector<const AclGrant*> matching;
    if (auto denied = denied_.find(command); denied != denied_.end()) {
        // A denial looks at the origin only: it holds in every window.
        for (const AclGrant& grant : denied->second)
            if (grant.admits_origin(caller))
                return matching;
    }
    auto allowed = allowed_.find(command);
    if (allowed == allowed_.end())
        return matching;
    for (const AclGrant& grant : allowed->second)
        if (grant.admits_origin(caller) && grant.admits_labels(window_label, webview_label))
            matching.push_back(&grant);
    return matching;
}

} // namespace tovik::manifest
