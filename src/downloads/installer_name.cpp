/*
 * Reduces a proposed name to its last path part, drops every byte outside a small ASCII set,
 * strips the outer dots, then checks length and ending.
 */
#include "downloads/installer_name.h"

#include <array>

namespace tovik::downloads {

namespace {

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

Result<std::string> installer_file_name(std::string_view proposed) {
    if (auto slash = proposed.find_last_of("/\\"); slash != std::string_view::npos)
        proposed.remove_prefix(slash + 1);
    std::string name;
    for (char c : proposed)
        if (kept(c))
            name.push_back(c);
    // Dots are stripped after the filter because dropping bytes can bring them to an end: a
    // non-ASCII stem with ".exe" shrinks to ".exe", then to "exe", which has no accepted ending.
    auto first = name.find_first_not_of('.');
    if (first == std::string::npos)
        name.clear();
    else
        name = name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name.empty() || name.size() > max_installer_name_bytes)
        return Error::message("bad installer name");

    // Only this copy is lowered for the comparison; the returned name keeps its case.
    std::string lower = name;
    for (char& c : lower)
        c = ascii_lower(c);
    static constexpr std::array<std::string_view, 4> endings{".exe", ".msi", ".appimage", ".deb"};
    for (auto ending : endings)
        if (lower.ends_with(ending))
            return name;
    return Error::message("unsupported installer kind");
}

} // namespace tovik::downloads
