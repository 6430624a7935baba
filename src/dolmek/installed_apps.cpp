/*
 * Builds the list of installed programs as a JSON array from one of two sources: the output of the
 * PowerShell query, or the desktop entries on Linux. Both give objects with the same five members,
 * and both pass each element through the same step that derives a missing location from the icon.
 */
#include "dolmek/installed_apps.h"

#include "common/unicode_trim.h"
#include "common/utf8.h"
#include "dolmek/product_name.h"
#include "platform/installers/desktop_entries.h"

#include <filesystem>

namespace tovik::dolmek {

// The pattern is matched, ignoring case, against the publisher and the subkey name together.
// TovikVersion wins over DisplayVersion, and quoting each property turns a missing one into an
// empty string.
const std::string_view installed_apps_script =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$r=@();"
    "foreach($p in @('HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
    "'HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
    "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*')){"
    "Get-ItemProperty -Path $p -ErrorAction SilentlyContinue|ForEach-Object{"
    "$k=$_.PSChildName;if((\"$($_.Publisher) $k\") -match "
    "'(?i)(\u062a\u0627\u0648\u06cc\u06a9|tovik)'){"
    "$v=\"$($_.TovikVersion)\";if(-not $v){$v=\"$($_.DisplayVersion)\"};"
    "$r+=[pscustomobject]@{key=\"$k\";name=\"$($_.DisplayName)\";version=$v;"
    "location=\"$($_.InstallLocation)\";icon=\"$($_.DisplayIcon)\"}}}};"
    "ConvertTo-Json -InputObject @($r) -Compress";

// Splits the path by hand because the icon may be a Windows path even where the backslash is no
// separator. An element that is no object, has a location already or has no icon text comes back
// unchanged.
nlohmann::json fill_install_location(nlohmann::json element) {
    if (!element.is_object())
        return element;
    auto location = element.find("location");
    if (location != element.end() && location->is_string() &&
        !location->get_ref<const std::string&>().empty())
        return element;
    auto icon = element.find("icon");
    if (icon == element.end() || !icon->is_string())
        return element;
    std::string_view text = icon->get_ref<const std::string&>();
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    // Drops the icon index. For "C:\Tovik\t.exe",0 the closing quote is not last, so it survives
    // the trimming above, and goes with the file name when the path is cut at its last separator.
    text = text.substr(0, text.find(','));
    // Windows paths: either separator. A root or an empty path has no parent at all.
    const std::string path(text);
    // Covers "C:" and "C:\" as well as a lone separator; "C:a" is no root.
    if (path.empty() || path == "/" || path == "\\" ||
        (path.size() <= 3 && path.size() >= 2 && path[1] == ':' &&
         path.find_first_not_of("/\\", 2) == std::string::npos))
        return element;
    auto cut = path.find_last_of("/\\");
    std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
    // A root keeps its separator: "/t.png" gives "/" and "C:\t.exe" gives "C:\", not "C:".
    if (cut == 0)
        parent = path.substr(0, 1);
    else if (cut == 2 && path[1] == ':')
        parent = path.substr(0, 3);
    element["location"] = parent;
    return element;
}

nlohmann::json installed_apps_from_output(std::string_view output) {
    std::string text = decode_utf8_lossy(output);
    std::string_view view(text);
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (view.starts_with(bom))
        view.remove_prefix(bom.size());
    view = trim_unicode_whitespace(view);
    // With exceptions off, bad input gives a discarded value, which is neither array nor object
    // and so ends as the empty list.
    nlohmann::json parsed = nlohmann::json::parse(view, nullptr, false);
    nlohmann::json list = nlohmann::json::array();
    if (parsed.is_array()) {
        for (auto& element : parsed)
            list.push_back(fill_install_location(std::move(element)));
    } else if (parsed.is_object()) {
        list.push_back(fill_install_location(std::move(parsed)));
    }
    return list;
}

nlohmann::json list_installed_apps() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : platform::read_desktop_entries(platform::application_folders())) {
        const std::string program = platform::exec_program(entry.exec);
        if (!names_product(entry.name) && !names_product(program) &&
            !names_product(entry.try_exec) && !names_product(entry.id))
            continue;
        std::string location = entry.path;
        if (location.empty()) {
            // Only an absolute path tells a folder; a bare command name is passed over. If neither
            // has one, the icon is tried last.
            for (const std::string& candidate : {entry.try_exec, program}) {
                if (!candidate.empty() && candidate.front() == '/') {
                    location = std::filesystem::path(candidate).parent_path().string();
                    break;
                }
            }
        }
        nlohmann::json app = {{"key", entry.id},
                              {"name", entry.name},
                              {"icon", entry.icon},
                              {"version", entry.version},
                              {"location", location}};
        list.push_back(fill_install_location(std::move(app)));
    }
    return list;
}

} // namespace tovik::dolmek
