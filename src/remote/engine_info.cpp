#include "remote/engine_info.h"

#include "common/unicode_trim.h"
#include "window_shell/page_call.h"

#include <optional>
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

// The line as JSON, or nothing. It is read with the page bridge's nesting limit: what we answer
// goes to the page, and a value nested much deeper is written and freed by recursion that a
// thread's stack cannot hold. Values past the limit are not built at all.
std::optional<nlohmann::json> parse_within_depth(std::string_view line) {
    bool too_deep = false;
    nlohmann::json value = shell::parse_within_call_depth(line, too_deep);
    if (too_deep || value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace

nlohmann::json information_result(std::string_view engine_output) {
    nlohmann::json info =
        parse_within_depth(information_line(engine_output)).value_or(nlohmann::json::object());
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
