#include "platform/registry/registry.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace tovik::registry {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Key names are case-insensitive in the registry, and HKCU is HKEY_CURRENT_USER.
std::string long_root(std::string_view key) {
    if (key.starts_with("HKCU\\"))
        return "HKEY_CURRENT_USER\\" + std::string(key.substr(5));
    if (key.starts_with("HKLM\\"))
        return "HKEY_LOCAL_MACHINE\\" + std::string(key.substr(5));
    return std::string(key);
}

} // namespace

std::string registry_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config)
        return std::string(config) + "/tovik/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/tovik/registry";
}

Result<std::string> query_value(std::string_view key, std::string_view name) {
    return query_value_in(registry_file_path(), key, name);
}

Result<std::string> query_value_in(const std::string& file, std::string_view key,
                                   std::string_view name) {
    // The tool's own message for a key or value that does not exist.
    const Error not_found = Error::message(
        "ERROR: The system was unable to find the specified registry key or value.");
    std::ifstream in(file);
    if (!in)
        return not_found;
    std::string wanted = long_root(key);
    bool in_key = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = trim(line);
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[' && text.back() == ']') {
            in_key = equal_ignoring_case(long_root(text.substr(1, text.size() - 2)), wanted);
            continue;
        }
        auto equals = text.find('=');
        if (!in_key || equals == std::string_view::npos)
            continue;
        if (!equal_ignoring_case(trim(text.substr(0, equals)), name))
            continue;
        std::string value(trim(text.substr(equals + 1)));
        return "\r\n" + wanted + "\r\n    " + std::string(name) + "    REG_SZ    " + value +
               "\r\n\r\n";
    }
    return not_found;
}

} // namespace tovik::registry
