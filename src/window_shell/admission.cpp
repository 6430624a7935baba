#include "window_shell/admission.h"

#include "window_shell/invoke_key.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell_group.h"

namespace tovik::shell {

manifest::CallerOrigin classify_caller(const url::Url& address) {
    if (is_local_page(address))
        return manifest::CallerOrigin::local();
    return manifest::CallerOrigin::remote(address);
}

Admission admit_call(const manifest::CommandAcl& acl, std::string_view invoke_key,
                     const PageCall& call, std::string_view window_label,
                     const url::Url& caller_address) {
    Admission admission;
    manifest::CallerOrigin origin = classify_caller(caller_address);
    if (!keys_equal(invoke_key, call.key))
        return admission;

    // Every webview of ours is its window's only one, so both labels are the window's.
    admission.grants = acl.grants_for_call(call.command, window_label, window_label, origin);

    std::string_view name = call.command;
    bool group_form = name.size() > group_marker.size() - 1 && name.starts_with(group_marker);
    if (group_form) {
        std::string_view rest = name.substr(group_marker.size());
        std::size_t bar = rest.find('|');
        admission.group = std::string(rest.substr(0, bar));
        if (bar != std::string_view::npos) {
            std::string_view bare = rest.substr(bar + 1);
            admission.bare_command = std::string(bare.substr(0, bare.find('|')));
        }
    }

    bool table_applies = acl.own_acl_present() || group_form || origin.is_remote();
    if (table_applies && admission.grants.empty()) {
        admission.outcome = AdmissionOutcome::Refused;
        admission.refusal = "Command " + call.command + " not allowed by ACL";
        return admission;
    }
    admission.outcome = group_form ? AdmissionOutcome::ToGroup : AdmissionOutcome::ToHandler;
    return admission;
}

} // namespace tovik::shell
