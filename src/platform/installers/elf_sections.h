// Where an ELF file's named sections lie, read with libelf.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The file bytes of each named section (an empty range for a section without file bytes, none
// for a section that is not there). "not an ELF file" when the descriptor holds none.
Result<std::vector<std::optional<FileRange>>>
elf_section_ranges(int fd, const std::vector<std::string_view>& names);

} // namespace tovik::platform
