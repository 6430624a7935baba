/*
 * Makes OpenPGP keys and signed packages by running the real command-line tools in scratch
 * folders. Each SigningKey owns a GnuPG home, and load() reads the fingerprint and the public
 * keyring out of it once a key is there. make_deb and make_signed_elf first build an unsigned
 * file, then have sign_file sign bytes taken from it and put the signature inside. A tool that
 * fails shows up as an empty string or false, without a reason, so callers have to check what they
 * get.
 */
#include "platform/installers/testing/signing_fixture.h"

#include "common/unique_fd.h"
#include "platform/installers/elf_sections.h"
#include "platform/installers/installer_signature.h"
#include "platform/process/run_capture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::platform::testing {

namespace {

// Both sections get their full size when they are added, so the signature can later be written in
// place without moving anything else in the file.
constexpr std::size_t signature_section_bytes = 4096;
constexpr std::size_t key_section_bytes = 8192;

std::string make_temp(const char* stem) {
    // mkdtemp replaces the six X in this buffer, so the same string comes back as the folder's
    // real name; on failure the result is empty.
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

} // namespace

bool run_tool(const std::string& program, const std::vector<std::string>& args,
              std::string* output) {
    process::RunOptions options;
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    auto run = process::run_capture(program, args, options);
    if (!run)
        return false;
    // The output is handed over before the status is judged: a tool that ran and failed still
    // fills it, while one that could not be run leaves it as it was.
    if (output)
        *output = run->output;
    return run->status.success();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ScratchDir::ScratchDir() : path_(make_temp("tovik-sig-test")) {}
ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The arguments after the user id are the algorithm, the usage and the expiry. If gpg fails,
// load() is skipped, the fingerprint stays empty and ok() answers false.
SigningKey::SigningKey(const std::string& name) : home_(make_temp("tovik-gpg")) {
    bool made = false;
    gpg({"--quick-generate-key", name + " <" + name + "@tovik.invalid>", "ed25519", "sign",
         "never"},
        &made);
    if (made)
        load();
}

std::unique_ptr<SigningKey> SigningKey::from_home(const std::string& home) {
    // A copy of its own (files only, no agent sockets), so tests running side by side never
    // share a home, its locks or its agent.
    std::unique_ptr<SigningKey> key(new SigningKey());
    // The private constructor makes neither a home nor a key, so the home must be set before
    // load() runs gpg in it.
    key->home_ = make_temp("tovik-gpg");
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The path relative to `home` keeps the layout: "sub/x" there becomes "sub/x" in the copy.
        // The walk meets a folder before its contents, so the target folder exists by the time a
        // file is copied into it.
        const auto target = std::filesystem::path(key->home_) / it->path().lexically_relative(home);
        if (it->is_directory())
            std::filesystem::create_directories(target);
        else if (it->is_regular_file())
            std::filesystem::copy_file(it->path(), target);
    }
    key->load();
    return key;
}

void SigningKey::load() {
    std::string listing = gpg({"--with-colons", "--list-keys"});
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // The first fpr record belongs to the primary key; those of subkeys follow it, so the loop
        // stops here.
        if (line.rfind("fpr:", 0) == 0) {
            // fpr:::::::::<fingerprint>:
            auto end = line.find_last_of(':');
            // The fingerprint lies between the last two colons. In "fpr:::::::::ABCD:" `end` is 16
            // and `start` is 11, so substr(12, 4) gives "ABCD".
            auto start = line.find_last_of(':', end - 1);
            key_.fingerprint = line.substr(start + 1, end - start - 1);
            break;
        }
    }
    // Exported without --armor, so the keyring holds binary OpenPGP data; armored_public_key()
    // gives the text form of the same key.
    key_.keyring = gpg({"--export", key_.fingerprint});
}

SigningKey::~SigningKey() {
    // An agent started for this home outlives the gpg call that started it, so it is stopped
    // before its folder is removed.
    run_tool("gpgconf", {"--homedir", home_, "--kill", "all"});
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

std::string SigningKey::gpg(const std::vector<std::string>& args, bool* ok) const {
    process::RunOptions options;
    options.environment =
        std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C", "GNUPGHOME=" + home_};
    // Batch mode and the loopback pinentry keep gpg from prompting, which would hang a test with
    // nobody to answer.
    std::vector<std::string> all{"--batch",  "--quiet",      "--no-tty", "--pinentry-mode",
                                 "loopback", "--passphrase", ""};
    all.insert(all.end(), args.begin(), args.end());
    // The output is kept apart from the diagnostics through a file.
    const std::string out = home_ + "/out";
    // A file left by the previous call must not pass for this call's output, and in batch mode gpg
    // will not overwrite one.
    std::filesystem::remove(out);
    // gpg wants options ahead of the command and its files, so --output goes to the front and the
    // caller's arguments stay last.
    all.insert(all.begin(), {"--output", out});
    auto run = process::run_capture("gpg", all, options);
    bool success = run && run->status.success();
    if (ok)
        *ok = success;
    // Without an output file the captured text is returned instead, so a result that is not empty
    // does not prove success; `ok` does.
    if (std::filesystem::exists(out))
        return read_file(out);
    return run ? run->output : std::string();
}

std::string SigningKey::armored_public_key() const {
    return gpg({"--armor", "--export", key_.fingerprint});
}

bool SigningKey::sign_file(const std::string& path, const std::string& signature_path, bool armor,
                           bool text) const {
    bool ok = false;
    std::vector<std::string> args{"--local-user", key_.fingerprint, "--detach-sign"};
    if (armor)
        args.insert(args.begin(), "--armor");
    if (text)
        args.insert(args.begin(), "--textmode");
    args.push_back(path);
    std::string signature = gpg(args, &ok);
    // Written even when gpg failed, so the return value, not the file's existence, tells whether
    // there is a signature.
    write_file(signature_path, signature);
    return ok && !signature.empty();
}

// debsigs runs gpg by itself, so it finds the key through GNUPGHOME in its environment and not
// through gpg().
bool SigningKey::debsigs_sign(const std::string& deb, const std::string& type) const {
    process::RunOptions options;
    options.environment =
        std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C", "GNUPGHOME=" + home_};
    auto run = process::run_capture(
        "debsigs", {"--sign=" + type, "--default-key=" + key_.fingerprint, deb}, options);
    return run && run->status.success();
}

std::string make_deb(const std::string& dir, const std::string& name, const SigningKey* signer,
                     const std::string& format) {
    const std::string root = dir + "/" + name + "-root";
    std::filesystem::create_directories(root + "/DEBIAN");
    std::filesystem::create_directories(root + "/opt/" + name);
    write_file(root + "/DEBIAN/control", "Package: " + name +
                                             "\nVersion: 1.0\nArchitecture: all\n"
                                             "Maintainer: Tovik Tests <tests@tovik.invalid>\n"
                                             "Description: a test package\n");
    write_file(root + "/opt/" + name + "/readme", "hello\n");
    const std::string deb = dir + "/" + name + ".deb";
    // -Zxz fixes the member names to control.tar.xz and data.tar.xz, which the repacking below
    // relies on. --root-owner-group records root as the owner without the test being root.
    if (!run_tool("dpkg-deb", {"--root-owner-group", "-Zxz", "--build", root, deb}))
        return {};
    const std::string parts = dir + "/" + name + "-parts";
    std::filesystem::create_directories(parts);
    process::RunOptions in_parts;
    in_parts.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    in_parts.working_directory = parts;
    if (format != "2.0\n") {
        // The same members in a new archive, behind another debian-binary.
        std::vector<std::string> members{"debian-binary", "control.tar.xz", "data.tar.xz"};
        for (const auto& member : members) {
            std::string bytes;
            if (!run_tool("ar", {"p", deb, member}, &bytes))
                return {};
            write_file(parts + "/" + member, member == "debian-binary" ? format : bytes);
        }
        // ar's "q" appends to an archive that exists, so the old one has to go first. The order of
        // `members` keeps debian-binary in front, where the package format requires it.
        std::filesystem::remove(deb);
        std::vector<std::string> args{"qc", deb};
        args.insert(args.end(), members.begin(), members.end());
        auto made = process::run_capture("ar", args, in_parts);
        if (!made || !made->status.success())
            return {};
    }
    if (!signer)
        return deb;
    std::string listing;
    if (!run_tool("ar", {"t", deb}, &listing))
        return {};
    std::string joined;
    std::istringstream names(listing);
    std::string member;
    // What gets signed is the members' contents joined in archive order, without ar's headers.
    // This runs after any repacking, so a changed debian-binary is covered by the signature too.
    while (std::getline(names, member)) {
        std::string bytes;
        if (!run_tool("ar", {"p", deb, member}, &bytes))
            return {};
        joined += bytes;
    }
    write_file(parts + "/signed", joined);
    if (!signer->sign_file(parts + "/signed", parts + "/_gpgorigin"))
        return {};
    // ar stores a member under the name it is given, so it is added from inside its folder.
    auto added = process::run_capture("ar", {"q", deb, "_gpgorigin"}, in_parts);
    if (!added || !added->status.success())
        return {};
    return deb;
}

std::string make_signed_elf(const std::string& dir, const std::string& program,
                            const std::string& file_name, const SigningKey* signer,
                            const std::string& embedded_key, bool text) {
    const std::string zeros_sig = dir + "/zeros-sig";
    const std::string key_file = dir + "/sig-key";
    write_file(zeros_sig, std::string(signature_section_bytes, '\0'));
    std::string key_bytes = embedded_key;
    // Pads a shorter key with zero bytes, and cuts a longer one, to exactly 8192 bytes.
    key_bytes.resize(key_section_bytes, '\0');
    write_file(key_file, key_bytes);
    const std::string out = dir + "/" + file_name;
    if (!run_tool("objcopy",
                  {"--add-section", ".sha256_sig=" + zeros_sig, "--set-section-flags",
                   ".sha256_sig=noload,readonly", "--add-section", ".sig_key=" + key_file,
                   "--set-section-flags", ".sig_key=noload,readonly", program, out}))
        return {};
    ::chmod(out.c_str(), 0755);
    if (!signer)
        return out;
    UniqueFd fd(::open(out.c_str(), O_RDWR | O_CLOEXEC));
    // The order matters: the digest is taken with the key already embedded and the signature
    // section still all zeros, and the signature is the only thing written to the file afterwards.
    auto digest = appimage_digest(fd.get());
    auto ranges = elf_section_ranges(fd.get(), {".sha256_sig"});
    if (!digest || !ranges || !(*ranges)[0])
        return {};
    write_file(dir + "/digest", *digest);
    if (!signer->sign_file(dir + "/digest", dir + "/digest.asc", true, text))
        return {};
    std::string signature = read_file(dir + "/digest.asc");
    // A longer signature would run over whatever follows the section; a shorter one leaves zeros
    // after it.
    if (signature.size() > (*ranges)[0]->size)
        return {};
    if (::pwrite(fd.get(), signature.data(), signature.size(),
                 static_cast<off_t>((*ranges)[0]->offset)) !=
        static_cast<ssize_t>(signature.size()))
        return {};
    return out;
}

} // namespace tovik::platform::testing
