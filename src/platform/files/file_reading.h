// Reading files for previews and copies without ever blocking: every open is non-blocking, so a
// FIFO without a writer or a device answers at once, and sizes come from the descriptor read.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/files/file_metadata.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace tovik::files {

class ReadableFile {
  public:
    // Opens what the path finally leads to for reading.
    static Result<ReadableFile> open(const std::string& path);
    // The same for `name` inside the open folder `dir`, links followed.
    static Result<ReadableFile> open_at(int dir, const std::string& name);

    FileType type() const { return type_; }
    // The length the open descriptor reports: 0 for FIFOs and devices.
    std::uint64_t size() const { return size_; }
    FileId id() const { return id_; }

    // One read request of at most `max` bytes.
    Result<std::string> read_once(std::size_t max);
    // Reads until `max` bytes or the end.
    Result<std::string> read_up_to(std::size_t max);

    // Writes the whole content into a new file `target` (never an existing one) that gets this
    // file's permission bits and modified time; holes stay holes, and blocks are shared where
    // the file system can clone. What was written stays when the copy fails part way.
    Result<void> copy_to_new_file(const std::string& target);
    // The same for the new file `name` inside the open folder `dir`.
    Result<void> copy_to_new_file_at(int dir, const std::string& name);

  private:
    ReadableFile() = default;
    UniqueFd fd_;
    FileType type_ = FileType::Other;
    std::uint64_t size_ = 0;
    unsigned mode_ = 0;
    timespec modified_{};
    FileId id_;
};

} // namespace tovik::files
