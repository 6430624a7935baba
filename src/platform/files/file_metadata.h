// What the file system says about one path, read with statx. The file manager decides from this
// alone what is a link, a folder, hidden or read-only.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"

#include <compare>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>

namespace tovik::files {

// The identity of a file across spellings of its path (other links, "..", bind mounts).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

enum class FileType { Regular, Directory, Symlink, Other };

struct FileMetadata {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
    // Whole seconds since the Unix epoch, rounded towards the past as statx gives them.
    std::int64_t modified_seconds = 0;
    // Only where the file system records a birth time.
    std::optional<std::int64_t> created_seconds;
    // Nobody, owner, group or others, has the write bit.
    bool read_only = false;
    FileId id;

    bool is_directory() const { return type == FileType::Directory; }
    bool is_link() const { return type == FileType::Symlink; }
};

// Where a path is, in the form the *at system calls take: a folder descriptor and the rest of
// the path, which is shorter than the system's limit for one path (PATH_MAX).
class PathAt {
  public:
    int dir() const { return folder_ ? folder_.get() : AT_FDCWD; }
    const char* rest() const { return rest_.c_str(); }

  private:
    friend Result<PathAt> locate(const std::string& path);
    UniqueFd folder_;
    std::string rest_;
};

// A shorter path is left to the system whole. A longer one is opened part by part, each part
// shorter than the limit and ending at a "/", links and ".." read as the system reads them: so
// depth has no limit.
Result<PathAt> locate(const std::string& path);

// The metadata of `name` inside the open folder `dir`; a final link is followed when `follow`.
Result<FileMetadata> metadata_at(int dir, const std::string& name, bool follow);

// The identity of an open descriptor.
Result<FileId> id_of(int fd);

// A path holding a NUL byte cannot reach the system unchanged: it is refused with the system's
// text for an invalid argument rather than cut short at the NUL.
Result<void> check_path(const std::string& path);

// check_path, and for a path that came back from the page as text: a component holding U+FFFD
// may stand for a name that is not UTF-8 and was shown with U+FFFD. When more than one item of
// that component's folder reads as that text, the path cannot say which is meant, and it is
// refused with the system's text for an invalid argument rather than acting on the wrong one.
Result<void> check_path_text(const std::string& path);

// The metadata of the path itself; a final symbolic link is not followed.
Result<FileMetadata> own_metadata(const std::string& path);
// The metadata of what the path finally leads to, every link followed.
Result<FileMetadata> followed_metadata(const std::string& path);

// The folder the path leads to (links followed) and every folder above it up to the root, by
// identity: what ".." leads to, as the system sees it.
Result<std::vector<FileId>> folder_and_ancestors(const std::string& path);

// The path with every link, "." and ".." resolved, as the system sees it.
Result<std::string> resolved_path(const std::string& path);

} // namespace tovik::files
