/*
 * Receives a download in pieces and writes it to a file recorded in a slot. begin_download creates
 * the file and the record, append_chunk adds decoded bytes and moves the count, and the record is
 * later copied, taken out or cancelled. The record is read and changed only under the slot's lock,
 * and a failed lock ends the call with its error. ExitLine and UpdateSlot carry the state of a
 * started update, each behind a mutex of its own.
 */
#include "downloads/download_slot.h"

#include "common/unique_fd.h"
#include "common/utf8.h"
#include "downloads/base64_chunk.h"
#include "downloads/installer_name.h"
#include "platform/installers/user_temp_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tovik::downloads {

namespace {

// write may take only part of the bytes, so the loop drops what was taken and goes on: 5 of 8
// written leaves 3. A signal before the first byte repeats the call.
Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Ok{};
}

} // namespace

void ExitLine::bind(std::function<void(int)> request_exit) {
    std::scoped_lock lock(mutex_);
    request_ = std::move(request_exit);
}

bool ExitLine::request_exit(int code) {
    std::scoped_lock lock(mutex_);
    if (!request_)
        return false;
    // Called with the mutex held, so close() waits for a running request to return. The callback
    // must not use this line again, as std::mutex is not recursive.
    request_(code);
    return true;
}

void ExitLine::close() {
    std::scoped_lock lock(mutex_);
    request_ = nullptr;
}

std::optional<std::string> UpdateSlot::started_installer() const {
    std::scoped_lock lock(started_mutex_);
    return started_;
}

void UpdateSlot::set_started_installer(std::string path) {
    std::scoped_lock lock(started_mutex_);
    started_ = std::move(path);
    seal();
}

Result<std::string> begin_download(DownloadSlot& slot, std::string_view folder_name,
                                   std::string_view filename, std::optional<std::uint64_t> total) {
    TRY_ASSIGN(std::string name, installer_file_name(filename));
    if (slot.sealed())
        return Error::message(std::string(update_started_text));
    if (total && *total > max_download_bytes)
        return Error::message(std::string(larger_than_announced_text));
    TRY_ASSIGN(std::string folder, platform::user_temp_folder(folder_name));
    std::string path = folder + "/" + name;
    // Never through a link: the file is ours to empty, whatever stands at its name.
    UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Error::os(errno);
    file.reset();

    TRY_ASSIGN(auto guard, slot.lock().lock());
    *guard = PendingDownload{path, total.value_or(0), 0};
    return decode_utf8_lossy(path);
}

Result<PendingDownload> append_chunk(DownloadSlot& slot, std::string_view data) {
    TRY_ASSIGN(std::string bytes, decode_base64(data));
    // Held until the bytes are written and counted, so two chunks cannot interleave in the file.
    TRY_ASSIGN(auto guard, slot.lock().lock());
    if (slot.sealed())
        return Error::message(std::string(update_started_text));
    if (!guard->has_value())
        return Error::message("no download in progress");
    PendingDownload& download = **guard;
    const std::uint64_t limit = download.total != 0 ? download.total : max_download_bytes;
    // Subtracting avoids an overflowing sum, and the first test keeps the subtraction from
    // wrapping: with 3 of 10 received, 7 bytes fit and 8 do not.
    if (download.received > limit || bytes.size() > limit - download.received)
        return Error::message(std::string(larger_than_announced_text));
    // Without O_CREAT a file that was deleted gives an error, not a new file lacking its first
    // bytes.
    UniqueFd file(::open(download.path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return Error::os(errno);
    TRY_VOID(write_all(file.get(), bytes));
    download.received += bytes.size();
    file.reset();
    return download;
}

Result<void> cancel_download(DownloadSlot& slot) {
    TRY_ASSIGN(auto guard, slot.lock().lock());
    std::optional<PendingDownload> taken = std::exchange(*guard, std::nullopt);
    if (taken)
        (void)::unlink(taken->path.c_str());
    return Ok{};
}

Result<PendingDownload> peek_download(DownloadSlot& slot) {
    TRY_ASSIGN(auto guard, slot.lock().lock());
    if (!guard->has_value())
        return Error::message("no download in progress");
    return **guard;
}

Result<PendingDownload> take_download(DownloadSlot& slot) {
    TRY_ASSIGN(auto guard, slot.lock().lock());
    std::optional<PendingDownload> taken = std::exchange(*guard, std::nullopt);
    if (!taken)
        return Error::message("no download in progress");
    return std::move(*taken);
}

} // namespace tovik::downloads
