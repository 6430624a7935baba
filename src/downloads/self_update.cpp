/*
 * Starts a finished update download and then ends the application. update_install compares the
 * file with the slot's record, verifies its signature, starts it, and leaves a detached thread to
 * ask for the exit after a delay. The download is only peeked at, so a failed step leaves it in
 * the slot. Once an installer has started, its path is remembered and later calls return it.
 */
#include "downloads/self_update.h"

#include "common/unique_fd.h"
#include "common/utf8.h"
#include "platform/installers/detached_start.h"
#include "platform/installers/exec_verified.h"
#include "platform/installers/installer_signature.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace tovik::downloads {

namespace {

std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the name is lowered, so the ending must be given in lower case.
bool ends_with_ascii_lower(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size())
        return false;
    auto tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

[[noreturn]] void fatal(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    std::_Exit(101);
}

} // namespace

void exit_after_installer(std::shared_ptr<ExitLine> line) {
    std::this_thread::sleep_for(exit_delay);
    if (line->request_exit(0))
        return;
    // _Exit skips the usual cleanup, including the flushing of stdio buffers, so they are flushed
    // first.
    std::fflush(nullptr);
    std::_Exit(0);
}

Result<std::string> update_install(UpdateSlot& slot, const platform::PublisherKey& key,
                                   std::function<void(int)> request_exit) {
    TRY_ASSIGN(PendingDownload download, peek_download(slot));
    if (auto started = slot.started_installer())
        return *started;

    struct stat info {};
    if (::stat(download.path.c_str(), &info) != 0 || info.st_size == 0 ||
        static_cast<std::uint64_t>(info.st_size) != download.received)
        return Error::message("incomplete download");
    if (download.total != 0 && download.total != download.received)
        return Error::message("size mismatch");

    // What is checked is what starts: one descriptor for both, opened without following a link.
    UniqueFd file(::open(download.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The size is checked again on the open descriptor, because the file at the path may have
    // changed since the stat above.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != download.received)
        return Error::message("incomplete download");
    const std::string name = file_name_of(download.path);
    TRY_VOID(platform::verify_installer(file.get(), name, key));

    // Windows installers never pass the check here, so only the two Linux ways remain.
    auto started = ends_with_ascii_lower(name, ".appimage")
                       ? platform::start_from_descriptor(file.get(), download.path)
                       : platform::open_with_desktop(download.path);
    if (!started)
        return Error::message("Failed to start installer: " + started.error().text());

    std::string answer = decode_utf8_lossy(download.path);
    // This also seals the slot, so later chunks cannot alter a file the desktop may still have to
    // read.
    slot.set_started_installer(answer);
    // Bound before the thread starts; an unbound line would answer false and send the thread to
    // _Exit.
    slot.exit_line()->bind(std::move(request_exit));
    try {
        // The thread shares ownership of the line, which therefore outlives the slot if that goes
        // first.
        std::thread(exit_after_installer, slot.exit_line()).detach();
    } catch (const std::system_error&) {
        fatal("failed to spawn thread");
    }
    return answer;
}

} // namespace tovik::downloads
