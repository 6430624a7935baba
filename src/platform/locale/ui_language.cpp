#include "platform/locale/ui_language.h"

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

} // namespace

unsigned primary_ui_language(const EnvLookup& getenv) {
    for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = getenv(name);
        if (!value || value->empty())
            continue;
        // LANGUAGE is a priority list ("fa:en"); a locale reads "fa_IR.UTF-8@calendar".
        std::string_view text = *value;
        text = text.substr(0, text.find(':'));
        std::string_view code = text.substr(0, text.find_first_of("_.@-"));
        if (code.empty())
            continue;
        if (code == "C" || code == "POSIX")
            return lang_english;
        for (const auto& entry : language_ids)
            if (entry.code == code)
                return entry.id;
        return 0;
    }
    return lang_english;
}

unsigned primary_ui_language() {
    return primary_ui_language([](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    });
}

} // namespace tovik::locale
