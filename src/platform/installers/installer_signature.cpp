/*
 * Finds out whether the installer open on a descriptor is signed by the pinned publisher key.
 * verify_installer picks the route from the file name. verify_deb settles the archive's layout
 * first and then streams the signed members through ranges_reader, while verify_appimage hashes
 * the file with its signature sections blanked and hands over the digest as text. Both routes
 * bound the signature's size before reading it and end in check_detached_signature, whose verdict
 * they return as it is.
 */
#include "platform/installers/installer_signature.h"

#include "platform/installers/ar_archive.h"
#include "platform/installers/elf_sections.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovik::platform {

namespace {

constexpr std::uint64_t max_signature_bytes = 64 * 1024;
constexpr std::size_t block_bytes = 256 * 1024;
constexpr std::string_view package_format = "2.0\n";

// Changes A to Z only, whatever the locale, so the other bytes of a UTF-8 name pass as they are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Zero means the end of the file. A short read is no error, so callers loop or take what came; a
// read broken off by a signal is repeated here. The descriptor's own position is neither used nor
// moved.
Result<std::size_t> pread_some(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return Error::os(errno);
    }
}

// The whole range is allocated up front, so callers check its size first. A file that ends inside
// the range is an error, not a string padded with zeros.
Result<std::string> read_range(int fd, FileRange range) {
    std::string bytes(range.size, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        TRY_ASSIGN(std::size_t got,
                   pread_some(fd, bytes.data() + done, bytes.size() - done, range.offset + done));
        if (got == 0)
            return Error::message("installer file ended early");
        done += got;
    }
    return bytes;
}

// The bytes of `ranges`, one after the other, a block at a time.
SignedBytes ranges_reader(int fd, std::vector<FileRange> ranges) {
    // std::function copies what it holds, so the position lives behind shared pointers and copies
    // of the reader go on from the same place. The buffer is reused: a piece is good only until
    // the next call.
    auto buffer = std::make_shared<std::string>(block_bytes, '\0');
    auto index = std::make_shared<std::size_t>(0);
    auto done = std::make_shared<std::uint64_t>(0);
    return [=]() -> Result<std::string_view> {
        // Ranges of size 0 are stepped over, since an empty piece would end the stream: with sizes
        // 4, 0 and 10 the third range follows straight on the first.
        while (*index < ranges.size() && *done == ranges[*index].size) {
            ++*index;
            *done = 0;
        }
        if (*index == ranges.size())
            return std::string_view();
        const FileRange& range = ranges[*index];
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, range.size - *done));
        TRY_ASSIGN(std::size_t got, pread_some(fd, buffer->data(), want, range.offset + *done));
        if (got == 0)
            return Error::message("installer file ended early");
        *done += got;
        return std::string_view(buffer->data(), got);
    };
}

// data.tar and data.tar.xz match the stem data.tar, data.tarball does not. The index is in range,
// because an equal name has already given true.
bool is_member(std::string_view name, std::string_view stem) {
    return name == stem || (name.starts_with(stem) && name[stem.size()] == '.');
}

Result<void> verify_deb(int fd, const PublisherKey& key) {
    TRY_ASSIGN(auto members, read_ar_members(fd));
    // debian-binary first, then control and data, then the signatures: nothing else.
    if (members.size() < 3 || members[0].name != "debian-binary" ||
        !is_member(members[1].name, "control.tar") || !is_member(members[2].name, "data.tar"))
        return Error::message(std::string(not_a_package_text));
    // Only the one format we check: under another format version dpkg might read the members
    // otherwise than this check did.
    if (members[0].size != package_format.size())
        return Error::message(std::string(not_a_package_text));
    TRY_ASSIGN(std::string format, read_range(fd, {members[0].offset, members[0].size}));
    if (format != package_format)
        return Error::message(std::string(not_a_package_text));
    // A maintainer's signature, as debsigs adds it beside the origin's, signs the same three
    // members; it vouches for nothing here, since only the origin's key is pinned.
    std::optional<ArMember> origin;
    // Like origin, this makes a second member of the same name fall through to the refusal, so
    // there is no question which of two origin signatures was checked.
    bool maintainer = false;
    for (std::size_t i = 3; i < members.size(); ++i) {
        if (members[i].name == "_gpgorigin" && !origin)
            origin = members[i];
        else if (members[i].name == "_gpgmaint" && !maintainer)
            maintainer = true;
        else
            return Error::message(std::string(not_signed_text));
    }
    if (!origin || origin->size == 0)
        return Error::message(std::string(not_signed_text));
    if (origin->size > max_signature_bytes)
        return Error::message(std::string(signature_not_valid_text));
    TRY_ASSIGN(std::string signature, read_range(fd, {origin->offset, origin->size}));
    std::vector<FileRange> signed_ranges;
    for (std::size_t i = 0; i < 3; ++i)
        signed_ranges.push_back({members[i].offset, members[i].size});
    return check_detached_signature(key, signature, ranges_reader(fd, std::move(signed_ranges)));
}

// The order of the names is the order of the results: verify_appimage takes index 0 as the
// signature.
Result<std::vector<std::optional<FileRange>>> appimage_sections(int fd) {
    return elf_section_ranges(fd, {".sha256_sig", ".sig_key"});
}

Result<std::string> digest_without(int fd, const std::vector<FileRange>& blanked) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Error::os(errno);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error::message("SHA-256 is unavailable");
    std::string buffer(block_bytes, '\0');
    const auto size = static_cast<std::uint64_t>(info.st_size);
    for (std::uint64_t at = 0; at < size;) {
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, size - at));
        TRY_ASSIGN(std::size_t got, pread_some(fd, buffer.data(), want, at));
        if (got == 0)
            return Error::message("installer file ended early");
        // Each range is clipped to this block, as it may straddle two. A range at 262100 of 100
        // bytes blanks 44 bytes at the end of the first full block and 56 at the start of the
        // second; without overlap, from is not below to and the loop does nothing. Blanking has to
        // come before the update below.
        for (const FileRange& range : blanked) {
            std::uint64_t from = std::max(at, range.offset);
            std::uint64_t to = std::min(at + got, range.offset + range.size);
            for (std::uint64_t i = from; i < to; ++i)
                buffer[i - at] = '\0';
        }
        EVP_DigestUpdate(context.get(), buffer.data(), got);
        at += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

// The check and appimage_digest both come through here, so they agree on which bytes are blanked.
// A section the file lacks blanks nothing.
Result<std::string> appimage_digest_of(int fd,
                                       const std::vector<std::optional<FileRange>>& ranges) {
    std::vector<FileRange> blanked;
    for (const auto& range : ranges)
        if (range)
            blanked.push_back(*range);
    return digest_without(fd, blanked);
}

Result<void> verify_appimage(int fd, const PublisherKey& key) {
    auto sections = appimage_sections(fd);
    if (!sections)
        return Error::message(std::string(not_signed_text));
    const auto& signature_range = (*sections)[0];
    if (!signature_range || signature_range->size == 0)
        return Error::message(std::string(not_signed_text));
    if (signature_range->size > max_signature_bytes)
        return Error::message(std::string(signature_not_valid_text));
    TRY_ASSIGN(std::string signature, read_range(fd, *signature_range));
    // The section may be larger than the signature, with zeros behind it: 800 bytes in a section
    // of 1024 are cut to 800. Without a NUL, find gives npos, min turns that into the size, and
    // nothing is erased. A section that starts with a NUL counts as unsigned.
    signature.erase(std::min(signature.size(), signature.find('\0')));
    if (signature.empty())
        return Error::message(std::string(not_signed_text));
    TRY_ASSIGN(std::string digest, appimage_digest_of(fd, *sections));
    bool handed = false;
    // The signing tool signs the digest in text mode. The digest holds no line ending, so a text
    // signature of it covers exactly its bytes, as a binary one does.
    return check_detached_signature(
        key, signature,
        [&]() -> Result<std::string_view> {
            if (handed)
                return std::string_view();
            handed = true;
            return std::string_view(digest);
        },
        SignatureClass::BinaryOrText);
}

} // namespace

Result<std::string> appimage_digest(int fd) {
    TRY_ASSIGN(auto sections, appimage_sections(fd));
    return appimage_digest_of(fd, sections);
}

// Windows endings are sorted out before the key is looked at, so they give the same answer in a
// build without one.
Result<void> verify_installer(int fd, std::string_view file_name, const PublisherKey& key) {
    const std::string lower = ascii_lower(file_name);
    if (lower.ends_with(".exe") || lower.ends_with(".msi"))
        return Error::message(std::string(windows_installer_text));
    // Fail closed: a build without a key starts nothing.
    if (!key.present())
        return Error::message(std::string(no_publisher_key_text));
    if (lower.ends_with(".deb"))
        return verify_deb(fd, key);
    if (lower.ends_with(".appimage"))
        return verify_appimage(fd, key);
    return Error::message(std::string(not_signed_text));
}

} // namespace tovik::platform
