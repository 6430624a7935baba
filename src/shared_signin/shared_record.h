// The shared record: the platform user and the refresh token that every app of the family on this
// computer signs in with.
//
// Its JSON text is read by the other apps of the family, so its form is fixed: one compact object
// with the members in the order v, user_id, refresh_token, updated_at, strings JSON-escaped with
// the slash left as it is, for example
//     {"v":1,"user_id":"u-1","refresh_token":"abcdefghijklmnop","updated_at":1767225600000}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::signin {

struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;         // 1 to 64 bytes of ASCII letters, digits, "-" and "_"
    std::string refresh_token;   // 16 to 4096 bytes of ASCII letters, digits and + - . / = _ ~
    std::int64_t updated_at = 0; // milliseconds since the Unix epoch

    // A version-1 record stamped now, or nothing when either text breaks its rule. The texts are
    // taken as they are (no trimming).
    static std::optional<SharedRecord> make(std::string_view user_id,
                                            std::string_view refresh_token);

    // The record's JSON text (see above); empty only if the text could not be written.
    std::string to_json() const;

    bool operator==(const SharedRecord&) const = default;
};

// Whether some byte of `token` lies outside the refresh token's character set.
bool token_has_bad_char(std::string_view token);

// A stored text as a record, or nothing when it does not count as one: it must be one JSON object
// (members in any order, no member twice, unknown members skipped, updated_at optional) or an
// array of three or four elements in field order, with JSON white space around it and nothing
// else; v an integer from 0 to 255 that is 1, updated_at an integer that fits 64 signed bits, and
// both texts following their rules.
std::optional<SharedRecord> decode_stored_record(std::string_view text);

} // namespace tovik::signin
