// One launch in a process of its own, whose environment the test gives whole: GLib reads the
// home, data and download folders once per process, so a test cannot change them in its own.
// Prints "ok" or the refusal.
#include "dolmek/launch.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto launched = tovik::dolmek::tovik_dolmek_launch(argv[1]);
    std::fputs(launched ? "ok" : launched.error().text().c_str(), stdout);
    return 0;
}
