// The bridge's message reader and admission on any message, against the compiled-in access
// table, from the windows and origins a call can come from; and the fast reader of long calls
// against the general one: whatever the fast one reads, the general one reads the same, and so
// does the fast one reading in place.
#include "manifest/command_acl.h"
#include "url/url.h"
#include "window_shell/admission.h"
#include "window_shell/fast_json.h"
#include "window_shell/page_call.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const tovik::manifest::CommandAcl& acl() {
    static const tovik::manifest::CommandAcl table = tovik::manifest::CommandAcl::build().value();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const std::array<std::string_view, 4> labels = {"main", "splash", "private-1",
                                                           "tovik-battle-2"};
    static const std::array<std::string_view, 4> callers = {
        "tovik://localhost/index.html", "https://app.tovik.io/app/terminal",
        "https://globe.tovik.io/", "https://elsewhere.example/"};
    const std::string_view label = labels[data[0] & 3];
    const auto caller = tovik::url::parse(callers[(data[0] >> 2) & 3]).value();
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto fast = tovik::shell::read_json_fast(message);
    if (fast) {
        bool too_deep = false;
        const auto general = tovik::shell::parse_within_call_depth(message, too_deep);
        if (general.is_discarded() || too_deep || general != *fast)
            __builtin_trap();
    }
    // Read in place, the same value; declined, the text left as it was for the general reader.
    std::string owned(message);
    const auto taken = tovik::shell::read_json_fast_taking(owned);
    if (taken.has_value() != fast.has_value() || (taken && *taken != *fast) ||
        (!taken && owned != message))
        __builtin_trap();
    auto parsed = tovik::shell::parse_page_call(message);
    auto* call = std::get_if<tovik::shell::PageCall>(&parsed);
    if (!call)
        return 0;
    // The key of the seeds, so that calls get past the key check to the table.
    auto admission = tovik::shell::admit_call(acl(), "k", *call, label, caller);
    if (admission.outcome == tovik::shell::AdmissionOutcome::Refused && admission.refusal.empty())
        __builtin_trap();
    return 0;
}
