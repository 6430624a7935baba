#include "dolmek/product_name.h"

#include "common/utf8.h"

#include <glib.h>

namespace tovik::dolmek {

std::string lower_case(std::string_view text) {
    const std::string valid = decode_utf8_lossy(text);
    char* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out = lowered ? lowered : "";
    g_free(lowered);
    return out;
}

bool names_product(std::string_view text) {
    const std::string lowered = lower_case(text);
    return lowered.find("tovik") != std::string::npos ||
           lowered.find("\xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c\xda\xa9") != std::string::npos;
}

} // namespace tovik::dolmek
