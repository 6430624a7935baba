#include "platform/locale/ui_language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tovik::locale {

namespace {

struct LanguageId {
    std::string_view code;
    unsigned id;
};

// ISO 639-1 codes of the languages users of the family's apps run, with their Windows ids.
constexpr LanguageId language_ids[] = {
    {"ar", 0x01}, {"de", 0x07}, {"en", 0x09}, {"es", 0x0a}, {"fr", 0x0c}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19},
    {"sv", 0x1d}, {"tr", 0x1f}, {"ur", 0x20}, {"uk", 0x22}, {"fa", 0x29}, {"hi", 0x39},
    {"zh", 0x04}, {"he", 0x0d}, {"ku", 0x92}, {"ps", 0x63},
};

// The locale text the title and the page language are read from: the first of the variables
// whose first entry names something. LANGUAGE is a priority list ("fa:en"); a locale reads
// "fa_IR.UTF-8@calendar".
std::optional<std::string> ui_locale_text(const EnvLookup& getenv) {
    for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = getenv(name);
        if (!value || value->empty())
            continue;
        std::string text = value->substr(0, value->find(':'));
        if (text.empty() || text.find_first_of("_.@-") == 0)
            continue;
        return text;
    }
    return std::nullopt;
}

bool is_posix_locale(std::string_view code) {
    return code == "C" || code == "POSIX";
}

bool all_of(std::string_view text, int (*is)(int)) {
    return std::all_of(text.begin(), text.end(),
                       [is](char c) { return is(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

unsigned primary_ui_language(const EnvLookup& getenv) {
    auto text = ui_locale_text(getenv);
    if (!text)
        return lang_english;
    std::string_view code = std::string_view(*text).substr(0, text->find_first_of("_.@-"));
    if (is_posix_locale(code))
        return lang_english;
    for (const auto& entry : language_ids)
        if (entry.code == code)
            return entry.id;
    return 0;
}

unsigned primary_ui_language() {
    return primary_ui_language(process_env);
}

std::string ui_language_tag(const EnvLookup& getenv) {
    const std::string fallback = "en-US";
    auto text = ui_locale_text(getenv);
    if (!text)
        return fallback;
    std::string_view locale = std::string_view(*text).substr(0, text->find_first_of(".@"));
    const std::size_t separator = locale.find_first_of("_-");
    std::string_view code = locale.substr(0, separator);
    if (is_posix_locale(code))
        return fallback;
    if (code.size() < 2 || code.size() > 3 || !all_of(code, std::isalpha))
        return fallback;
    std::string tag;
    for (char c : code)
        tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (separator == std::string_view::npos)
        return tag;
    // A region: two letters or three digits; anything else after the language is left off.
    std::string_view region = locale.substr(separator + 1);
    if ((region.size() == 2 && all_of(region, std::isalpha)) ||
        (region.size() == 3 && all_of(region, std::isdigit))) {
        tag += '-';
        for (char c : region)
            tag += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return tag;
}

std::string ui_language_tag() {
    return ui_language_tag(process_env);
}

} // namespace tovik::locale
