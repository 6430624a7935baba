/*
 * Turns the host text of a URL into its serialized form, or into nothing when it is refused. A
 * leading "[" selects IPv6 whatever the kind; otherwise the kind decides between the opaque path,
 * which only checks and encodes, and the domain path. The domain path runs in a fixed order:
 * percent-decoding, IDNA mapping, the forbidden character check, then the IPv4 test, each step
 * working on the result of the one before.
 */
#include "url/host_parser.h"

#include "url/domain_to_ascii.h"
#include "url/ipv4_parser.h"
#include "url/ipv6.h"
#include "url/percent_encoding.h"
#include "common/utf8.h"

namespace tovik::url {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// "%" is refused here but not in opaque hosts: one still present after decoding, as in "%2541"
// giving "%41", would read as an escape again.
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

template <typename Predicate> bool contains_any(std::string_view text, Predicate predicate) {
    for (char c : text) {
        if (predicate(static_cast<unsigned char>(c)))
            return true;
    }
    return false;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
    if (contains_any(input, is_forbidden_host_code_point))
        return std::nullopt;
    return percent_encode(input, EncodeSet::C0Control);
}

std::optional<std::string> parse_domain(std::string_view input) {
    // Decoding can produce ill-formed UTF-8 ("%A0"); it becomes U+FFFD, which IDNA rejects.
    std::string domain = decode_utf8_lossy(percent_decode(input));
    std::optional<std::string> ascii = domain_to_ascii(domain);
    if (!ascii || contains_any(*ascii, is_forbidden_domain_code_point))
        return std::nullopt;
    if (!ends_in_a_number(*ascii))
        return ascii;
    std::optional<std::uint32_t> ipv4 = parse_ipv4(*ascii);
    if (!ipv4)
        return std::nullopt;
    return serialize_ipv4(*ipv4);
}

} // namespace

std::optional<std::string> parse_host(std::string_view input, HostKind kind) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::nullopt;
        std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (kind == HostKind::Opaque)
        return parse_opaque_host(input);
    return parse_domain(input);
}

} // namespace tovik::url
