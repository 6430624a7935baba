#include "url/domain_to_ascii.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tovik::url {
namespace {

// The URL standard's domain to ASCII: UTS 46 with CheckBidi and CheckJoiners, nontransitional
// (a joiner or ß stays what it is, so a name spelled with one is not taken for another), without
// the STD3 rules. Its CheckHyphens and VerifyDnsLength are off: URLs allow hyphens anywhere and
// labels of any length, so those errors do not count.
constexpr uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* uts46() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

struct Converted {
    std::string ascii;
    uint32_t errors = 0; // those that count
};

// `label_only`: `text` is one label, and its Bidi rule is checked on its own.
std::optional<Converted> to_ascii(const UIDNA& idna, std::string_view text, bool label_only) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4))
        return std::nullopt;
    auto convert = label_only ? uidna_labelToASCII_UTF8 : uidna_nameToASCII_UTF8;
    std::string out(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            convert(&idna, text.data(), static_cast<int32_t>(text.size()), out.data(),
                    static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || length < 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return Converted{std::move(out), info.errors & ~ignored_errors};
    }
    return std::nullopt;
}

// ICU applies the Bidi rule to every label of a name that has a right-to-left label anywhere,
// which refuses "1.\u064A"; the standard checks each label on its own.
bool every_label_passes_bidi_alone(const UIDNA& idna, std::string_view ascii) {
    std::size_t start = 0;
    while (start <= ascii.size()) {
        const std::size_t dot = std::min(ascii.find('.', start), ascii.size());
        const std::string_view label = ascii.substr(start, dot - start);
        if (!label.empty()) {
            auto checked = to_ascii(idna, label, true);
            if (!checked || checked->errors != 0)
                return false;
        }
        start = dot + 1;
    }
    return true;
}

} // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna)
        return std::nullopt;
    std::optional<Converted> converted = to_ascii(*idna, domain, false);
    if (!converted || converted->ascii.empty())
        return std::nullopt;
    if (converted->errors == UIDNA_ERROR_BIDI &&
        every_label_passes_bidi_alone(*idna, converted->ascii))
        converted->errors = 0;
    if (converted->errors != 0)
        return std::nullopt;
    return std::move(converted->ascii);
}

} // namespace tovik::url
