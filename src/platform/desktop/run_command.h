// Starting what a user typed into a run box, without a shell.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::desktop {

struct RunPlan {
    std::string program;
    std::vector<std::string> args;
};

// A text holding "/" is a path. A path to a program (a binary or a script) runs it, whole and
// without arguments; another existing path or a URI goes whole to xdg-open, so "My Doc.pdf" stays
// one name; anything else is split into words as a POSIX shell would quote them, but nothing in it
// is expanded or run by a shell. Fails with the parser's message when the quoting is broken.
Result<RunPlan> plan_run(std::string_view text);

// Starts the plan detached, in a session of its own (its end is reaped in the background).
// `environment` replaces ours when given.
Result<void> start_detached(const RunPlan& plan,
                            const std::optional<std::vector<std::string>>& environment);

} // namespace tovik::desktop
