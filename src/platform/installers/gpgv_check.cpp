/*
 * Checks a detached signature by running gpgv on scratch copies of the publisher's keyring and the
 * signature, then reading its status lines. The signed bytes are streamed to gpgv's standard input
 * while the status text is collected from its standard output. A signature passes only if gpgv
 * exits with success and the status lines name the pinned key. The scratch folder lives until
 * check_detached_signature returns, which is after gpgv was waited for.
 */
#include "platform/installers/gpgv_check.h"

#include "common/unique_fd.h"
#include "platform/installers/user_temp_dir.h"
#include "platform/process/argv_pointers.h"
#include "platform/process/child_process.h"
#include "platform/process/program_lookup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovik::platform {

namespace {

// A private scratch folder for gpgv's files, removed again whatever happens.
class Scratch {
  public:
    static Result<Scratch> make() {
        TRY_ASSIGN(std::string base, user_temp_base());
        std::string pattern = base + "/tovik-gpgv-XXXXXX";
        // mkdtemp creates the folder for our user alone and writes its real name over the X
        // characters, so `pattern` is the path from here on.
        if (::mkdtemp(pattern.data()) == nullptr)
            return Error::os(errno);
        return Scratch(std::move(pattern));
    }
    // The moved-from object is left with an empty path, which its destructor takes as nothing to
    // remove. Otherwise the folder would vanish while the new owner still uses it.
    Scratch(Scratch&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Scratch(const Scratch&) = delete;
    ~Scratch() {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    explicit Scratch(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

Result<void> write_file(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the open fail if anything already has this name, so an existing file is never
    // written through.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return Error::os(errno);
    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Ok{};
}

// Changes ASCII letters only, whatever the locale, so that hex fingerprints compare equal in
// either case.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A run of spaces leaves no empty fields: "a  b" gives "a" and "b". The fields are views into the
// line's text, which must outlive them.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        auto space = line.find(' ');
        if (space != 0)
            fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

// gpgv's standard input is one end of a socket pair rather than a pipe: a gpgv that stops
// reading early then costs us an EPIPE from send(MSG_NOSIGNAL), not a SIGPIPE.
Result<process::ChildProcess> start_gpgv(const std::vector<std::string>& args, int input,
                                         int status) {
    // This is the child's whole environment, so a GNUPGHOME of ours does not reach gpgv.
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    TRY_ASSIGN(std::string program, process::find_program("gpgv", "/usr/bin:/bin"));
    // The child performs these actions in the order they are added. The two descriptors must be
    // copied to 0 and 1 before everything from 3 up is closed, and the copies made by dup2 do not
    // carry close-on-exec.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return Error::os(ENOMEM);
    struct Destroy {
        posix_spawn_file_actions_t* actions;
        ~Destroy() { ::posix_spawn_file_actions_destroy(actions); }
    } destroy{&actions};
    ::posix_spawn_file_actions_adddup2(&actions, input, 0);
    ::posix_spawn_file_actions_adddup2(&actions, status, 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // Signal handling is reset in the child, since ignored and blocked signals would otherwise be
    // inherited across the exec.
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes,
                               static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    std::vector<std::string> argv_texts{"gpgv"};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    auto argv = process::pointers_to(argv_texts);
    auto envp = process::pointers_to(environment);
    pid_t pid = -1;
    int code =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno.
    if (code != 0)
        return Error::os(code);
    return process::ChildProcess(pid, UniqueFd());
}

// Feeds the bytes to gpgv while collecting its status lines, so neither side can block the other.
Result<std::string> exchange(int input, int status, const SignedBytes& next) {
    std::string collected;
    std::string_view pending;
    bool input_open = true;
    bool status_open = true;
    char buffer[4096];
    // The end of gpgv's status output ends the loop, not the end of the input, because gpgv
    // reports its verdict after it has read everything.
    while (status_open) {
        if (input_open && pending.empty()) {
            // An empty piece marks the end of the signed bytes. A piece is only viewed, not
            // copied, so it must stay valid until `next` is called again.
            TRY_ASSIGN(pending, next());
            if (pending.empty()) {
                ::shutdown(input, SHUT_WR);
                input_open = false;
            }
        }
        pollfd fds[2] = {{status, POLLIN, 0}, {input, POLLOUT, 0}};
        // Once the input is finished only the status end is polled; a socket that is always ready
        // would make poll return at once, again and again. There is no timeout.
        int count = ::poll(fds, input_open ? 2 : 1, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Error::os(errno);
        }
        // Any event leads to a read, not just POLLIN: when gpgv closes its end poll may report
        // only POLLHUP, and the read then returns 0.
        if (fds[0].revents != 0) {
            ssize_t got = ::read(status, buffer, sizeof buffer);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                return Error::os(errno);
            if (got == 0)
                status_open = false;
            if (got > 0)
                collected.append(buffer, static_cast<std::size_t>(got));
        }
        if (input_open && fds[1].revents != 0) {
            // POLLOUT promises room for some bytes, not for the whole piece. A blocking send could
            // wait on gpgv while gpgv waits for us to empty the status pipe.
            ssize_t sent =
                ::send(input, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EINTR && errno != EAGAIN) {
                // gpgv stopped reading; what it says decides.
                input_open = false;
                // `next` is not called again after this, so the signed bytes may not have been
                // read to their end.
                pending = {};
            } else if (sent > 0) {
                pending.remove_prefix(static_cast<std::size_t>(sent));
            }
        }
    }
    return collected;
}

} // namespace

bool status_shows_pinned_signature(std::string_view status, std::string_view fingerprint,
                                   SignatureClass accepted) {
    const std::string pinned = upper(fingerprint);
    // A good line only sets this flag and the scan goes on, so that a bad line further down still
    // refuses the file. Without any matching VALIDSIG line the answer is false.
    bool valid = false;
    while (!status.empty()) {
        auto end = status.find('\n');
        std::string_view line = status.substr(0, end);
        status.remove_prefix(end == std::string_view::npos ? status.size() : end + 1);
        auto fields = fields_of(line);
        if (fields.size() < 2 || fields[0] != "[GNUPG:]")
            continue;
        // The prefix and the keyword take fields 0 and 1, so the values of VALIDSIG start at field
        // 2. That puts the class in field 10 and the primary fingerprint in field 11, hence the
        // minimum of twelve. Class 00 is a signature over binary bytes, 01 one over text.
        const std::string_view keyword = fields[1];
        // Any doubt about any signature in the file refuses it.
        if (keyword == "BADSIG" || keyword == "ERRSIG" || keyword == "EXPSIG" ||
            keyword == "EXPKEYSIG" || keyword == "REVKEYSIG" || keyword == "NODATA")
            return false;
        // VALIDSIG <fpr> <date> <stamp> <expire> <version> <reserved> <pk-algo> <hash-algo>
        // <class> <primary-fpr>: the primary key is the one we pin; a subkey's own
        // fingerprint stands first.
        if (keyword == "VALIDSIG" && fields.size() >= 12 && upper(fields[11]) == pinned &&
            (fields[10] == "00" ||
             (fields[10] == "01" && accepted == SignatureClass::BinaryOrText)))
            valid = true;
    }
    return valid;
}

Result<void> check_detached_signature(const PublisherKey& key, std::string_view signature,
                                      const SignedBytes& next, SignatureClass accepted) {
    // Without a key there is nothing to check against, so this is refused with the same text as a
    // bad signature.
    if (!key.present())
        return Error::message(std::string(signature_not_valid_text));
    TRY_ASSIGN(Scratch scratch, Scratch::make());
    // An empty home of its own keeps gpgv away from the user's GnuPG folder.
    const std::string home = scratch.path() + "/home";
    if (::mkdir(home.c_str(), 0700) != 0)
        return Error::os(errno);
    const std::string keyring = scratch.path() + "/publisher.gpg";
    const std::string signature_file = scratch.path() + "/signature";
    TRY_VOID(write_file(keyring, key.keyring));
    TRY_VOID(write_file(signature_file, signature));

    int input_pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_pair) != 0)
        return Error::os(errno);
    UniqueFd input_ours(input_pair[0]);
    UniqueFd input_theirs(input_pair[1]);
    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0)
        return Error::os(errno);
    UniqueFd status_ours(status_pipe[0]);
    UniqueFd status_theirs(status_pipe[1]);

    TRY_ASSIGN(auto child, start_gpgv({"--homedir", home, "--status-fd", "1", "--keyring", keyring,
                                       "--", signature_file, "-"},
                                      input_theirs.get(), status_theirs.get()));
    // gpgv has its own copies by now. If we kept the write end of the status pipe open, exchange
    // would never see the end of the output and would wait forever.
    input_theirs.reset();
    status_theirs.reset();
    // A failure here is not returned until the child has been waited for. Closing our ends first
    // gives a gpgv that still reads or writes an end of file or a broken pipe, so the wait can
    // finish even if the exchange stopped midway.
    auto status = exchange(input_ours.get(), status_ours.get(), next);
    input_ours.reset();
    status_ours.reset();
    auto ended = child.wait();
    if (!status)
        return std::move(status).error();
    if (!ended)
        return std::move(ended).error();
    // Both conditions are needed: the exit status alone tells neither which primary key signed nor
    // the class of the signature.
    if (!ended->success() || !status_shows_pinned_signature(*status, key.fingerprint, accepted))
        return Error::message(std::string(signature_not_valid_text));
    return Ok{};
}

} // namespace tovik::platform
