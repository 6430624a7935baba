#include "platform/pty/pseudo_terminal.h"

#include "platform/pty/child_launch.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

namespace tovik::pty {

namespace {

Error create_error(int code) {
    return Error::message("failed to create psuedo console: HRESULT " + std::to_string(code));
}

// The slave side by the master's own reference, which cannot be raced by a rename under
// /dev/pts; by name on kernels older than 4.13.
UniqueFd open_slave(int master) {
    constexpr int flags = O_RDWR | O_NOCTTY | O_CLOEXEC;
    UniqueFd slave(::ioctl(master, TIOCGPTPEER, flags));
    if (slave)
        return slave;
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0)
        return UniqueFd();
    return UniqueFd(::open(name, flags));
}

int set_size(int master, PtySize size) {
    winsize window{};
    window.ws_row = size.rows;
    window.ws_col = size.cols;
    return ::ioctl(master, TIOCSWINSZ, &window) == 0 ? 0 : errno;
}

} // namespace

Result<PseudoTerminal> PseudoTerminal::open(PtySize size) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master)
        return create_error(errno);
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        return create_error(errno);
    UniqueFd slave = open_slave(master.get());
    if (!slave)
        return create_error(errno);
    // So that the line editor erases a whole multi-byte character at a time.
    termios modes;
    if (::tcgetattr(slave.get(), &modes) != 0)
        return create_error(errno);
    modes.c_iflag |= IUTF8;
    if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0)
        return create_error(errno);
    if (const int code = set_size(master.get(), size); code != 0)
        return create_error(code);
    const int status = ::fcntl(master.get(), F_GETFL);
    if (status < 0 || ::fcntl(master.get(), F_SETFL, status | O_NONBLOCK) != 0)
        return create_error(errno);
    return PseudoTerminal(std::move(master), std::move(slave));
}

Result<void> PseudoTerminal::resize(PtySize size) {
    if (const int code = set_size(master_.get(), size); code != 0)
        return Error::message("failed to resize console to " + std::to_string(size.cols) + "x" +
                              std::to_string(size.rows) + ": HRESULT: " + std::to_string(code));
    return Ok{};
}

Result<PtyChild> PseudoTerminal::start(const PtyCommand& command) {
    if (!slave_)
        return Error::os(EBUSY);
    TRY_ASSIGN(process::ChildProcess child, launch_on_slave(slave_.get(), command));
    slave_.reset();
    return PtyChild(std::move(child));
}

Result<PtyReader> PseudoTerminal::open_reader() const {
    UniqueFd reading(::fcntl(master_.get(), F_DUPFD_CLOEXEC, 0));
    if (!reading)
        return Error::os(errno);
    TRY_ASSIGN(std::shared_ptr<PtyWaker> waker, PtyWaker::create());
    return PtyReader(std::move(reading), std::move(waker));
}

} // namespace tovik::pty
