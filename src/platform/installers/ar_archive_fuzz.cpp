// Whatever bytes a page streams as a package, read before any signature check: the ar reader
// refuses them with one of its texts, or gives at most max_ar_members members that lie inside
// the file, each behind its header, in order and without overlapping.
#include "platform/installers/ar_archive.h"
#include "platform/installers/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>

using tovik::platform::fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fd = tovik::platform::fuzzing::input_file(data, size);
    auto members = tovik::platform::read_ar_members(fd.get());
    if (!members) {
        const std::string& text = members.error().text();
        check(text == "not an ar archive" || text == "damaged ar archive" ||
              text == tovik::platform::not_a_package_text);
        return 0;
    }
    check(members->size() <= tovik::platform::max_ar_members);
    std::uint64_t end_of_previous = 8; // the magic
    for (const auto& member : *members) {
        check(member.offset >= end_of_previous + 60);
        check(member.offset <= size && member.size <= size - member.offset);
        check(member.name.size() <= 16);
        end_of_previous = member.offset + member.size;
    }
    return 0;
}
