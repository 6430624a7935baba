#include "url/domain_to_ascii.h"

#include "url/ascii.h"
#include "url/punycode.h"

#include <array>
#include <idn2.h>
#include <memory>
#include <vector>

namespace tovik::url {
namespace {

// U+3002, U+FF0E and U+FF61 map to "." before labels are split.
constexpr std::array<std::string_view, 3> wide_full_stops = {"\xE3\x80\x82", "\xEF\xBC\x8E",
                                                             "\xEF\xBD\xA1"};
// ß, ς, ZWNJ and ZWJ: the code points where transitional and nontransitional processing differ.
constexpr std::array<std::string_view, 4> deviation_characters = {"\xC3\x9F", "\xCF\x82",
                                                                  "\xE2\x80\x8C", "\xE2\x80\x8D"};

// Whether a label that libidn2 refuses for its hyphens is encoded part by part.
enum class HyphenFallback { Allowed, No };

struct IdnFree {
    void operator()(char* text) const { idn2_free(text); }
};
using IdnString = std::unique_ptr<char, IdnFree>;

std::vector<std::string> split_labels(std::string_view domain) {
    std::vector<std::string> labels(1);
    std::size_t at = 0;
    while (at < domain.size()) {
        if (domain[at] == '.') {
            labels.emplace_back();
            ++at;
            continue;
        }
        bool wide_stop = false;
        for (std::string_view stop : wide_full_stops) {
            if (domain.substr(at, stop.size()) == stop) {
                labels.emplace_back();
                at += stop.size();
                wide_stop = true;
                break;
            }
        }
        if (!wide_stop)
            labels.back().push_back(domain[at++]);
    }
    return labels;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

bool has_deviation_character(std::string_view text) {
    for (std::string_view deviation : deviation_characters) {
        if (text.find(deviation) != std::string_view::npos)
            return true;
    }
    return false;
}

std::optional<std::string> idn_to_ascii(const std::string& label, int flags, int* rc_out) {
    char* output = nullptr;
    int rc = idn2_to_ascii_8z(label.c_str(), &output, flags);
    IdnString owner(output);
    if (rc_out)
        *rc_out = rc;
    if (rc != IDN2_OK || !owner)
        return std::nullopt;
    return std::string(owner.get());
}

std::optional<std::string> ace_to_unicode(const std::string& label) {
    char* output = nullptr;
    int rc = idn2_to_unicode_8z8z(label.c_str(), &output, 0);
    IdnString owner(output);
    if (rc != IDN2_OK || !owner)
        return std::nullopt;
    return std::string(owner.get());
}

std::string lower_ascii(std::string_view text) {
    std::string out;
    for (char c : text)
        out.push_back(ascii_lower(c));
    return out;
}

std::optional<std::string> hyphenated_label_to_ascii(const std::string& label);

std::optional<std::string> label_to_ascii(const std::string& label, HyphenFallback fallback) {
    int rc = IDN2_OK;
    std::optional<std::string> ascii =
        idn_to_ascii(label, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT, &rc);
    if (ascii)
        return ascii;
    if (rc == IDN2_HYPHEN_STARTEND || rc == IDN2_2HYPHEN) {
        if (fallback == HyphenFallback::No)
            return std::nullopt;
        return hyphenated_label_to_ascii(label);
    }
    if (rc != IDN2_DISALLOWED)
        return std::nullopt;
    // libidn2 also applies the IDNA2008 DISALLOWED property, which rejects symbols that UTS 46
    // keeps valid ("☃", emoji). Its transitional mode checks UTS 46 validity alone and maps the
    // same way for labels without deviation characters; it skips the Bidi rule, which such
    // symbol labels then go without.
    std::string unicode =
        starts_with_ace_prefix(label) ? ace_to_unicode(label).value_or(label) : label;
    if (has_deviation_character(unicode))
        return std::nullopt;
    return idn_to_ascii(label, IDN2_TRANSITIONAL | IDN2_NFC_INPUT, nullptr);
}

// The mapped Unicode form of a label part that holds no hyphen. A part whose mapping makes one
// ("\uFF0D") is refused rather than split again.
std::optional<std::string> mapped_part(const std::string& part) {
    if (is_ascii(part) && !starts_with_ace_prefix(part))
        return lower_ascii(part);
    std::optional<std::string> ascii = label_to_ascii(part, HyphenFallback::No);
    if (!ascii || !starts_with_ace_prefix(*ascii))
        return ascii;
    return ace_to_unicode(*ascii);
}

// URLs allow hyphens anywhere in a label ("-x", "ab--c"), which libidn2 refuses outside ASCII.
// The parts between hyphens map and validate on their own (a hyphen is never part of a mapping
// or a normalization), and the joined label is encoded here.
std::optional<std::string> hyphenated_label_to_ascii(const std::string& label) {
    const bool ace_input = starts_with_ace_prefix(label);
    std::optional<std::string> unicode = ace_input ? ace_to_unicode(label) : label;
    if (!unicode)
        return std::nullopt;
    std::string joined;
    std::size_t start = 0;
    while (true) {
        std::size_t hyphen = unicode->find('-', start);
        std::string part =
            unicode->substr(start, hyphen == std::string::npos ? hyphen : hyphen - start);
        if (!part.empty()) {
            std::optional<std::string> mapped = mapped_part(part);
            if (!mapped)
                return std::nullopt;
            joined += *mapped;
        }
        if (hyphen == std::string::npos)
            break;
        joined.push_back('-');
        start = hyphen + 1;
    }
    std::string result;
    if (is_ascii(joined)) {
        result = joined;
    } else {
        std::optional<std::string> encoded = punycode_encode(joined);
        if (!encoded || starts_with_ace_prefix(joined))
            return std::nullopt;
        result = "xn--" + *encoded;
    }
    // An A-label is valid only when it is already the encoding of its own mapped form.
    if (ace_input && result != lower_ascii(label))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    bool first = true;
    for (std::string& label : split_labels(domain)) {
        if (!first)
            result.push_back('.');
        first = false;
        if (is_ascii(label) && !starts_with_ace_prefix(label)) {
            // ASCII maps to itself apart from case, and every ASCII code point is valid without
            // the STD3 rules.
            result += lower_ascii(label);
            continue;
        }
        std::optional<std::string> ascii = label_to_ascii(label, HyphenFallback::Allowed);
        if (!ascii)
            return std::nullopt;
        result += *ascii;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace tovik::url
