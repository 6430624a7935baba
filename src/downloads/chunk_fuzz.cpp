// Whatever a page sends: the chunk decoder and the installer-name cleaning keep their promises.
#include "downloads/base64_chunk.h"
#include "downloads/installer_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool property) {
    if (!property)
        __builtin_trap();
}

bool alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

void fuzz_decoder(std::string_view text) {
    auto decoded = tovik::downloads::decode_base64(text);
    std::size_t counted = 0;
    bool clean = true;
    for (char c : text) {
        if (c == '=')
            break;
        if (alphabet(c))
            ++counted;
        else if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            clean = false;
    }
    check(decoded.ok() == clean);
    if (!decoded.ok()) {
        check(decoded.error().text() == "bad base64");
        return;
    }
    // Six bits a character, whole bytes only.
    check(decoded->size() == counted * 6 / 8);
    check(decoded->size() <= text.size() / 4 * 3 + 3);
}

void fuzz_name(std::string_view proposed) {
    auto cleaned = tovik::downloads::installer_file_name(proposed);
    if (!cleaned.ok()) {
        check(cleaned.error().text() == "bad installer name" ||
              cleaned.error().text() == "unsupported installer kind");
        return;
    }
    const std::string& name = *cleaned;
    check(!name.empty() && name.size() <= tovik::downloads::max_installer_name_bytes);
    check(name.front() != '.' && name.back() != '.');
    for (char c : name)
        check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_');
    // A clean name is its own cleaning: nothing is left to take off.
    auto again = tovik::downloads::installer_file_name(name);
    check(again.ok() && *again == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the target, so one corpus serves both.
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        fuzz_name(input);
    else
        fuzz_decoder(input);
    return 0;
}
