// The twelve commands through the application's own dispatcher and command table: working in
// the file-manager edition, answering the gate's text in the terminal edition.
#include "file_manager/testing/scratch_tree.h"
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "url/url.h"
#include "window_shell/state_registry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tovik::file_manager {
namespace {

using nlohmann::json;
using testing::exists_own;
using testing::ScratchTree;

// The gate looks for `app/file-manager` in the address, so this one passes it and the terminal one
// below does not.
const std::string file_manager_edition = "https://app.tovik.io/app/file-manager?standalone=1";
const std::string terminal_edition = "https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5";
// Compared in full with the answers, so it has to match the text in file_manager_gate.cpp to the
// letter.
const std::string gate = "file commands are only available in the File Manager app";

// The file commands do their work off the calling thread: the answer is waited for (a guard
// against a hang, not a time limit).
class OneAnswer final : public shell::ReplyRouter {
  public:
    // Answers are appended, not overwritten: a second one that arrives before wait() copies the
    // list shows up as a wrong count in Edition::call.
    void deliver(const std::string&, std::uint32_t id, json value) override {
        std::scoped_lock lock(mutex_);
        answers_.emplace_back(id, std::move(value));
        changed_.notify_all();
    }
    std::vector<std::pair<std::uint32_t, json>> wait() {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so an answer that came before this call is not
        // missed. After 60 seconds the list goes back empty, and Edition::call turns that into "no
        // answer".
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !answers_.empty(); });
        return answers_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint32_t, json>> answers_;
};

struct Answer {
    bool ok;
    json value; // the result, or the error text
};

// The lookup handed to the dispatcher holds `this`, so an Edition must stay where it was built.
// `states_` is declared before `dispatcher_` and so is destroyed after it, keeping the registry
// alive for as long as the dispatcher can ask for a state.
class Edition {
  public:
    explicit Edition(const std::string& panel_url) {
        app::register_managed_states(states_, panel_url);
        // The optional lets the dispatcher be built here, after the states are registered, rather
        // than in the initializer list.
        dispatcher_.emplace(app::command_table(panel_url),
                            [this](std::type_index type) { return states_.get(type); });
    }
    Answer call(std::string_view command, json args) {
        auto router = std::make_shared<OneAnswer>();
        shell::CommandRequest request;
        request.command = std::string(command);
        request.args = std::move(args);
        request.window_label = "main";
        request.caller = url::parse("tovik://localhost/index.html").value();
        // The last two numbers are the ids a reply comes back under: 1 for a result, 2 for an
        // error. The comparison with 1 below relies on this order.
        request.responder = shell::Responder(router, "main", 1, 2);
        EXPECT_TRUE(dispatcher_->invoke(request)) << command;
        const auto answers = router->wait();
        EXPECT_EQ(answers.size(), 1u) << command;
        // EXPECT_EQ reports a wrong count but does not stop, so this return keeps answers[0] from
        // being read on an empty list.
        if (answers.size() != 1)
            return {false, "no answer"};
        return {answers[0].first == 1, answers[0].second};
    }
    // A refusal is reported but the value is still returned. It is then the error text, and
    // looking up a key in a JSON string throws, so a caller that indexes the result ends its test
    // there.
    json ok(std::string_view command, json args) {
        auto answer = call(command, std::move(args));
        EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
        return answer.value;
    }

  private:
    shell::StateRegistry states_;
    std::optional<app::Dispatcher> dispatcher_;
};

// The steps build on one another: notes.txt becomes plan.md, which is then listed, searched for,
// previewed, copied along with its folder and moved back beside the original.
TEST(FileManagerEdition, BrowseCreateRenameCopyMoveThroughTheDispatcher) {
    ScratchTree tree;
    Edition edition(file_manager_edition);
    EXPECT_EQ(edition.ok("fm_roots", json::object())["sep"], "/");
    const std::string projects = tree.at("Projects");
    // The extra parentheses around the expected JSON keep the commas inside its braces from being
    // read as separate macro arguments.
    EXPECT_EQ(edition.ok("fm_mkdir", {{"path", projects}}), (json{{"path", projects}}));
    EXPECT_EQ(edition.ok("fm_new_file", {{"path", projects + "/notes.txt"}}),
              (json{{"path", projects + "/notes.txt"}}));
    EXPECT_EQ(edition.ok("fm_rename", {{"path", projects + "/notes.txt"}, {"name", "plan.md"}}),
              (json{{"path", projects + "/plan.md"}}));
    const auto listed = edition.ok("fm_list", {{"path", projects}});
    ASSERT_EQ(listed["entries"].size(), 1u);
    EXPECT_EQ(listed["entries"][0]["ext"], "md");
    EXPECT_EQ(listed["parent"], tree.root());
    // The upper-case query has to find plan.md, so the search must ignore case.
    const auto found = edition.ok("fm_search", {{"root", tree.root()}, {"query", "PLAN"}});
    EXPECT_EQ(found["complete"], true);
    ASSERT_EQ(found["entries"].size(), 1u);
    // The tree holds two items by now, Projects and plan.md, so a search that stops at one has to
    // say it is incomplete.
    EXPECT_EQ(
        edition.ok("fm_search", {{"root", tree.root()}, {"query", ""}, {"limit", 1}})["complete"],
        false);
    // The counts cover what lies below the folder, not the folder itself, hence no dirs.
    EXPECT_EQ(edition.ok("fm_props", {{"path", projects}})["contains"],
              (json{{"bytes", 0}, {"dirs", 0}, {"files", 1}}));
    EXPECT_EQ(edition.ok("fm_preview", {{"path", projects + "/plan.md"}}),
              (json{{"kind", "text"}, {"text", ""}, {"truncated", false}}));
    // Backup does not exist yet; copying a folder first makes the missing folders above its
    // target.
    EXPECT_EQ(edition.ok("fm_copy", {{"sources", {projects}}, {"dest", tree.at("Backup")}}),
              (json{{"done", 1}}));
    EXPECT_TRUE(exists_own(tree.at("Backup/Projects/plan.md")));
    // The copy left the original plan.md in Projects, so the moved file gets number 2, placed
    // before the extension.
    EXPECT_EQ(edition.ok("fm_move",
                         {{"sources", {tree.at("Backup/Projects/plan.md")}}, {"dest", projects}}),
              (json{{"done", 1}}));
    EXPECT_TRUE(exists_own(projects + "/plan (2).md"));

    const struct {
        std::string_view command;
        json args;
        std::string error;
    } refusals[] = {
        {"fm_copy",
         {{"sources", {projects}}, {"dest", projects + "/inner"}},
         "cannot copy a folder into itself"},
        {"fm_props", {{"path", tree.at("missing")}}, "not found"},
        {"fm_list", {{"path", tree.at("missing")}}, "No such file or directory (os error 2)"},
        {"fm_rename", {{"path", projects}, {"name", "a:b"}}, "invalid name"},
        {"fm_list",
         {{"path", 7}},
         "invalid args `path` for command `fm_list`: invalid type: integer `7`, expected a "
         "string"},
    };
    // Nothing named `inner` exists in Projects: that row is refused on the path's components
    // alone, before the disk is asked about the folder.
    for (const auto& row : refusals) {
        auto answer = edition.call(row.command, row.args);
        EXPECT_FALSE(answer.ok) << row.command;
        EXPECT_EQ(answer.value, row.error) << row.command;
    }
    // Just the name of the missing item is looked for here, not the whole error text.
    auto trash_missing = edition.call("fm_trash", {{"paths", {tree.at("missing")}}});
    EXPECT_FALSE(trash_missing.ok);
    EXPECT_NE(trash_missing.value.get<std::string>().find("missing"), std::string::npos);
}

// The arguments are well formed, so the refusals cannot be blamed on them.
TEST(FileManagerEdition, OtherEditionsAnswerTheGateAndChangeNothing) {
    ScratchTree tree;
    tree.file("a.txt", "a");
    const std::string a = tree.at("a.txt");
    const std::pair<std::string_view, json> calls[] = {
        {"fm_roots", json::object()},
        {"fm_list", {{"path", tree.root()}}},
        {"fm_search", {{"root", tree.root()}, {"query", "a"}, {"limit", nullptr}}},
        {"fm_props", {{"path", a}}},
        {"fm_preview", {{"path", a}}},
        {"fm_open", {{"path", a}}},
        {"fm_new_file", {{"path", tree.at("new.txt")}}},
        {"fm_mkdir", {{"path", tree.at("new-folder")}}},
        {"fm_rename", {{"path", a}, {"name", "b.txt"}}},
        {"fm_move", {{"sources", {a}}, {"dest", tree.at("new-folder")}}},
        {"fm_copy", {{"sources", {a}}, {"dest", tree.at("copy-folder")}}},
        {"fm_trash", {{"paths", {a}}}},
    };
    // The second address shows that the gate refuses whatever is not the file manager, not the
    // terminal in particular.
    for (const auto& panel_url :
         {terminal_edition, std::string("https://app.tovik.io/app/system-monitor?standalone=1")}) {
        Edition edition(panel_url);
        for (const auto& [command, args] : calls) {
            auto answer = edition.call(command, args);
            EXPECT_FALSE(answer.ok) << command;
            EXPECT_EQ(answer.value, gate) << command;
        }
    }
    // Had a command run, it would show here: rename, move or trash would have taken a.txt away,
    // and the names below are those the creating, renaming and copying calls would have made.
    EXPECT_TRUE(exists_own(a));
    for (const char* made : {"new.txt", "new-folder", "b.txt", "copy-folder"})
        EXPECT_FALSE(exists_own(tree.at(made))) << made;
}

} // namespace
} // namespace tovik::file_manager
