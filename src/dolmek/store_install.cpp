#include "dolmek/store_install.h"

#include "common/unique_fd.h"
#include "platform/installers/installer_signature.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::dolmek {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string file_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view holder_prefix = ".installing-";

// Once taken, the download leaves its name to the next begin: a begin of the same name would
// otherwise empty and refill the very file that is being checked and installed. It moves into
// a private folder of its own, which no cleaned name can reach (they never start with a dot).
Result<std::string> move_aside(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return Error::os(EINVAL);
    std::string holder = path.substr(0, slash + 1) + std::string(holder_prefix) + "XXXXXX";
    if (::mkdtemp(holder.data()) == nullptr)
        return Error::os(errno);
    std::string moved = holder + path.substr(slash);
    if (::rename(path.c_str(), moved.c_str()) != 0) {
        const int error = errno;
        (void)::rmdir(holder.c_str());
        return Error::os(error);
    }
    return moved;
}

// Deletes an installer, and the folder it was moved aside into (never the store's own folder).
void remove_installer(const std::string& path) {
    (void)::unlink(path.c_str());
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return;
    const std::string folder = path.substr(0, slash);
    if (file_name_of(folder).starts_with(holder_prefix))
        (void)::rmdir(folder.c_str());
}

// Owns the taken installer: deletes it when it goes, unless told to keep it.
class HeldInstaller {
  public:
    explicit HeldInstaller(const std::string& path) : path_(path) {}
    ~HeldInstaller() {
        if (!kept_)
            remove_installer(path_);
    }
    HeldInstaller(const HeldInstaller&) = delete;
    HeldInstaller& operator=(const HeldInstaller&) = delete;
    void keep() { kept_ = true; }

  private:
    const std::string& path_;
    bool kept_ = false;
};

} // namespace

Result<downloads::PendingDownload> take_store_download(downloads::StoreSlot& slot) {
    TRY_ASSIGN(downloads::PendingDownload download, downloads::take_download(slot));
    auto moved = move_aside(download.path);
    if (!moved) {
        (void)::unlink(download.path.c_str());
        return Error::message("incomplete download");
    }
    download.path = std::move(*moved);
    struct stat info {};
    const bool whole = ::stat(download.path.c_str(), &info) == 0 && info.st_size != 0 &&
                       static_cast<std::uint64_t>(info.st_size) == download.received &&
                       (download.total == 0 || download.total == download.received);
    if (!whole) {
        remove_installer(download.path);
        return Error::message("incomplete download");
    }
    return download;
}

Result<nlohmann::json> run_store_installer(const std::string& path,
                                           const platform::PublisherKey& key,
                                           const PackageInstaller& install) {
    // A refused file is never run, and a kind with no installer here never will be: there is
    // nothing to keep either for.
    HeldInstaller held(path);
    {
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        auto checked = file ? platform::verify_installer(file.get(), file_name_of(path), key)
                            : Result<void>(Error::os(errno));
        if (!checked)
            return std::move(checked).error();
    }
    if (!ascii_lower(path).ends_with(".deb"))
        return Error::os(ENOENT);
    auto code = install(path);
    if (!code) {
        held.keep();
        return std::move(code).error();
    }
    nlohmann::json answer = nlohmann::json::object();
    answer["exit"] = *code;
    return answer;
}

} // namespace tovik::dolmek
