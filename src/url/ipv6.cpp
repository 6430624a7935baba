/*
 * Parses the text of an IPv6 address into eight 16-bit pieces and writes such pieces back in their
 * shortest form. Parsing is a single left-to-right pass that stores pieces in the order they
 * appear and remembers where "::" stood; only at the end are the pieces after it moved to the
 * back. Serializing first finds the zero run to shorten, then prints the pieces around it.
 */
#include "url/ipv6.h"

#include "url/ascii.h"

#include <utility>

namespace tovik::url {
namespace {

// Good for one read(): the position, pieces and "::" marker are never reset.
class Ipv6Reader {
  public:
    explicit Ipv6Reader(std::string_view input) : input_(input) {}

    std::optional<Ipv6Address> read() {
        if (peek() == ':') {
            if (peek(1) != ':')
                return std::nullopt;
            pointer_ += 2;
            // "::" uses up a piece itself, so it stands for at least one zero. compress_ is the
            // index of the first piece after it.
            compress_ = ++piece_index_;
        }
        while (peek() != end_of_input) {
            if (piece_index_ == 8)
                return std::nullopt;
            if (peek() == ':') {
                // A second "::" would leave the split of the zeros ambiguous.
                if (compress_)
                    return std::nullopt;
                ++pointer_;
                compress_ = ++piece_index_;
                continue;
            }
            int value = 0;
            int length = 0;
            while (length < 4 && is_ascii_hex_digit(peek())) {
                value = value * 16 + hex_value(peek());
                ++pointer_;
                ++length;
            }
            if (peek() == '.') {
                if (length == 0)
                    return std::nullopt;
                // The digits just read as hex were the first decimal part of an IPv4 tail, so step
                // back and read them again as decimal.
                pointer_ -= static_cast<std::size_t>(length);
                if (!read_ipv4_tail())
                    return std::nullopt;
                break;
            }
            if (peek() == ':') {
                ++pointer_;
                // A single colon at the end is refused, as in "1:". In "1::" the second colon is
                // still there and the next round takes it as the compression.
                if (peek() == end_of_input)
                    return std::nullopt;
            } else if (peek() != end_of_input) {
                return std::nullopt;
            }
            address_[piece_index_++] = static_cast<std::uint16_t>(value);
        }
        if (compress_) {
            // Move the pieces after "::" to the end; the zeros fill the gap.
            std::size_t swaps = piece_index_ - *compress_;
            std::size_t index = 7;
            while (index != 0 && swaps > 0) {
                std::swap(address_[index], address_[*compress_ + swaps - 1]);
                --index;
                --swaps;
            }
        } else if (piece_index_ != 8) {
            return std::nullopt;
        }
        return address_;
    }

  private:
    int peek(std::size_t ahead = 0) const {
        std::size_t at = pointer_ + ahead;
        return at < input_.size() ? static_cast<unsigned char>(input_[at]) : end_of_input;
    }

    bool read_ipv4_tail() {
        // The tail fills two pieces, so it can start at index 6 at the latest.
        if (piece_index_ > 6)
            return false;
        int numbers_seen = 0;
        while (peek() != end_of_input) {
            if (numbers_seen > 0) {
                if (peek() != '.' || numbers_seen >= 4)
                    return false;
                ++pointer_;
            }
            if (!is_ascii_digit(peek()))
                return false;
            std::optional<int> part;
            while (is_ascii_digit(peek())) {
                int digit = peek() - '0';
                if (!part)
                    part = digit;
                else if (*part == 0)
                    return false; // no leading zeros
                else
                    part = *part * 10 + digit;
                // Checked after every digit, so a long run of digits cannot overflow the int.
                if (*part > 255)
                    return false;
                ++pointer_;
            }
            // Two parts share a piece: 127 then 0 gives 0x7F, then 0x7F00. The index therefore
            // moves on only after the second and fourth part.
            address_[piece_index_] =
                static_cast<std::uint16_t>(address_[piece_index_] * 0x100 + *part);
            ++numbers_seen;
            if (numbers_seen == 2 || numbers_seen == 4)
                ++piece_index_;
        }
        return numbers_seen == 4;
    }

    std::string_view input_;
    std::size_t pointer_ = 0;
    Ipv6Address address_{};
    std::size_t piece_index_ = 0;
    std::optional<std::size_t> compress_;
};

// The start of the first longest run of at least two zero pieces.
std::optional<std::size_t> compressed_run(const Ipv6Address& address) {
    std::optional<std::size_t> best;
    // Starting at 1 keeps a lone zero piece from being chosen, and the strict comparison below
    // keeps the earlier of two equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < address.size() && address[i] == 0)
            ++i;
        if (i - start > best_length) {
            best = start;
            best_length = i - start;
        }
    }
    return best;
}

} // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    return Ipv6Reader(input).read();
}

std::string serialize_ipv6(const Ipv6Address& address) {
    static constexpr char digits[] = "0123456789abcdef";
    std::optional<std::size_t> compress = compressed_run(address);
    std::string out;
    bool ignore_zeros = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zeros && address[i] == 0)
            continue;
        ignore_zeros = false;
        if (compress == i) {
            // Past index 0 the previous piece has already written its own colon, so one more
            // completes the "::".
            out += i == 0 ? "::" : ":";
            ignore_zeros = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int digit = (address[i] >> shift) & 0xF;
            // Drops leading zeros but always writes the last digit: 0x00A0 becomes "a0" and 0
            // becomes "0".
            if (leading && digit == 0 && shift > 0)
                continue;
            leading = false;
            out.push_back(digits[digit]);
        }
        if (i != 7)
            out.push_back(':');
    }
    return out;
}

} // namespace tovik::url
