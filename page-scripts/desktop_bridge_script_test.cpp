/*
 * Runs two searches over the served script text, one for leftover placeholders and one for the
 * filled-in domain.
 */
#include "page-scripts/desktop_bridge_script.h"

#include "common/build_settings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tovik::page_scripts {
namespace {

TEST(DesktopBridgeScript, EveryPlaceholderIsFilled) {
    const std::string script(desktop_bridge());
    std::smatch left;
    // A name with a digit or a lower-case letter between the signs would not match.
    EXPECT_FALSE(std::regex_search(script, left, std::regex("@[A-Z_]+@"))) << left.str();
    const std::string domain_literal = "\"" + std::string(settings::platform_domain) + "\"";
    EXPECT_NE(script.find("const PLATFORM_DOMAIN = " + domain_literal + ";"), std::string::npos);
}

} // namespace
} // namespace tovik::page_scripts
