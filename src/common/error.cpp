#include "common/result.h"

#include <cstring>
#include <string_view>

namespace tovik {

namespace {
std::string os_message(int code) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    std::string_view view(text);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\n' || view.back() == '\r' ||
                             view.back() == '\t'))
        view.remove_suffix(1);
    return std::string(view);
}
} // namespace

Error Error::os(int code) {
    return Error(ErrorKind::Os, code, os_message(code) + " (os error " + std::to_string(code) + ")");
}

Error Error::os(int code, std::string_view context) {
    std::string text(context);
    text += ": ";
    text += os_message(code) + " (os error " + std::to_string(code) + ")";
    return Error(ErrorKind::Os, code, std::move(text));
}

} // namespace tovik
