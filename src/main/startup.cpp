/*
 * Settles the start address by comparing parsed hosts, picks the title by language and presets
 * WebKit's variables.
 */
#include "main/startup.h"

#include "platform/locale/ui_language.h"
#include "url/url.h"

#include <cstdlib>

namespace tovik::app {

std::string choose_start_address(const std::vector<std::string>& args, std::string_view panel_url) {
    std::string fallback(panel_url);
    // The first entry is taken as the program itself, so an address needs two.
    if (args.size() < 2)
        return fallback;
    const std::string& candidate = args[1];
    auto parsed = url::parse(candidate);
    auto panel = url::parse(panel_url);
    // Both hosts must exist before they are compared. The match is exact, so a subdomain of the
    // panel's host falls back to the panel.
    if (!parsed || !panel || parsed->scheme != "https" || !parsed->host || !panel->host ||
        *parsed->host != *panel->host)
        return fallback;
    return candidate;
}

std::string app_title(const manifest::Edition& edition, unsigned primary_language) {
    return std::string(primary_language == locale::lang_persian ? edition.title_persian
                                                                : edition.title_english);
}

std::string app_title(const manifest::Edition& edition) {
    return app_title(edition, locale::primary_ui_language());
}

bool prepare_webkit_environment() {
    // Stops at the first failure, leaving a variable set earlier in place.
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
        if (!std::getenv(name) && ::setenv(name, "1", 0) != 0)
            return false;
    return true;
}

} // namespace tovik::app
