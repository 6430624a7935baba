/*
 * Lower-cases UTF-8 through ICU with one case map kept per thread, writing to a guessed buffer
 * first and to an exact one if that was too small. When the map is missing, the text too long or
 * ICU reports a failure, the input comes back as a copy.
 */
#include "platform/text/unicode_lower.h"

#include <climits>
#include <memory>
#include <unicode/ucasemap.h>

namespace tovik::text {

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Opening a case map reads locale data; walks over many names reuse one per thread.
UCaseMap* root_case_map() {
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open("", 0, &status));
        // The null then stays for this thread, so opening is not tried again.
        if (U_FAILURE(status))
            opened.reset();
        return opened;
    }();
    return map.get();
}

} // namespace

std::string lower_case(std::string_view utf8) {
    UCaseMap* map = root_case_map();
    if (map == nullptr || utf8.size() > INT_MAX / 4)
        return std::string(utf8);
    const auto length = static_cast<int32_t>(utf8.size());
    std::string lowered(utf8.size() + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = ucasemap_utf8ToLower(map, lowered.data(), static_cast<int32_t>(lowered.size()),
                                          utf8.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Twenty "İ" are 40 bytes and need 60, more than the 56 offered; ICU still reports the
        // full length.
        lowered.assign(static_cast<std::size_t>(needed), '\0');
        status = U_ZERO_ERROR;
        needed = ucasemap_utf8ToLower(map, lowered.data(), needed, utf8.data(), length, &status);
    }
    if (U_FAILURE(status))
        return std::string(utf8);
    lowered.resize(static_cast<std::size_t>(needed));
    return lowered;
}

} // namespace tovik::text
