// The real terminal page, as the application packs it, in the real main window under the real
// engine: its language, and what a file dropped onto it does.
#include "app_process.h"
#include "shell_harness.h"
#include "terminal_harness.h"
#include "window_shell/local_origin.h"

#include "main/setup_hook.h"
#include "manifest/asset_table.h"
#include "manifest/editions.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

namespace tovik::testing {
namespace {

using nlohmann::json;

// Copies the embedded asset table into the map the harness serves pages from, under the same keys.
// A row for which get returns nothing becomes an empty file.
std::map<std::string, std::string, std::less<>> packed_front_end() {
    std::map<std::string, std::string, std::less<>> files;
    auto table = manifest::AssetTable::embedded();
    for (const auto& row : table.rows())
        files.emplace(row.key, table.get(row.key).value_or(""));
    return files;
}

// The label has to be "main", because the tests address their scripts to the window of that name.
shell::WindowOptions main_window() {
    shell::WindowOptions options;
    options.label = "main";
    options.url = shell::local_url("index.html");
    options.inner_size = {900, 500};
    return options;
}

// What the page reports of itself once it is up: its language, and whether the first tab shows
// its whole title.
const char describe_page[] = R"(
(async () => {
  // The tab is titled after its shell once the session has started.
  const untitled = document.querySelector('#tabs .tab .ttl').textContent;
  for (let i = 0; i < 100 && document.querySelector('#tabs .tab .ttl').textContent === untitled; i++)
    await new Promise((resolve) => setTimeout(resolve, 50));
  const tab = document.querySelector('#tabs .tab');
  const title = tab.querySelector('.ttl');
  window.__TOVIK_INTERNALS__.invoke('tovik_app_ready', {
    lang: document.documentElement.lang, dir: document.documentElement.dir,
    browser: navigator.language, title: title.textContent,
    titleCut: title.scrollWidth > title.clientWidth, tabWidth: tab.getBoundingClientRect().width});
})();
)";

// Sets every variable the UI language is read from, so that nothing inherited decides, and the
// user's shell, whose label ("Login shell") is the first tab's title.
void set_locale_environment(const char* lang) {
    // These three take precedence over LANG when the message language is looked up, so an
    // inherited LC_ALL would hide the value set below.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        ::unsetenv(name);
    ::setenv("LANG", lang, 1);
    ::setenv("SHELL", "/bin/sh", 1);
}

// Runs a fresh harness and window for each row. The page's own report has no lang, which makes
// on_report inject describe_page; that script's report carries lang and ends the wait. With
// de_AT.UTF-8 the browser language is de-AT, the region kept, while the page settles on plain de.
TEST(TerminalPage, ThePageSpeaksTheLanguageOfTheLocale) {
    const struct {
        const char* lang;
        const char* browser;
        const char* page;
        const char* dir;
        const char* title; // the login shell's label
    } rows[] = {
        {"C.UTF-8", "en-US", "en", "ltr", "Login shell"},
        {"de_AT.UTF-8", "de-AT", "de", "ltr", "Anmelde-Shell"},
        // A language the page has no texts for falls back to its own, Persian.
        {"fr_FR.UTF-8", "fr-FR", "fa", "rtl", "پوستهٔ ورودِ کاربر"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        // Set before the harness starts, so that the engine and the login shell both come up under
        // this locale.
        set_locale_environment(row.lang);
        TerminalHarness harness;
        if (!harness.start(packed_front_end()))
            GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
        harness.on_report = [&](const PageReport& report) {
            // The script's own report contains lang, so it does not cause a second injection.
            if (!report.message.contains("lang"))
                harness.shell().engine().evaluate_script("main", describe_page,
                                                         shell::ScriptWorld::Page);
        };
        ASSERT_TRUE(harness.shell().create_window(main_window()));
        ASSERT_TRUE(harness.run_until([&] {
            // The predicate is also polled before any report has come, and back() on an empty
            // vector is undefined, so the emptiness test has to come first.
            return !harness.reports.empty() && harness.reports.back().message.contains("lang");
        }));
        const json& seen = harness.reports.back().message;
        EXPECT_EQ(seen["browser"], row.browser);
        EXPECT_EQ(seen["lang"], row.page);
        EXPECT_EQ(seen["dir"], row.dir);
        // A tab is as wide as its title, within the stylesheet's 120 to 240 px.
        EXPECT_FALSE(seen["titleCut"].get<bool>()) << seen["title"];
        EXPECT_EQ(seen["title"], row.title);
        EXPECT_GE(seen["tabWidth"].get<double>(), 120);
        EXPECT_LE(seen["tabWidth"].get<double>(), 240);
    }
}

// Waits for the first tab to carry `title`, renames it to each of `renames` (a JSON list) through
// the tab menu, and reports the boxes of the tab and of its close button for every title.
const char measure_tab[] = R"(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const first = () => document.querySelector('#tabs .tab');
const shown = [];
const measure = () => {
  const tab = first().getBoundingClientRect();
  const close = first().querySelector('.x').getBoundingClientRect();
  shown.push({title: first().querySelector('.ttl').textContent,
              tab: [tab.left, tab.right, tab.top, tab.bottom],
              close: [close.left, close.right, close.top, close.bottom]});
};
for (let i = 0; i < 200 && first().querySelector('.ttl').textContent !== title; i++) await sleep(50);
measure();
for (const name of JSON.parse(renames)) {
  // The rename prompt answers with the name, as a user typing it would.
  window.prompt = () => name;
  const box = first().getBoundingClientRect();
  first().dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: box.left + 10, clientY: box.top + 10}));
  document.querySelector('#menu button').click();
  await sleep(50);
  measure();
}
window.__TOVIK_INTERNALS__.invoke('tovik_app_ready', {shown});
)";

// A file the login shell runs as it starts: the title it sets over OSC 0.
class ShellStartFile {
  public:
    // An interactive POSIX shell runs the file named by ENV, so writing the file and setting the
    // variable is enough. The object has to exist before the page starts its session.
    explicit ShellStartFile(const std::string& title) {
        // The process id in the name keeps test processes that run at the same time from sharing a
        // file.
        path_ = std::filesystem::temp_directory_path() /
                ("tovik-env-" + std::to_string(::getpid()) + ".sh");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before ENV names it. The doubled backslashes leave \033 and \007 as text in the file,
        // for the shell's printf to turn into escape and bell. The title stands between single
        // quotes there, so it must not contain one.
        std::ofstream(path_) << "printf '\\033]0;%s\\007' '" << title << "'\n";
        ::setenv("ENV", path_.c_str(), 1);
    }
    ~ShellStartFile() {
        ::unsetenv("ENV");
        // ENV is unset first, so a shell started later is not pointed at a file that is gone.
        std::filesystem::remove(path_);
    }

  private:
    std::filesystem::path path_;
};

// Opens the window with the application's own options and lets measure_tab record the boxes of the
// first tab and its close button, once under the starting title and once after each rename. The
// button has to lie within the tab on all four sides, for short and overlong titles and for
// left-to-right and right-to-left pages alike.
TEST(TerminalPage, ATabsCloseButtonLiesInsideTheTabAtEveryTitle) {
    const struct {
        const char* lang;
        const char* shell_title; // set over OSC 0 as the shell starts, or none
        const char* title;       // the first tab's title before any rename
        json renames;
    } rows[] = {
        {"de_AT.UTF-8", nullptr, "Anmelde-Shell", json::array({"Build"})},
        {"C.UTF-8", "make: building the release", "make: building the release",
         json::array({"Renamed by the user", "A tab name much longer than any tab could show"})},
        {"fr_FR.UTF-8", nullptr, "پوستهٔ ورودِ کاربر",
         json::array({"زبانهٔ کارهایِ روزانهٔ سرور", "سرور"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        set_locale_environment(row.lang);
        // Declared before the harness and so destroyed after it: the file and ENV stay in place
        // for as long as the harness can run a shell.
        std::optional<ShellStartFile> start_file;
        if (row.shell_title)
            start_file.emplace(row.shell_title);
        TerminalHarness harness;
        if (!harness.start(packed_front_end()))
            GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
        auto options = app::main_window_options(
            {"Terminal", "https://app.tovik.io/", manifest::editions::terminal}, "", std::nullopt);
        // Shown from the start and not maximized, so the tab is laid out in a window of ordinary
        // size.
        options.visible = true;
        options.maximized = false;
        harness.on_report = [&](const PageReport& report) {
            // The page's own report is an empty object and the script's is not, so the script does
            // not start itself again. measure_tab is a function body that awaits and takes title
            // and renames as arguments; the renames travel as JSON text, which it parses.
            if (report.message.empty())
                harness.shell().engine().call_function(
                    "main", measure_tab, {{"title", row.title}, {"renames", row.renames.dump()}},
                    shell::ScriptWorld::Page);
        };
        ASSERT_TRUE(harness.shell().create_window(options));
        ASSERT_TRUE(harness.run_until([&] {
            return !harness.reports.empty() && harness.reports.back().message.contains("shown");
        }));
        const json& shown = harness.reports.back().message["shown"];
        // One entry for the starting title and one for each rename: two renames give three
        // entries. The indexing below depends on this count.
        ASSERT_EQ(shown.size(), row.renames.size() + 1);
        EXPECT_EQ(shown[0]["title"], row.title);
        // Entry 0 was measured before any rename, so rename i is found at i + 1.
        for (std::size_t i = 0; i < row.renames.size(); ++i)
            EXPECT_EQ(shown[i + 1]["title"], row.renames[i]);
        for (const json& seen : shown) {
            SCOPED_TRACE(seen.dump());
            const json& tab = seen["tab"];
            const json& close = seen["close"];
            // A box lists left, right, top, bottom. Indexes 0 and 2 of the tab are therefore lower
            // bounds for the button, 1 and 3 upper bounds.
            EXPECT_GE(close[0].get<double>(), tab[0].get<double>());
            EXPECT_LE(close[1].get<double>(), tab[1].get<double>());
            EXPECT_GE(close[2].get<double>(), tab[2].get<double>());
            EXPECT_LE(close[3].get<double>(), tab[3].get<double>());
            // Right minus left is the tab's width, which has to stay within the stylesheet's
            // limits even for the title that is too long to show.
            EXPECT_GE(tab[1].get<double>() - tab[0].get<double>(), 120);
            EXPECT_LE(tab[1].get<double>() - tab[0].get<double>(), 240);
        }
    }
}

// Answers the application's dialogs as a user would, in the order they open: each is found among
// the top-level windows, what it shows is kept, and the next answer given.
class DialogUser {
  public:
    // With accept false the dialog is cancelled and typed is not used. With accept true, typed
    // matters only if the dialog has a field; otherwise OK is clicked.
    struct Answer {
        bool accept;
        std::string typed; // typed into a prompt's field before Enter
    };
    // What a dialog showed before it was answered. Strings stay empty where the dialog has no
    // title, no parent or no field.
    struct Seen {
        std::string title;
        std::string parent_title;
        std::vector<std::string> texts;
        std::string offered;
        bool typed_into = false; // the field has the keyboard
    };

    // The timer runs on the GLib main loop every 50 ms, so dialogs are answered on the GTK thread
    // while the page's script waits inside prompt, confirm or alert. It is handed this object's
    // address, so the object must not move.
    explicit DialogUser(std::vector<Answer> answers) : answers_(std::move(answers)) {
        source_ = g_timeout_add(50, poll, this);
    }
    // poll asks to continue on every path, so the timer runs until it is removed here; left
    // running, it would use a destroyed object.
    ~DialogUser() { g_source_remove(source_); }
    // Its size doubles as the index of the next answer.
    std::vector<Seen> seen;

  private:
    // Walks the widget tree depth first, adding label texts in the order they are met. If there
    // were several entries, the last one met would be kept; with none, entry stays null.
    static void collect(GtkWidget* widget, Seen& seen, GtkEntry*& entry) {
        if (GTK_IS_LABEL(widget))
            seen.texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
        if (GTK_IS_ENTRY(widget))
            entry = GTK_ENTRY(widget);
        if (!GTK_IS_CONTAINER(widget))
            return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            collect(GTK_WIDGET(child->data), seen, entry);
        // The caller owns the list but not the widgets in it.
        g_list_free(children);
    }

    // Handles at most one dialog per tick: it finds a visible one not yet marked, records it,
    // marks it and answers it.
    static gboolean poll(gpointer data) {
        auto* self = static_cast<DialogUser*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkDialog* dialog = nullptr;
        for (GList* item = windows; item && !dialog; item = item->next)
            if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
                !g_object_get_data(G_OBJECT(item->data), "answered"))
                dialog = GTK_DIALOG(item->data);
        // Frees the list cells alone; the dialog itself belongs to GTK and can still be used.
        g_list_free(windows);
        // Once the answers are used up, a further dialog is left unanswered.
        if (!dialog || self->seen.size() >= self->answers_.size())
            return G_SOURCE_CONTINUE;
        Seen seen;
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        // GTK returns null for a window without a title, which std::string cannot be built from.
        seen.title = title ? title : "";
        GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        const char* parent_title = parent ? gtk_window_get_title(parent) : nullptr;
        seen.parent_title = parent_title ? parent_title : "";
        GtkEntry* entry = nullptr;
        collect(GTK_WIDGET(dialog), seen, entry);
        if (entry) {
            seen.offered = gtk_entry_get_text(entry);
            // This is the focus widget within the dialog, whether or not the window manager has
            // made the dialog active.
            seen.typed_into = gtk_window_get_focus(GTK_WINDOW(dialog)) == GTK_WIDGET(entry);
        }
        // Read before this dialog is added to seen, so the size is still its own position: the
        // first dialog takes answer 0.
        const Answer& answer = self->answers_[self->seen.size()];
        // A button answers a moment after it is activated, as it shows itself pressed.
        g_object_set_data(G_OBJECT(dialog), "answered", GINT_TO_POINTER(1));
        // Stored before the answer is given, so the dialog is already counted whatever its
        // response sets off.
        self->seen.push_back(std::move(seen));
        // An accepted prompt is answered through its field, which also checks that Enter confirms
        // it. Confirms, alerts and cancelled prompts go through a button.
        if (answer.accept && entry) {
            gtk_entry_set_text(entry, answer.typed.c_str());
            gtk_widget_activate(GTK_WIDGET(entry)); // Enter
        } else {
            GtkWidget* button = gtk_dialog_get_widget_for_response(
                dialog, answer.accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
            // ADD_FAILURE is used because the ASSERT macros need a function that returns void.
            if (button)
                gtk_button_clicked(GTK_BUTTON(button));
            else
                ADD_FAILURE() << "the dialog has no button to answer with";
        }
        return G_SOURCE_CONTINUE;
    }

    std::vector<Answer> answers_;
    guint source_ = 0;
};

// Renames the first tab through its menu, then asks a prompt, two confirms and an alert of its
// own, and reports what came back.
const char ask_dialogs[] = R"(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const first = () => document.querySelector('#tabs .tab');
for (let i = 0; i < 200 && first().querySelector('.ttl').textContent !== 'Login shell'; i++) await sleep(50);
const box = first().getBoundingClientRect();
first().dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: box.left + 10, clientY: box.top + 10}));
document.querySelector('#menu button').click();
const renamed = first().querySelector('.ttl').textContent;
const cancelled = prompt('Second question', 'offered');
const confirmed = confirm('Sure?');
const refused = confirm('Really?');
alert('Done');
window.__TOVIK_INTERNALS__.invoke('tovik_app_ready', {renamed, cancelled, confirmed, refused});
)";

// Lets the page open five dialogs in a row while DialogUser answers them, then checks both sides:
// what the script got back, and what each dialog showed. The script blocks in each dialog, so its
// report arrives after the last one is closed.
TEST(TerminalPage, ThePagesDialogsCarryTheWindowsTitle) {
    set_locale_environment("C.UTF-8");
    TerminalHarness harness;
    if (!harness.start(packed_front_end()))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    // The window's title is not the page's own ("Terminal" in English): the dialogs must carry
    // the window's.
    const std::string title = "پایانه";
    auto options = app::main_window_options(
        {title, "https://app.tovik.io/", manifest::editions::terminal}, "", std::nullopt);
    options.visible = true;
    options.maximized = false;
    // One answer for each dialog, in the script's order: the new name is typed, the second prompt
    // cancelled, the first confirm accepted, the second refused and the alert closed.
    DialogUser user(
        {{true, "Renamed in the dialog"}, {false, ""}, {true, ""}, {false, ""}, {true, ""}});
    harness.on_report = [&](const PageReport& report) {
        if (report.message.empty())
            harness.shell().engine().call_function("main", ask_dialogs, json::object(),
                                                   shell::ScriptWorld::Page);
    };
    ASSERT_TRUE(harness.shell().create_window(options));
    ASSERT_TRUE(harness.run_until([&] {
        return !harness.reports.empty() && harness.reports.back().message.contains("renamed");
    }));
    const json& answers = harness.reports.back().message;
    EXPECT_EQ(answers["renamed"], "Renamed in the dialog");
    // A cancelled prompt gives null, which sets it apart from an empty string confirmed with OK.
    EXPECT_TRUE(answers["cancelled"].is_null()) << answers;
    EXPECT_EQ(answers["confirmed"], true);
    EXPECT_EQ(answers["refused"], false);

    const struct {
        const char* message;
        const char* offered;
    } expected[] = {{"New tab name", "Login shell"},
                    {"Second question", "offered"},
                    {"Sure?", ""},
                    {"Really?", ""},
                    {"Done", ""}};
    // The loop below indexes seen by the position in expected, so a missing dialog has to stop the
    // test here.
    ASSERT_EQ(user.seen.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].message);
        const auto& seen = user.seen[i];
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.parent_title, title) << "the dialog belongs to the page's window";
        EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), expected[i].message),
                  seen.texts.end());
        EXPECT_EQ(seen.offered, expected[i].offered);
        // Both prompts offer some text and the other dialogs none, so a non-empty offer also marks
        // the dialogs with a field: the first two must have the keyboard in it, the last three
        // must not.
        EXPECT_EQ(seen.typed_into, *expected[i].offered != '\0');
    }
}

// A window to drag a file from, as a file manager would.
class DragSource {
  public:
    // The signal handlers get this object's address and set the flags below, so the object has to
    // stay in place while the window exists.
    DragSource() {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 100, 100);
        // At 100 by 100 the window covers x 1450 to 1550 and y 850 to 950, so the test's button
        // press at 1500, 900 lands in its middle. Change the two together.
        gtk_window_move(GTK_WINDOW(window_), 1450, 850);
        GtkTargetEntry uris{const_cast<char*>("text/uri-list"), 0, 0};
        // The mask names the first mouse button, the one the test presses.
        gtk_drag_source_set(window_, GDK_BUTTON1_MASK, &uris, 1,
                            static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
        g_signal_connect(window_, "drag-data-get", G_CALLBACK(give_file), nullptr);
        // The plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
        // can cast.
        g_signal_connect(window_, "drag-begin",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                             static_cast<DragSource*>(self)->began = true;
                         }),
                         this);
        g_signal_connect(window_, "drag-failed",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
                             static_cast<DragSource*>(self)->refused = true;
                             // FALSE tells GTK that the failure was not handled here, so its own
                             // handling goes on.
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window_, "drag-end",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                             static_cast<DragSource*>(self)->ended = true;
                         }),
                         this);
        gtk_widget_show(window_);
    }
    ~DragSource() { gtk_widget_destroy(window_); }

    bool began = false;
    // Set by drag-failed, so it stays false if a window takes the file.
    bool refused = false;
    // Set by drag-end, which follows a drop and a failed drag alike, so it is the flag to wait
    // for.
    bool ended = false;

  private:
    static void give_file(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                          gpointer) {
        // The array has to end with a null pointer, as GTK finds its length by it.
        const gchar* list[] = {"file:///etc/hostname", nullptr};
        gtk_selection_data_set_uris(data, const_cast<gchar**>(list));
    }
    GtkWidget* window_;
};

// Drags a file onto the window with simulated pointer input, then checks that the drag began, that
// nobody took the file and that the window still shows index.html.
TEST(TerminalPage, AFileDroppedOntoTheMainWindowLeavesThePageInPlace) {
    set_locale_environment("C.UTF-8");
    TerminalHarness harness;
    if (!harness.start(packed_front_end()))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    // The main window as the application makes it, shown at once at a known place.
    auto options = app::main_window_options(
        {"Terminal", "https://app.tovik.io/", manifest::editions::terminal}, "", std::nullopt);
    options.visible = true;
    options.maximized = false;
    // The application's options have to leave file dropping off; the refusal expected below is
    // tested on that condition.
    ASSERT_FALSE(options.file_drop);
    DragSource source;
    std::thread drag;
    harness.on_report = [&](const PageReport& report) {
        // The command sleeps between its moves while GTK has to handle them, so it runs on a
        // thread of its own and leaves the main loop free. The thread stays joinable until it is
        // joined, so another report does not start a second drag.
        if (!report.message.contains("lang") && !drag.joinable())
            drag = std::thread([] {
                // Press on the source, move in steps onto the terminal, let go.
                command_output("xdotool mousemove 1500 900 mousedown 1 mousemove 1490 890 "
                               "sleep 0.2 mousemove 700 400 sleep 0.3 mousemove 640 420 sleep 0.3 "
                               "mouseup 1");
            });
    };
    ASSERT_TRUE(harness.shell().create_window(options));
    // The drag sends no report, so this wait ends through the polling of the predicate.
    ASSERT_TRUE(harness.run_until([&] { return source.ended; }));
    // Destroying a std::thread that is still joinable ends the process, so it is joined before the
    // checks.
    drag.join();
    EXPECT_TRUE(source.began);
    EXPECT_TRUE(source.refused) << "the main window took the dropped file";

    // Whatever the drop could have started has had its turn before this script runs.
    harness.on_report = {};
    harness.shell().engine().evaluate_script(
        "main",
        "window.__TOVIK_INTERNALS__.invoke('tovik_app_ready', {lang: '', href: location.href});",
        shell::ScriptWorld::Page);
    ASSERT_TRUE(harness.run_until([&] {
        return !harness.reports.empty() && harness.reports.back().message.contains("href");
    }));
    // Had the page been replaced by the dropped file, location.href would give the file's address.
    EXPECT_EQ(harness.reports.back().message["href"], shell::local_url("index.html"));
}

} // namespace
} // namespace tovik::testing
