/*
 * Runs one table of fake environments through both ui_language_tag and primary_ui_language, so the
 * tag and the numeric id are checked against the same locale text.
 */
#include "platform/locale/ui_language.h"

#include <gtest/gtest.h>

#include <map>

namespace tovik::locale {
namespace {

// The map moves into the closure, so the lookup stays valid after this call returns. An absent
// name gives nullopt, while a name mapped to "" gives an empty string, so a row can tell unset
// from empty.
EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(UiLanguage, TheTitleAndThePageReadTheSameLocaleText) {
    const struct {
        std::map<std::string, std::string, std::less<>> env;
        std::string tag;
        // 0 means no id. The two results can part: "12_AB" falls back to "en-US" as a tag but
        // gives 0 here, not lang_english.
        unsigned title_language;
    } rows[] = {
        {{}, "en-US", lang_english},
        {{{"LANG", "C.UTF-8"}}, "en-US", lang_english},
        {{{"LANG", "POSIX"}}, "en-US", lang_english},
        {{{"LANG", "de_AT.UTF-8"}}, "de-AT", 0x07},
        {{{"LANG", "fr_FR"}}, "fr-FR", 0x0c},
        {{{"LANG", "fr"}}, "fr", 0x0c},
        {{{"LANG", "fa_IR.UTF-8@calendar=persian"}}, "fa-IR", lang_persian},
        {{{"LANG", "es_419.UTF-8"}}, "es-419", 0x0a},
        // Languages the title's table does not know still make a tag.
        {{{"LANG", "sw_KE.UTF-8"}}, "sw-KE", 0},
        {{{"LANG", "ast_ES"}}, "ast-ES", 0},
        {{{"LANGUAGE", "fa:en"}, {"LANG", "de_DE.UTF-8"}}, "fa", lang_persian},
        {{{"LANGUAGE", ""}, {"LC_ALL", "de_CH"}, {"LANG", "fa_IR"}}, "de-CH", 0x07},
        {{{"LC_MESSAGES", "fa_IR"}, {"LANG", "C"}}, "fa-IR", lang_persian},
        {{{"LANGUAGE", ":"}, {"LANG", "de_DE"}}, "de-DE", 0x07},
        {{{"LANG", "de_Germany"}}, "de", 0x07},
        {{{"LANG", "12_AB"}}, "en-US", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(ui_language_tag(env_of(row.env)), row.tag);
        EXPECT_EQ(primary_ui_language(env_of(row.env)), row.title_language);
    }
}

} // namespace
} // namespace tovik::locale
