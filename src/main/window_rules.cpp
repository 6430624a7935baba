#include "main/window_rules.h"

#include "main/js_literal.h"

#include <algorithm>
#include <cmath>

namespace tovik::window_rules {

namespace {

struct Limits {
    double fallback;
    double min;
    double max;
};

double clamp_dimension(std::optional<double> value, Limits limits) {
    // JSON has no NaN, but a number the reader could not hold must not slip past the clamp.
    double chosen = value && !std::isnan(*value) ? *value : limits.fallback;
    return std::clamp(chosen, limits.min, limits.max);
}

bool is_label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

constexpr std::size_t max_label_length = 48;

// Only a backslash and a double quote can end the literal early: the serializer percent-encodes
// every control and non-ASCII character of an address.

} // namespace

std::optional<WindowOp> parse_window_op(std::string_view name) {
    struct Row {
        std::string_view name;
        WindowOp op;
    };
    static constexpr Row rows[] = {
        {"size", WindowOp::Size},           {"close", WindowOp::Close},
        {"front", WindowOp::Front},         {"ontop", WindowOp::OnTop},
        {"notontop", WindowOp::NotOnTop},   {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize},
        {"minimize", WindowOp::Minimize},   {"fullscreen", WindowOp::Fullscreen},
    };
    for (const Row& row : rows) {
        if (row.name == name)
            return row.op;
    }
    return std::nullopt;
}

shell::LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
    return {clamp_dimension(width, {1280, 320, 7680}), clamp_dimension(height, {800, 240, 4320})};
}

shell::LogicalSize child_window_size(std::optional<double> width, std::optional<double> height) {
    return {clamp_dimension(width, {1280, 480, 7680}), clamp_dimension(height, {800, 360, 4320})};
}

std::string child_window_label(const std::optional<std::string>& label) {
    std::string kept;
    for (char c : label.value_or(std::string(default_child_label))) {
        if (kept.size() == max_label_length)
            break;
        // Bytes of multi-byte characters are never ASCII, so whole non-ASCII characters drop.
        if (is_label_char(c))
            kept += c;
    }
    if (kept.empty())
        return std::string(default_child_label);
    return kept;
}

Result<url::Url> check_panel_address(std::string_view address, std::string_view panel_url,
                                     const AddressTexts& texts) {
    auto panel = url::parse(panel_url);
    if (!panel)
        return Error::message(std::string(texts.no_panel));
    auto parsed = url::parse(address);
    if (!parsed)
        return Error::message(std::string(texts.bad_address));
    if (parsed->scheme != "https" || !parsed->host || parsed->host != panel->host)
        return Error::message(std::string(texts.foreign_host));
    return parsed;
}

std::string child_window_script(const url::Url& panel, std::string_view desktop_bridge_script) {
    return "window.__TK_PANEL_URL=" + app::js_string_literal(panel.href()) + ";\n" +
           std::string(desktop_bridge_script);
}

Result<shell::WindowOptions> child_window_options(const ChildWindowRequest& request,
                                                  std::string_view panel_url,
                                                  std::string_view desktop_bridge_script) {
    TRY_ASSIGN(url::Url address, check_panel_address(request.url, panel_url, open_window_texts));
    // check_panel_address has parsed it already.
    url::Url panel = url::parse(panel_url).value();
    shell::WindowOptions options;
    options.label = child_window_label(request.label);
    options.url = address.href();
    options.title = request.title.value_or(std::string(default_window_title));
    options.inner_size = child_window_size(request.width, request.height);
    options.focused = true;
    options.init_script = child_window_script(panel, desktop_bridge_script);
    return options;
}

} // namespace tovik::window_rules
