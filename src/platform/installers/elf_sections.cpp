/*
 * Finds sections by name in one pass over the section headers and returns one slot for each
 * requested name, in the order asked. A range is returned only after it was checked against the
 * file's size.
 */
#include "platform/installers/elf_sections.h"

#include <gelf.h>
#include <libelf.h>

#include <memory>
#include <sys/stat.h>

namespace tovik::platform {

Result<std::vector<std::optional<FileRange>>>
elf_section_ranges(int fd, const std::vector<std::string_view>& names) {
    // libelf requires this call before elf_begin.
    if (elf_version(EV_CURRENT) == EV_NONE)
        return Error::message("libelf is unusable");
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Error::os(errno);
    // The pointer ends the libelf handle on every return, while `fd` stays open for the caller.
    std::unique_ptr<Elf, decltype(&elf_end)> elf(elf_begin(fd, ELF_C_READ, nullptr), &elf_end);
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF)
        return Error::message("not an ELF file");
    std::size_t names_index = 0;
    if (elf_getshdrstrndx(elf.get(), &names_index) != 0)
        return Error::message("not an ELF file");

    std::vector<std::optional<FileRange>> ranges(names.size());
    for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
         section = elf_nextscn(elf.get(), section)) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr)
            return Error::message("not an ELF file");
        const char* name = elf_strptr(elf.get(), names_index, header.sh_name);
        if (name == nullptr)
            continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != name)
                continue;
            // A second section of the same name could hide a signature from one reader and
            // show it to another; refuse the file rather than pick one.
            if (ranges[i])
                return Error::message("ELF file with a repeated " + std::string(name) + " section");
            // A SHT_NOBITS section such as .bss has no bytes in the file, so its header size is
            // not checked; it keeps the empty range but still counts as found.
            FileRange range;
            if (header.sh_type != SHT_NOBITS) {
                range = FileRange{header.sh_offset, header.sh_size};
                // The offset is tested first so that the subtraction cannot wrap. In a file of
                // 1000 bytes, offset 900 with size 200 is refused because only 100 bytes are left.
                if (range.offset > static_cast<std::uint64_t>(info.st_size) ||
                    range.size > static_cast<std::uint64_t>(info.st_size) - range.offset)
                    return Error::message("not an ELF file");
            }
            ranges[i] = range;
        }
    }
    return ranges;
}

} // namespace tovik::platform
