// Placeholders ("@NAME@") in embedded texts, filled in when the program runs.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

inline std::string fill_placeholder(std::string text, std::string_view name,
                                    std::string_view value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

} // namespace tovik
