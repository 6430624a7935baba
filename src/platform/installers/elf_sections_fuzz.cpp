// Whatever bytes a page streams as an AppImage, read before any signature check: libelf and our
// reading of the signature sections refuse them with one of our texts, or give ranges that lie
// inside the file; the digest the signature signs is then always made.
#include "platform/installers/elf_sections.h"
#include "platform/installers/fuzz_input_file.h"
#include "platform/installers/installer_signature.h"

#include <cstddef>
#include <cstdint>

using tovik::platform::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fd = tovik::platform::fuzzing::input_file(data, size);
    auto ranges = tovik::platform::elf_section_ranges(fd.get(), {".sha256_sig", ".sig_key"});
    if (!ranges) {
        const std::string& text = ranges.error().text();
        check(text == "not an ELF file" || text.starts_with("ELF file with a repeated "));
        return 0;
    }
    check(ranges->size() == 2);
    for (const auto& range : *ranges)
        if (range)
            check(range->offset <= size && range->size <= size - range->offset);
    auto digest = tovik::platform::appimage_digest(fd.get());
    check(digest.ok() && digest->size() == 64);
    return 0;
}
