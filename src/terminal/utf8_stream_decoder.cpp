/*
 * Each call appends to pending_, decodes all but an unfinished trailing character and erases what
 * it decoded, so pending_ never holds more than that tail.
 */
#include "terminal/utf8_stream_decoder.h"

#include "common/utf8.h"

namespace tovik::terminal {

std::string Utf8StreamDecoder::decode(std::string_view bytes) {
    pending_.append(bytes);
    const std::size_t complete = pending_.size() - utf8_incomplete_tail(pending_);
    std::string text = decode_utf8_lossy(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    return text;
}

} // namespace tovik::terminal
