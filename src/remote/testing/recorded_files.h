// Reading back what the fake engine and the recording pkexec wrote, for the remote-desktop tests.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovik::remote::testing {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An argv recorded one item after another, each ended by a NUL.
inline std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> items;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1)
        items.push_back(text.substr(begin, end - begin));
    return items;
}

// Polls a bounded number of times; how long it takes is not the point.
template <class Predicate> bool eventually(Predicate predicate) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace tovik::remote::testing
