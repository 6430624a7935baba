// The fuzz input as a file: the readers under test read from a descriptor, by offset.
#pragma once

#include "common/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace tovik::platform::fuzzing {

inline UniqueFd input_file(const uint8_t* data, size_t size) {
    UniqueFd fd(::memfd_create("fuzz-input", MFD_CLOEXEC));
    if (!fd)
        __builtin_trap();
    for (size_t done = 0; done < size;) {
        ssize_t wrote = ::write(fd.get(), data + done, size - done);
        if (wrote <= 0)
            __builtin_trap();
        done += static_cast<size_t>(wrote);
    }
    return fd;
}

inline void check(bool property) {
    if (!property)
        __builtin_trap();
}

} // namespace tovik::platform::fuzzing
