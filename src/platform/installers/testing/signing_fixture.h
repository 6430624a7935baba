// Signed installers made at test time: an OpenPGP key generated in a scratch GNUPGHOME, a .deb
// built by dpkg-deb with its origin signature member, and an ELF with its signature section.
#pragma once

#include "platform/installers/gpgv_check.h"

#include <memory>
#include <string>
#include <vector>

namespace tovik::platform::testing {

class SigningKey {
  public:
    // A new key; `name` tells the keys of one test apart.
    explicit SigningKey(const std::string& name);
    // The key already in the GnuPG home `home`, used from a copy: `home` is left as it is.
    static std::unique_ptr<SigningKey> from_home(const std::string& home);
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    bool ok() const { return !key_.fingerprint.empty(); }
    const PublisherKey& publisher_key() const { return key_; }
    // The public key, armoured, as a signer would embed it.
    std::string armored_public_key() const;
    // A detached signature of the file at `path`, written to `signature_path`; `text` makes it
    // a text signature, which gpg computes over canonical line endings.
    bool sign_file(const std::string& path, const std::string& signature_path, bool armor = true,
                   bool text = false) const;
    // Adds a signature member of `type` ("origin", "maint") to the package, as debsigs does.
    bool debsigs_sign(const std::string& deb, const std::string& type) const;

  private:
    SigningKey() = default;
    void load();
    std::string gpg(const std::vector<std::string>& args, bool* ok = nullptr) const;
    std::string home_;
    PublisherKey key_;
};

// A scratch folder, removed at the end of the test.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Runs a tool with a replaced environment; empty text when it fails.
bool run_tool(const std::string& program, const std::vector<std::string>& args,
              std::string* output = nullptr);

// A .deb of the package `name` in `dir`; when `signer` is given, with "_gpgorigin" appended.
// `format` is the content of its debian-binary member.
std::string make_deb(const std::string& dir, const std::string& name, const SigningKey* signer,
                     const std::string& format = "2.0\n");

// A copy of `program` with empty ".sha256_sig" and ".sig_key" sections; when `signer` is given,
// signed by it, with `embedded_key` (armoured) in ".sig_key". `text` signs the digest as the
// AppImage signing tool does: its 64 characters, no line ending, in text mode.
std::string make_signed_elf(const std::string& dir, const std::string& program,
                            const std::string& file_name, const SigningKey* signer,
                            const std::string& embedded_key = "", bool text = false);

} // namespace tovik::platform::testing
