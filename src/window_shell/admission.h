// Admission of one page call: the invoke key first, then the access table, then routing. Nothing
// of the application runs for a call that admission turns away.
#pragma once

#include "manifest/command_acl.h"
#include "url/url.h"
#include "window_shell/page_call.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::shell {

manifest::CallerOrigin classify_caller(const url::Url& address);

enum class AdmissionOutcome {
    Dropped, // wrong key: no answer at all
    Refused, // answered with `refusal`
    ToGroup, // a shell group command: `group` and `bare_command`
    ToHandler,
};

struct Admission {
    AdmissionOutcome outcome = AdmissionOutcome::Dropped;
    std::string refusal;
    std::string group;
    std::string bare_command;
    std::vector<const manifest::AclGrant*> grants;
};

Admission admit_call(const manifest::CommandAcl& acl, std::string_view invoke_key,
                     const PageCall& call, std::string_view window_label,
                     const url::Url& caller_address);

} // namespace tovik::shell
