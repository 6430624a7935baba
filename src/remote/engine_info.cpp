#include "remote/engine_info.h"

#include "common/unicode_trim.h"

#include <string>

namespace tovik::remote {

namespace {

std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view information_line(std::string_view output) {
    // From the last line backwards; the text after the last line feed is a line too.
    std::size_t end = output.size();
    for (;;) {
        const std::size_t feed = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        const std::string_view line = without_carriage_return(output.substr(begin, end - begin));
        const std::string_view text = trim_unicode_whitespace(line);
        // Trimming both ends is fine: only the start is tested, and JSON allows blanks after.
        if (!text.empty() && text.front() == '{')
            return line;
        if (feed == std::string_view::npos)
            return "{}";
        end = feed;
    }
}

} // namespace

nlohmann::json information_result(std::string_view engine_output) {
    nlohmann::json info = nlohmann::json::parse(information_line(engine_output), nullptr, false);
    if (!info.is_object())
        info = nlohmann::json::object();
    info["installed"] = true;
    const auto service = info.find("service");
    const bool runs_as_service =
        service != info.end() && service->is_boolean() && service->get<bool>();
    if (!runs_as_service)
        info["id"] = nullptr;
    return info;
}

} // namespace tovik::remote
