// Text from a byte stream that may split a character between two reads.
#pragma once

#include <string>
#include <string_view>

namespace tovik::terminal {

class Utf8StreamDecoder {
  public:
    // The text of the bytes so far, less an unfinished character at the very end (up to three
    // bytes), which waits for the next bytes. It is held back even when an invalid byte came
    // earlier among the same bytes: sending it would turn a character that the next read completes
    // into U+FFFD. Every other ill-formed part becomes one U+FFFD.
    std::string decode(std::string_view bytes);

    std::size_t pending_bytes() const { return pending_.size(); }

  private:
    std::string pending_;
};

} // namespace tovik::terminal
