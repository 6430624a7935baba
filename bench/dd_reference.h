// What the download benches hold a chunk's write against: dd copying the same bytes into the same
// folder, in blocks of 2 MiB, as a chunk arrives.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovik::bench {

// dd's time per MiB to copy `count` times `bytes` into `folder`; 0 when dd fails.
inline double dd_ms_per_mib(const std::string& folder, const std::string& bytes,
                            std::size_t count) {
    std::filesystem::create_directories(folder);
    const std::string source = folder + "/bench-dd-source", copy = folder + "/bench-dd-copy";
    {
        std::ofstream out(source, std::ios::binary);
        for (std::size_t i = 0; i < count; ++i)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string command = "dd if=" + source + " of=" + copy + " bs=2M status=none";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(copy);
    std::filesystem::remove(source);
    const double mib = static_cast<double>(bytes.size() * count) / (1024.0 * 1024.0);
    return status == 0 && mib > 0 ? ms / mib : 0;
}

} // namespace tovik::bench
