#include "platform/pty/pty_command.h"

namespace tovik::pty {

namespace {

std::string word(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\"\\'") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

std::string command_line_text(const PtyCommand& command) {
    std::string line = word(command.program);
    for (const std::string& arg : command.args)
        line += " " + word(arg);
    return line;
}

} // namespace tovik::pty
