/*
 * Runs the installer check from end to end on packages and AppImages signed with throwaway keys,
 * and the gpgv layer beneath it on its own. The fixture makes two keys, one to pin and one that
 * must not count, and the tests build their files in a scratch directory. Most of the work is
 * tables: a row names a file, the pinned key and the exact verdict expected, so a refusal for the
 * wrong reason fails too. The last test needs no keys, since it feeds written-out status lines to
 * the parser.
 */
#include "platform/installers/installer_signature.h"

#include "common/unique_fd.h"
#include "platform/installers/ar_archive.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>

namespace tovik::platform {
namespace {

using testing::read_file;
using testing::write_file;

// The keys are shared by the whole suite and made once, while the scratch directory belongs to a
// single test. Tests may therefore reuse file names, but must leave the keys as they found them.
class InstallerSignatureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        publisher = std::make_unique<testing::SigningKey>("publisher");
        stranger = std::make_unique<testing::SigningKey>("stranger");
    }
    static void TearDownTestSuite() {
        publisher.reset();
        stranger.reset();
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a gpg that does not work
        // shows up as this message instead of as a row of puzzling verdicts.
        ASSERT_TRUE(publisher->ok() && stranger->ok()) << "gpg could not make the test keys";
    }

    // Only the last part of the path goes in as the name, as verify_installer goes by its ending.
    // The descriptor stays open until the check has returned.
    static Result<void> verify(const std::string& path, const PublisherKey& key) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            return Error::os(errno);
        return verify_installer(fd.get(), std::filesystem::path(path).filename().string(), key);
    }
    // Success and refusal become one string, so that a table row can hold either as its expected
    // value.
    static std::string verdict(const std::string& path, const PublisherKey& key) {
        auto checked = verify(path, key);
        return checked ? "ok" : checked.error().text();
    }
    // Toggling the lowest bit is sure to change the byte, and the length stays the same, so
    // offsets measured in the original still hold in the copy. The copy ends in the same
    // extension, or verify_installer would refuse it by name before looking at the bytes. The
    // offset must lie inside the file.
    static std::string flipped(const std::string& path, std::size_t at) {
        std::string bytes = read_file(path);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        std::string copy = path + ".flipped" + std::filesystem::path(path).extension().string();
        write_file(copy, bytes);
        return copy;
    }

    static inline std::unique_ptr<testing::SigningKey> publisher;
    static inline std::unique_ptr<testing::SigningKey> stranger;
    testing::ScratchDir dir;
};

// The refusal texts tell the stages apart: not_a_package_text comes from the layout and format,
// not_signed_text from a missing origin signature or a member too many, signature_not_valid_text
// from the signature check itself.
TEST_F(InstallerSignatureTest, DebianPackagesByTheTable) {
    const auto& pinned = publisher->publisher_key();
    const std::string good = testing::make_deb(dir.path(), "good", publisher.get());
    const std::string foreign = testing::make_deb(dir.path(), "foreign", stranger.get());
    const std::string unsigned_deb = testing::make_deb(dir.path(), "plain", nullptr);
    // The helpers give an empty path when they fail, and going on with one would only test a file
    // that cannot be opened.
    ASSERT_FALSE(good.empty() || foreign.empty() || unsigned_deb.empty());

    // One more member behind the signature would be installed unsigned.
    const std::string extra = dir.path() + "/extra.deb";
    std::filesystem::copy_file(good, extra);
    write_file(dir.path() + "/payload", "unsigned\n");
    // ar's q appends without replacing anything, so the payload lands behind _gpgorigin, where
    // verify_deb's loop over the later members meets a name it does not know. The signature over
    // the first three members is still good.
    ASSERT_TRUE(testing::run_tool("ar", {"q", extra, dir.path() + "/payload"}));

    // Past the member limit the archive is no package at all, signed or not.
    const std::string crowded = dir.path() + "/crowded.deb";
    std::filesystem::copy_file(good, crowded);
    // The signed package has 4 members, so 13 more make 17. The expected text differs from that of
    // the single extra member above, which shows that the archive is turned away before the loop
    // over signature members is reached.
    for (int i = 0; i < 13; ++i) {
        const std::string piece = dir.path() + "/piece" + std::to_string(i);
        write_file(piece, "x");
        ASSERT_TRUE(testing::run_tool("ar", {"q", crowded, piece}));
    }

    // Another format version behind a good signature.
    std::vector<std::string> other_formats;
    // These packages carry the publisher's signature, so only the format check can refuse them.
    // "2.1\n" has the right length of 4 and gets as far as the comparison of bytes; the others are
    // 5, 3 and 5 bytes long and stop at the size.
    for (const std::string format : {"2.1\n", "2.0\n\n", "2.0", "2.0\r\n"}) {
        other_formats.push_back(testing::make_deb(
            dir.path(), "format" + std::to_string(other_formats.size()), publisher.get(), format));
        ASSERT_FALSE(other_formats.back().empty());
    }

    // Signed by the tool itself: the origin's signature, and a maintainer's beside it, either
    // before or after it; a maintainer's alone.
    const std::string by_tool = testing::make_deb(dir.path(), "tool", nullptr);
    // The order of the debsigs calls below is what sets the two mixed packages apart: the check
    // must not depend on which signature member comes first.
    const std::string origin_then_maint = testing::make_deb(dir.path(), "om", nullptr);
    const std::string maint_then_origin = testing::make_deb(dir.path(), "mo", nullptr);
    const std::string maint_only = testing::make_deb(dir.path(), "m", nullptr);
    ASSERT_TRUE(publisher->debsigs_sign(by_tool, "origin"));
    ASSERT_TRUE(publisher->debsigs_sign(origin_then_maint, "origin"));
    ASSERT_TRUE(stranger->debsigs_sign(origin_then_maint, "maint"));
    ASSERT_TRUE(stranger->debsigs_sign(maint_then_origin, "maint"));
    ASSERT_TRUE(publisher->debsigs_sign(maint_then_origin, "origin"));
    ASSERT_TRUE(publisher->debsigs_sign(maint_only, "maint"));
    // The maintainer's signature is not what counts: the origin's must be good.
    const std::string foreign_origin = testing::make_deb(dir.path(), "fo", nullptr);
    // The pinned key did sign this package, but in the maintainer's role. Were any signature by
    // the pinned key enough, this row would pass.
    ASSERT_TRUE(stranger->debsigs_sign(foreign_origin, "origin"));
    ASSERT_TRUE(publisher->debsigs_sign(foreign_origin, "maint"));

    UniqueFd fd(::open(good.c_str(), O_RDONLY | O_CLOEXEC));
    auto members = read_ar_members(fd.get());
    ASSERT_TRUE(members.ok()) << members.error().text();
    // Fatal, because the lines below index up to member 3.
    ASSERT_EQ(members->size(), 4u);
    EXPECT_EQ((*members)[0].name, "debian-binary");
    EXPECT_EQ((*members)[3].name, "_gpgorigin");
    const std::size_t in_data = (*members)[2].offset + (*members)[2].size / 2;
    const std::size_t in_control = (*members)[1].offset + 1;

    struct Case {
        std::string what, path;
        const PublisherKey* key;
        std::string expected;
    };
    // Both strings are empty, so present() is false. Its row uses the well-signed package, which
    // leaves the missing key as the only reason to refuse.
    const PublisherKey none;
    const Case cases[] = {
        {"signed by the publisher", good, &pinned, "ok"},
        {"one byte of data flipped", flipped(good, in_data), &pinned,
         std::string(signature_not_valid_text)},
        {"one byte of control flipped", flipped(good, in_control), &pinned,
         std::string(signature_not_valid_text)},
        {"signed by another key", foreign, &pinned, std::string(signature_not_valid_text)},
        {"not signed", unsigned_deb, &pinned, std::string(not_signed_text)},
        {"an unsigned member behind the signature", extra, &pinned, std::string(not_signed_text)},
        {"seventeen members", crowded, &pinned, std::string(not_a_package_text)},
        {"format 2.1", other_formats[0], &pinned, std::string(not_a_package_text)},
        {"format 2.0 and a second line feed", other_formats[1], &pinned,
         std::string(not_a_package_text)},
        {"format 2.0 without its line feed", other_formats[2], &pinned,
         std::string(not_a_package_text)},
        {"format 2.0 with CR LF", other_formats[3], &pinned, std::string(not_a_package_text)},
        {"signed by debsigs", by_tool, &pinned, "ok"},
        {"origin, then a maintainer's signature", origin_then_maint, &pinned, "ok"},
        {"a maintainer's signature, then the origin", maint_then_origin, &pinned, "ok"},
        {"only a maintainer's signature", maint_only, &pinned, std::string(not_signed_text)},
        {"another origin beside the publisher as maintainer", foreign_origin, &pinned,
         std::string(signature_not_valid_text)},
        {"a build without a key", good, &none, std::string(no_publisher_key_text)},
        {"the other key pinned", good, &stranger->publisher_key(),
         std::string(signature_not_valid_text)},
    };
    // Expectations here are not fatal, so one failing row does not hide the rest, and the trace
    // names the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdict(c.path, *c.key), c.expected);
    }
}

// Most files here end in .AppImage with capitals, so the rows also depend on the name being
// lower-cased before its ending is compared.
TEST_F(InstallerSignatureTest, AppImagesByTheTable) {
    const auto& pinned = publisher->publisher_key();
    const std::string program = TOVIK_MARKER_INSTALLER;
    const std::string good = testing::make_signed_elf(
        dir.path(), program, "Tovik.AppImage", publisher.get(), publisher->armored_public_key());
    std::filesystem::create_directory(dir.path() + "/f");
    // This file brings along the very key that verifies its signature. It must still be refused,
    // since the key to trust comes from the caller and not from the file.
    const std::string foreign_with_key =
        testing::make_signed_elf(dir.path() + "/f", program, "Other.AppImage", stranger.get(),
                                 stranger->armored_public_key());
    // As the AppImage signing tool signs: the digest in text mode.
    std::filesystem::create_directory(dir.path() + "/t");
    // Made without an embedded key, so a pass shows that .sig_key need not hold one. Its
    // counterpart by the other key shows that accepting text signatures does not loosen which key
    // counts.
    const std::string text_signed = testing::make_signed_elf(
        dir.path() + "/t", program, "Text.AppImage", publisher.get(), "", true);
    std::filesystem::create_directory(dir.path() + "/tf");
    const std::string text_foreign = testing::make_signed_elf(
        dir.path() + "/tf", program, "TextOther.AppImage", stranger.get(), "", true);
    ASSERT_FALSE(text_signed.empty() || text_foreign.empty());
    std::filesystem::create_directory(dir.path() + "/u");
    const std::string unsigned_elf =
        testing::make_signed_elf(dir.path() + "/u", program, "Plain.AppImage", nullptr);
    ASSERT_FALSE(good.empty() || foreign_with_key.empty() || unsigned_elf.empty());
    // The ending sends the script to verify_appimage, where the failure to find ELF sections is
    // reported as not signed rather than as a parser's error.
    const std::string not_elf = dir.path() + "/script.appimage";
    write_file(not_elf, "#!/bin/sh\necho hi\n");

    struct Case {
        std::string what, path;
        const PublisherKey* key;
        std::string expected;
    };
    const PublisherKey none;
    // Offset 200 lies behind the ELF header, which takes 64 bytes at most, so the section table
    // can still be located. The flipped byte changes the digest, and the refusal comes from the
    // signature.
    const Case cases[] = {
        {"signed by the publisher", good, &pinned, "ok"},
        {"one byte of code flipped", flipped(good, 200), &pinned,
         std::string(signature_not_valid_text)},
        {"text-signed by the publisher", text_signed, &pinned, "ok"},
        {"text-signed, one byte of code flipped", flipped(text_signed, 200), &pinned,
         std::string(signature_not_valid_text)},
        {"text-signed by another key", text_foreign, &pinned,
         std::string(signature_not_valid_text)},
        {"signed by another key, which it carries", foreign_with_key, &pinned,
         std::string(signature_not_valid_text)},
        {"no signature in its section", unsigned_elf, &pinned, std::string(not_signed_text)},
        {"not an ELF file", not_elf, &pinned, std::string(not_signed_text)},
        {"a build without a key", good, &none, std::string(no_publisher_key_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verdict(c.path, *c.key), c.expected);
    }
}

// The files are copies of a well-signed package and a key is pinned, so nothing but the name can
// cause the refusal. Setup.MSI covers endings in capitals.
TEST_F(InstallerSignatureTest, WindowsInstallersAndOtherNamesAreRefused) {
    const std::string good = testing::make_deb(dir.path(), "good", publisher.get());
    ASSERT_FALSE(good.empty());
    for (const char* name : {"setup.exe", "Setup.MSI"}) {
        SCOPED_TRACE(name);
        const std::string copy = dir.path() + "/" + name;
        std::filesystem::copy_file(good, copy);
        EXPECT_EQ(verdict(copy, publisher->publisher_key()), windows_installer_text);
    }
}

// A text signature is made over canonical line endings, so it would still hold for a file
// whose line feeds were turned into CR LF: only a binary signature covers the bytes themselves.
TEST_F(InstallerSignatureTest, TextSignaturesAreRefused) {
    // The same file is signed twice, and the two calls differ only in the last argument, which
    // asks for a text signature.
    const std::string signed_path = dir.path() + "/lines";
    write_file(signed_path, "first\nsecond\n");
    ASSERT_TRUE(publisher->sign_file(signed_path, dir.path() + "/text.sig", true, true));
    ASSERT_TRUE(publisher->sign_file(signed_path, dir.path() + "/binary.sig", true, false));
    struct Case {
        std::string what, signature, bytes;
        bool accepted;
    };
    // No class is passed to the check, so the default applies and only binary signatures count.
    // The second row fails because the bytes changed. The text rows fail on the class alone: CR LF
    // is the canonical line ending, so that signature would hold for both spellings of the file.
    const Case cases[] = {
        {"binary signature, same bytes", "binary.sig", "first\nsecond\n", true},
        {"binary signature, CR LF", "binary.sig", "first\r\nsecond\r\n", false},
        {"text signature, same bytes", "text.sig", "first\nsecond\n", false},
        {"text signature, CR LF", "text.sig", "first\r\nsecond\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so that each row hands out its bytes afresh: the first call
        // gives them all, the next one the empty piece that ends them.
        bool handed = false;
        auto checked = check_detached_signature(publisher->publisher_key(),
                                                read_file(dir.path() + "/" + c.signature),
                                                [&]() -> Result<std::string_view> {
                                                    if (handed)
                                                        return std::string_view();
                                                    handed = true;
                                                    return std::string_view(c.bytes);
                                                });
        EXPECT_EQ(checked.ok(), c.accepted) << (checked ? "" : checked.error().text());
    }
}

TEST(GpgvStatusTest, OnlyAValidSignatureOfThePinnedPrimaryKeyCounts) {
    const std::string fpr = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
    const std::string sub = "1111111111111111111111111111111111111111";
    // The first field is the key that made the signature, here a subkey, and the last is its
    // primary key. The two digits before the primary are the signature class.
    const std::string valid =
        "[GNUPG:] VALIDSIG " + sub + " 2026-12-31 1798675200 0 4 0 22 10 00 " + fpr + "\n";
    struct Case {
        std::string what, status;
        bool accepted;
    };
    // The other-primary row swaps the two fingerprints, so the pinned one stands where the signing
    // key belongs and must not match. The bad signature comes after the valid line and the missing
    // key before it: one good line is not enough, wherever the other stands.
    const Case cases[] = {
        {"valid, primary pinned", "[GNUPG:] GOODSIG X name\n" + valid, true},
        {"pinned in lower case", valid, true},
        {"no status at all", "", false},
        {"good but no VALIDSIG", "[GNUPG:] GOODSIG X name\n", false},
        {"valid by another primary key",
         "[GNUPG:] VALIDSIG " + fpr + " 2026-12-31 1 0 4 0 22 10 00 " + sub + "\n", false},
        {"a bad signature beside a valid one", valid + "[GNUPG:] BADSIG X name\n", false},
        {"a missing key beside a valid one", "[GNUPG:] ERRSIG X 22 10 00 1 9\n" + valid, false},
        {"a text signature",
         "[GNUPG:] VALIDSIG " + sub + " 2026-12-31 1798675200 0 4 0 22 10 01 " + fpr + "\n", false},
        {"written as a message, not a status line",
         "VALIDSIG " + sub + " 1 1 0 4 0 22 10 00 " + fpr + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is recognised by its title, so the two strings have to stay equal; if they part,
        // the row quietly runs with the upper-case fingerprint and tests nothing new.
        const std::string pinned =
            c.what == "pinned in lower case" ? "abcdef0123456789abcdef0123456789abcdef01" : fpr;
        EXPECT_EQ(status_shows_pinned_signature(c.status, pinned), c.accepted);
    }

    // Where text signatures are accepted: classes 00 and 01, and no other.
    for (const std::string signature_class : {"00", "01", "02", "1", "0x01"}) {
        SCOPED_TRACE(signature_class);
        const std::string status = "[GNUPG:] VALIDSIG " + sub +
                                   " 2026-12-31 1798675200 0 4 0 22 10 " + signature_class + " " +
                                   fpr + "\n";
        // "1" and "0x01" have the value of an accepted class but not its spelling, so the field
        // has to be compared as two digits and not parsed as a number.
        EXPECT_EQ(status_shows_pinned_signature(status, fpr, SignatureClass::BinaryOrText),
                  signature_class == "00" || signature_class == "01");
    }
}

} // namespace
} // namespace tovik::platform
