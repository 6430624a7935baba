// Reading the names in one folder, with the type the folder itself records for each.
#pragma once

#include "common/result.h"

#include <dirent.h>
#include <memory>
#include <optional>
#include <string>

namespace tovik::files {

struct DirectoryItem {
    std::string name; // the raw bytes of the name, never "." or ".."
    // A folder by its own metadata: a link to a folder is not one.
    bool is_directory = false;
};

class DirectoryReader {
  public:
    // Fails with the system's error text: missing, not a folder, no permission.
    static Result<DirectoryReader> open(const std::string& path);
    // The folder `name` inside the open folder `dir` ("." for that folder itself); a final link
    // is followed only when `follow`.
    static Result<DirectoryReader> open_at(int dir, const std::string& name, bool follow = true);

    // The descriptor of the folder being read, for the *at system calls.
    int fd() const { return ::dirfd(dir_.get()); }

    // The next item in the system's order; nothing at the end or when reading fails.
    std::optional<DirectoryItem> next();

  private:
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    explicit DirectoryReader(DIR* dir) : dir_(dir) {}
    std::unique_ptr<DIR, Closer> dir_;
};

} // namespace tovik::files
