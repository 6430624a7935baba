#include "file_manager/preview.h"

#include "common/utf8.h"
#include "file_manager/path_names.h"
#include "platform/files/file_metadata.h"
#include "platform/files/file_reading.h"
#include "platform/text/unicode_lower.h"

#include <algorithm>

namespace tovik::file_manager {

std::optional<std::string_view> media_type(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},   {"png", "image/png"},
        {"gif", "image/gif"},       {"webp", "image/webp"},   {"avif", "image/avif"},
        {"bmp", "image/bmp"},       {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"pdf", "application/pdf"}, {"mp3", "audio/mpeg"},    {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},       {"mp4", "video/mp4"},     {"webm", "video/webm"},
    };
    for (const auto& [ext, mime] : types)
        if (ext == extension)
            return mime;
    return std::nullopt;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Result<nlohmann::json> fm_preview(const std::string& path) {
    TRY_VOID(files::check_path_text(path));
    TRY_ASSIGN(auto metadata, files::followed_metadata(path));
    const auto ext = extension(path);
    const auto mime = ext ? media_type(text::lower_case(path_text(*ext))) : std::nullopt;
    if (mime && metadata.size > media_preview_max)
        return nlohmann::json{{"kind", "big"}};
    // Non-blocking: a FIFO or a device reports no length and gets one read that waits for
    // nothing. A regular file is read to the limit whatever length it reports, since files of
    // /proc report none and those of /sys a page, and one byte more tells whether it goes on.
    TRY_ASSIGN(auto file, files::ReadableFile::open(path));
    const bool regular = file.type() == files::FileType::Regular;
    if (mime) {
        if (file.size() > media_preview_max)
            return nlohmann::json{{"kind", "big"}};
        TRY_ASSIGN(auto bytes, file.read_up_to(regular ? media_preview_max + 1
                                                       : static_cast<std::size_t>(file.size())));
        if (bytes.size() > media_preview_max)
            return nlohmann::json{{"kind", "big"}};
        return nlohmann::json{{"kind", "media"}, {"mime", *mime}, {"data", base64(bytes)}};
    }
    std::string bytes;
    bool truncated = false;
    if (regular) {
        TRY_ASSIGN(bytes, file.read_up_to(text_preview_max + 1));
        truncated = bytes.size() > text_preview_max;
        bytes.resize(std::min(bytes.size(), text_preview_max));
    } else {
        const auto size = file.size();
        TRY_ASSIGN(bytes, file.read_once(static_cast<std::size_t>(
                              std::min<std::uint64_t>(size, text_preview_max))));
        truncated = bytes.size() < size;
    }
    const auto scanned = std::string_view(bytes).substr(0, nul_scan_len);
    if (scanned.find('\0') != std::string_view::npos)
        return nlohmann::json{{"kind", "binary"}};
    return nlohmann::json{
        {"kind", "text"}, {"text", decode_utf8_lossy(bytes)}, {"truncated", truncated}};
}

} // namespace tovik::file_manager
