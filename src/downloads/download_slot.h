// The two download slots: a page streams an installer into one of them in base64 chunks, then
// asks for the install. Each slot holds at most one download behind its own lock.
#pragma once

#include "common/poison_lock.h"
#include "common/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::downloads {

struct PendingDownload {
    std::string path;        // the slot's folder joined with the cleaned name
    std::uint64_t total = 0; // announced at begin; 0 when the page gave none
    std::uint64_t received = 0;
};

inline constexpr std::string_view update_started_text = "update already started";

// The most a slot takes, announced or not. A page that could append without end would fill the
// user's disk; no installer comes near this size.
inline constexpr std::uint64_t max_download_bytes = std::uint64_t{16} << 30;
inline constexpr std::string_view larger_than_announced_text = "download larger than announced";

class DownloadSlot {
  public:
    PoisonLock<std::optional<PendingDownload>>& lock() { return lock_; }
    // Set once an installer started from the slot's file: from then on begin and chunk change
    // nothing, since an installer handed over by path (xdg-open) reads the file later.
    bool sealed() const { return sealed_; }
    void seal() { sealed_ = true; }

  private:
    PoisonLock<std::optional<PendingDownload>> lock_;
    std::atomic<bool> sealed_{false};
};

// Where the delayed exit after a started update goes. The window shell drops its managed states
// before its event loop, and the update slot closes this line then, so an exit request never
// reaches a shell that is already gone.
class ExitLine {
  public:
    void bind(std::function<void(int)> request_exit);
    // False once the line is closed (or was never bound).
    bool request_exit(int code);
    void close();

  private:
    std::mutex mutex_;
    std::function<void(int)> request_;
};

class UpdateSlot : public DownloadSlot {
  public:
    UpdateSlot() = default;
    ~UpdateSlot() { exit_line_->close(); }
    UpdateSlot(const UpdateSlot&) = delete;
    UpdateSlot& operator=(const UpdateSlot&) = delete;

    const std::shared_ptr<ExitLine>& exit_line() const { return exit_line_; }
    // The installer started while the exit is pending; a second install starts nothing more.
    std::optional<std::string> started_installer() const;
    void set_started_installer(std::string path);

  private:
    std::shared_ptr<ExitLine> exit_line_ = std::make_shared<ExitLine>();
    mutable std::mutex started_mutex_;
    std::optional<std::string> started_;
};

class StoreSlot : public DownloadSlot {};

inline constexpr std::string_view update_folder_name = "tovik-update";
inline constexpr std::string_view store_folder_name = "tovik-dolmek";

// Cleans the name, makes the folder in the user's temporary directory, creates (or empties) the
// file and puts a fresh download into the slot; an earlier one is forgotten, its file kept.
// Returns the file's path as text. A sealed slot answers update_started_text; a total above
// max_download_bytes is refused with larger_than_announced_text before anything is created.
Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                   std::string_view filename, std::optional<std::uint64_t> total);

// Decodes `data` and appends it to the slot's file; returns the slot's download afterwards.
// A sealed slot answers update_started_text. A chunk that would take the file past the announced
// total (past max_download_bytes when none was announced) is refused whole with
// larger_than_announced_text, and the slot and the file stay as they were.
Result<PendingDownload> append_chunk(DownloadSlot& slot, std::string_view data);

// Empties the slot and deletes its file (a failure to delete is ignored).
Result<void> cancel_download(DownloadSlot& slot);

// A copy of the slot's download, which stays in the slot.
Result<PendingDownload> peek_download(DownloadSlot& slot);
// The slot's download, taken out: the slot is empty afterwards.
Result<PendingDownload> take_download(DownloadSlot& slot);

} // namespace tovik::downloads
