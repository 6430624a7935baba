#include "main/window_rules.h"

#include "common/build_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovik::window_rules {
namespace {

TEST(WindowRules, OpsAreNamedExactly) {
    struct Row {
        std::string_view name;
        std::optional<WindowOp> op;
    };
    const Row rows[] = {
        {"size", WindowOp::Size},
        {"close", WindowOp::Close},
        {"front", WindowOp::Front},
        {"ontop", WindowOp::OnTop},
        {"notontop", WindowOp::NotOnTop},
        {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless},
        {"maximize", WindowOp::Maximize},
        {"minimize", WindowOp::Minimize},
        {"fullscreen", WindowOp::Fullscreen},
        {"Size", std::nullopt},
        {"SIZE", std::nullopt},
        {"restore", std::nullopt},
        {"unmaximize", std::nullopt},
        {"size ", std::nullopt},
        {" size", std::nullopt},
        {"", std::nullopt},
        {std::string_view("size\0", 5), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("op '") + std::string(row.name) + "'");
        EXPECT_EQ(parse_window_op(row.name), row.op);
    }
}

struct SizeRow {
    const char* name;
    std::optional<double> width;
    std::optional<double> height;
    double expected_width;
    double expected_height;
};

void expect_sizes(shell::LogicalSize (*size)(std::optional<double>, std::optional<double>),
                  const std::vector<SizeRow>& rows) {
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.name);
        shell::LogicalSize got = size(row.width, row.height);
        EXPECT_EQ(got.width, row.expected_width);
        EXPECT_EQ(got.height, row.expected_height);
    }
}

const double infinity = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(WindowRules, WindowCtlSizesTakeDefaultsAndClamps) {
    expect_sizes(window_ctl_size, {
                                      {"no numbers", std::nullopt, std::nullopt, 1280, 800},
                                      {"too narrow and too tall", 100, 10000, 320, 4320},
                                      {"just outside both limits", 7680.5, 239.99, 7680, 240},
                                      {"on the limits", 320, 4320, 320, 4320},
                                      {"fractions inside", 500.5, 300.25, 500.5, 300.25},
                                      {"only a height", std::nullopt, 600, 1280, 600},
                                      {"only a width", 1920, std::nullopt, 1920, 800},
                                      {"negative and zero", -5, 0, 320, 240},
                                      {"infinite", infinity, -infinity, 7680, 240},
                                      {"not a number", nan, nan, 1280, 800},
                                  });
}

TEST(WindowRules, ChildWindowSizesHaveTheirOwnMinimum) {
    expect_sizes(child_window_size, {
                                        {"no numbers", std::nullopt, std::nullopt, 1280, 800},
                                        {"small", 300, 200, 480, 360},
                                        {"what window_ctl would allow", 320, 240, 480, 360},
                                        {"just below", 479.9, 359.9, 480, 360},
                                        {"large", 8000, 5000, 7680, 4320},
                                        {"inside", 1024, 768, 1024, 768},
                                    });
}

TEST(WindowRules, LabelsKeepAsciiLettersDigitsUnderscoreAndHyphen) {
    const std::string sixty(60, 'a');
    const std::string forty_seven(47, 'x');
    struct Row {
        const char* name;
        std::optional<std::string> label;
        std::string expected;
    };
    const Row rows[] = {
        {"absent", std::nullopt, "tovik-game"},
        {"empty", "", "tovik-game"},
        {"spaces only", "   ", "tovik-game"},
        {"non-ASCII letters only", "پنجره ÀÉÎõü", "tovik-game"},
        {"mixed", "My Game/2 é-x_y", "MyGame2-x_y"},
        {"a granted pattern", "tovik-battle-7", "tovik-battle-7"},
        {"60 letters", sixty, std::string(48, 'a')},
        {"cut after 48 kept, not 48 read", forty_seven + "éab", forty_seven + "a"},
        {"punctuation and controls", "a.b:c\t\n\"d'", "abcd"},
        {"a label of the application", "main", "main"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(child_window_label(row.label), row.expected);
    }
}

TEST(WindowRules, AddressesMustBeHttpsOnThePanelHost) {
    const std::string host(settings::panel_host);
    const std::string panel(settings::default_panel_url);
    struct Row {
        std::string address;
        std::optional<std::string> href; // accepted, normalized
        std::string open_window_error;
        std::string open_app_window_error;
    };
    const std::string bad_window = "tovik_open_window: bad address";
    const std::string foreign_window = "tovik_open_window: foreign host refused";
    const std::vector<Row> rows = {
        {"https://" + host + "/app/chess", "https://" + host + "/app/chess", "", ""},
        {"https://" + host + ":8443/a?b=1#c", "https://" + host + ":8443/a?b=1#c", "", ""},
        {"HTTPS://APP." + host.substr(host.find('.') + 1) + ":443/x", "https://" + host + "/x", "",
         ""},
        {"https://user:pw@" + host + "/", "https://user:pw@" + host + "/", "", ""},
        {"not an address", std::nullopt, bad_window, "bad address"},
        {"", std::nullopt, bad_window, "bad address"},
        {"https://", std::nullopt, bad_window, "bad address"},
        {"http://" + host + "/app/chess", std::nullopt, foreign_window, "foreign host refused"},
        {"wss://" + host + "/", std::nullopt, foreign_window, "foreign host refused"},
        {"file:///etc/passwd", std::nullopt, foreign_window, "foreign host refused"},
        {"javascript:alert(1)", std::nullopt, foreign_window, "foreign host refused"},
        {"https://evil.example/", std::nullopt, foreign_window, "foreign host refused"},
        {"https://" + host + ".evil.example/", std::nullopt, foreign_window,
         "foreign host refused"},
        {"https://sub." + host + "/", std::nullopt, foreign_window, "foreign host refused"},
    };
    ASSERT_EQ(host, "app.tovik.io") << "the upper-case row assumes the default panel host";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        auto window = check_panel_address(row.address, panel, open_window_texts);
        auto app = check_panel_address(row.address, panel, open_app_window_texts);
        if (row.href) {
            ASSERT_TRUE(window.ok()) << window.error().text();
            ASSERT_TRUE(app.ok());
            EXPECT_EQ(window->href(), *row.href);
        } else {
            ASSERT_FALSE(window.ok());
            ASSERT_FALSE(app.ok());
            EXPECT_EQ(window.error().text(), row.open_window_error);
            EXPECT_EQ(app.error().text(), row.open_app_window_error);
        }
    }
}

TEST(WindowRules, APanelAddressThatDoesNotParseRefusesEverything) {
    const std::string address = "https://" + std::string(settings::panel_host) + "/";
    EXPECT_EQ(check_panel_address(address, "no panel", open_window_texts).error().text(),
              "tovik_open_window: no panel address");
    EXPECT_EQ(check_panel_address(address, "no panel", open_app_window_texts).error().text(),
              "tovik_open_app_window: no panel address");
}

TEST(WindowRules, ChildWindowsGetThePanelAddressThenTheBridge) {
    ChildWindowRequest request;
    request.url = "https://" + std::string(settings::panel_host) + ":8443/app/chess?x=1";
    request.width = 300;
    request.height = 5000;
    request.label = "tovik-battle-1";
    auto options = child_window_options(request, settings::default_panel_url, "bridge();");
    ASSERT_TRUE(options.ok()) << options.error().text();
    EXPECT_EQ(options->label, "tovik-battle-1");
    EXPECT_EQ(options->url, request.url);
    EXPECT_EQ(options->title, "تاویک");
    EXPECT_EQ(options->inner_size.width, 480);
    EXPECT_EQ(options->inner_size.height, 4320);
    EXPECT_TRUE(options->focused);
    EXPECT_TRUE(options->visible);
    EXPECT_TRUE(options->decorations);
    EXPECT_TRUE(options->resizable);
    EXPECT_FALSE(options->min_inner_size);
    EXPECT_FALSE(options->centered);
    EXPECT_EQ(options->init_script, "window.__TK_PANEL_URL=\"" +
                                        std::string(settings::default_panel_url) +
                                        "\";\nbridge();");
}

TEST(WindowRules, TitlesAreKeptEvenWhenEmpty) {
    ChildWindowRequest request;
    request.url = "https://" + std::string(settings::panel_host) + "/";
    struct Row {
        const char* name;
        std::optional<std::string> title;
        std::string expected;
    };
    const Row rows[] = {
        {"absent", std::nullopt, "تاویک"},
        {"empty", "", ""},
        {"given", "شطرنج <1>", "شطرنج <1>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        request.title = row.title;
        auto options = child_window_options(request, settings::default_panel_url, "");
        ASSERT_TRUE(options.ok());
        EXPECT_EQ(options->title, row.expected);
    }
}

TEST(WindowRules, ThePanelLiteralIsTheSerializedAddressQuoted) {
    struct Row {
        std::string panel;
        std::string literal;
    };
    const Row rows[] = {
        {std::string(settings::default_panel_url),
         "\"" + std::string(settings::default_panel_url) + "\""},
        // The parser keeps a backslash in a query and encodes a double quote.
        {"https://h.example/p?q=a\\b\"c", R"("https://h.example/p?q=a\\b%22c")"},
        {"HTTPS://H.Example:443/a b", R"("https://h.example/a%20b")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.panel);
        auto panel = url::parse(row.panel);
        ASSERT_TRUE(panel.ok());
        EXPECT_EQ(child_window_script(*panel, "B"),
                  "window.__TK_PANEL_URL=" + row.literal + ";\nB");
    }
}

} // namespace
} // namespace tovik::window_rules
