// The rules of the window commands that need no window: which operations a page may name, the
// size limits, the child-window label filter, the address checks, and what a child window is
// made of.
#pragma once

#include "common/result.h"
#include "url/url.h"
#include "window_shell/window_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovik::window_rules {

enum class WindowOp {
    Size,
    Close,
    Front,
    OnTop,
    NotOnTop,
    Framed,
    Frameless,
    Maximize,
    Minimize,
    Fullscreen,
};

// The operation `name` stands for, compared exactly (letter case included).
std::optional<WindowOp> parse_window_op(std::string_view name);

// A missing dimension takes its default, then each is clamped to the command's limits.
shell::LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height);
shell::LogicalSize child_window_size(std::optional<double> width, std::optional<double> height);

inline constexpr std::string_view default_child_label = "tovik-game";
inline constexpr std::string_view default_window_title = "تاویک";

// The label's ASCII letters, digits, "_" and "-" in order, at most 48 of them; the default label
// when none is kept.
std::string child_window_label(const std::optional<std::string>& label);

// The refusals of one command, which word them differently.
struct AddressTexts {
    std::string_view no_panel;
    std::string_view bad_address;
    std::string_view foreign_host;
};
inline constexpr AddressTexts open_window_texts{"tovik_open_window: no panel address",
                                                "tovik_open_window: bad address",
                                                "tovik_open_window: foreign host refused"};
inline constexpr AddressTexts open_app_window_texts{"tovik_open_app_window: no panel address",
                                                    "bad address", "foreign host refused"};

// `address` parsed, when it is https on the host of `panel_url`; port, path and the rest may be
// anything.
Result<url::Url> check_panel_address(std::string_view address, std::string_view panel_url,
                                     const AddressTexts& texts);

// The child window's first script: the panel address as a page global, then the bridge script.
std::string child_window_script(const url::Url& panel, std::string_view desktop_bridge_script);

struct ChildWindowRequest {
    std::string url;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> label;
    std::optional<std::string> title;
};

// The window tovik_open_window creates for `request`, or its refusal.
Result<shell::WindowOptions> child_window_options(const ChildWindowRequest& request,
                                                  std::string_view panel_url,
                                                  std::string_view desktop_bridge_script);

} // namespace tovik::window_rules
