/*
 * Draws random bytes from the kernel, turns them into printable text and compares such texts. The
 * 16 bytes drawn are a multiple of four, which the encoder needs to lose nothing, and they come
 * out as 20 characters.
 */
#include "window_shell/invoke_key.h"

#include <cerrno>
#include <sys/random.h>

namespace tovik::shell {

namespace {
// A character's position is its digit value from 0 to 84, so the order must not change.
constexpr char z85_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                ".-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    // Takes whole groups of four only; one to three bytes left at the end would be dropped.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j)
            value = (value << 8) | static_cast<unsigned char>(bytes[i + j]);
        char digits[5];
        // The remainder gives the lowest digit first, so the group is filled from its end. For 86
        // 4F D2 6F the value is 2253378159, whose remainder by 85 is 24, the "o" that ends
        // "Hello".
        for (int j = 4; j >= 0; --j) {
            digits[j] = z85_alphabet[value % 85];
            value /= 85;
        }
        out.append(digits, 5);
    }
    return out;
}

Result<std::string> draw_invoke_key() {
    std::array<char, 16> bytes{};
    std::size_t filled = 0;
    // The kernel may give fewer bytes than asked for, so each round asks for the rest. A signal
    // only repeats the round.
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return z85_encode(std::string_view(bytes.data(), bytes.size()));
}

bool keys_equal(std::string_view expected, std::string_view given) {
    if (expected.size() != given.size())
        return false;
    // Gathers the differing bits of every position instead of stopping at the first mismatch,
    // which would tell how much of the key was right.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

} // namespace tovik::shell
