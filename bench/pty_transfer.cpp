// How long a pseudo terminal alone takes to carry a file: `cat FILE` on a terminal like a
// session's (the same size, reads of the same length as a session's reader asks for), read to
// its end as fast as the reads come, with nothing done with the bytes. It is the floor under the
// application's throughput that the in-page limit, which writes from memory, does not have.
//
//   tovik-bench-pty FILE COLS ROWS      prints {"ms":...,"bytes":...,"reads":...}
#include "platform/pty/pseudo_terminal.h"
#include "terminal/session_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE COLS ROWS\n", argv[0]);
        return 2;
    }
    using namespace tovik;
    const pty::PtySize size{static_cast<std::uint16_t>(std::atoi(argv[3])),
                            static_cast<std::uint16_t>(std::atoi(argv[2]))};
    auto terminal = pty::PseudoTerminal::open(size);
    if (!terminal) {
        std::fprintf(stderr, "%s\n", terminal.error().text().c_str());
        return 1;
    }
    auto reader = terminal->open_reader();
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().text().c_str());
        return 1;
    }
    std::vector<char> buffer(terminal::read_chunk_bytes);
    const auto start = std::chrono::steady_clock::now();
    auto child = terminal->start(
        {"cat", {argv[1]}, {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"}, {}});
    if (!child) {
        std::fprintf(stderr, "%s\n", child.error().text().c_str());
        return 1;
    }
    std::size_t bytes = 0, reads = 0;
    for (;;) {
        const auto read = reader->read(buffer);
        if (read.outcome != pty::PtyReader::Outcome::Data)
            break;
        bytes += read.size;
        ++reads;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (void)child->finish(1000);
    std::printf("{\"ms\":%.2f,\"bytes\":%zu,\"reads\":%zu}\n", ms, bytes, reads);
    return 0;
}
