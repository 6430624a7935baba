/*
 * Replaces a file only when its bytes would change, by comparing first and then swapping in a
 * finished temporary file. The new content goes to a sibling path ending in .tmp and is renamed
 * over the target, so a failed write leaves the old file in place.
 */
#include "generated_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovik::tools {

Result<void> write_if_changed(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content)
                return Ok{};
        }
    }
    // A failure here is not reported by itself: with no directory, opening the temporary file
    // fails next. The later rename sets or clears the same variable, so nothing left over from
    // this call reaches the final check.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return Error::os(errno, "write " + temp);
        out << content;
        // Flushing before the check brings out errors that buffering would hide, such as a full
        // disk, while the target is still untouched. The block then closes the stream ahead of the
        // rename.
        if (!out.flush())
            return Error::os(errno, "write " + temp);
    }
    std::filesystem::rename(temp, path, ignored);
    if (ignored)
        return Error::message("rename " + temp + ": " + ignored.message());
    return Ok{};
}

} // namespace tovik::tools
