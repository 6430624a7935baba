// OpenPGP signature checks with gpgv against one pinned publisher key. gpgv runs with an empty
// home directory, so nothing of the user's keyrings or settings can widen what it trusts, and
// only a VALIDSIG status line naming the pinned fingerprint counts: never its exit code alone.
#pragma once

#include "common/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace tovik::platform {

struct PublisherKey {
    std::string keyring;     // binary OpenPGP public key(s): gpgv reads no armour
    std::string fingerprint; // of the primary key, hex, either case
    bool present() const { return !keyring.empty() && !fingerprint.empty(); }
};

// Hands out the signed bytes piece by piece; an empty piece ends them.
using SignedBytes = std::function<Result<std::string_view>()>;

inline constexpr std::string_view signature_not_valid_text = "installer signature not valid";

// Which OpenPGP signature classes count. A text signature (class 01) is made over canonical line
// endings, so it still holds when the line feeds of the bytes are changed: it is accepted only
// for bytes that hold no line ending at all, such as a hex digest.
enum class SignatureClass {
    Binary,       // 00 only
    BinaryOrText, // 00 or 01
};

// Ok only when `signature` (armoured or binary, detached) is a good signature over the bytes by
// the pinned key, of an accepted class. A bad or foreign signature gives
// signature_not_valid_text; gpgv that cannot be started gives the system's text.
Result<void> check_detached_signature(const PublisherKey& key, std::string_view signature,
                                      const SignedBytes& next,
                                      SignatureClass accepted = SignatureClass::Binary);

// The status lines' verdict, apart so it can be tested on its own.
bool status_shows_pinned_signature(std::string_view status, std::string_view fingerprint,
                                   SignatureClass accepted = SignatureClass::Binary);

} // namespace tovik::platform
