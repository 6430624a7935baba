/*
 * Runs the speech commands as real child processes, with PATH pointing at a temporary directory of
 * shell scripts in place of the system's tools. Each recording script appends its arguments to one
 * log, which the tests parse back and compare with the expected calls. The lookup and the
 * cancelling run are waited for by the commands, so their records can be read at once; the
 * speaking run is detached, so tests poll for its record. PATH belongs to the whole process, so
 * two of these tests must not run at the same time in it.
 */
#include "main/speech_commands.h"
#include "main/speech_program.h"
#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tovik::speech {
namespace {

using Call = std::vector<std::string>;
using process::testing::TempDir;

// Each recorded call is its argv with argv[0] reduced to the program's name; fields end in \036,
// calls in \035, so empty arguments and line breaks survive.
std::string recorder(const std::string& name, const std::string& log) {
    // The shell's printf repeats its format for each argument, which puts \036 after every field.
    // It has to be built into the shell, since PATH holds nothing but the fake tools.
    return "#!/bin/sh\nprintf '%s\\036' " + name + " \"$@\" >> '" + log + "'\nprintf '\\035' >> '" +
           log + "'\n";
}

enum class SpeechProgram { Installed, Absent };

// A directory that is the whole PATH while the test runs: a recording `which` that hands over to
// the system's, and, when installed, a recording spd-say that only writes down how it was called.
class FakeSpeechTools {
  public:
    explicit FakeSpeechTools(SpeechProgram program) : log_(dir_.path() + "/calls") {
        // The real `which` is started by its full path, as the fake PATH could not lead to it. It
        // inherits that PATH, so it finds spd-say just when the script is installed here.
        dir_.write("which", recorder("which", log_) + "exec /usr/bin/which \"$@\"\n", 0755);
        if (program == SpeechProgram::Installed)
            install_speech_program();
        if (const char* old = std::getenv("PATH"))
            old_path_ = old;
        ::setenv("PATH", dir_.path().c_str(), 1);
    }
    ~FakeSpeechTools() { ::setenv("PATH", old_path_.c_str(), 1); }
    // A copy would put the old PATH back when it is destroyed, while the original is still in use.
    FakeSpeechTools(const FakeSpeechTools&) = delete;
    FakeSpeechTools& operator=(const FakeSpeechTools&) = delete;

    void install_speech_program() const { dir_.write("spd-say", recorder("spd-say", log_), 0755); }
    void remove_speech_program() const { ::unlink((dir_.path() + "/spd-say").c_str()); }
    // A `which` that claims every program exists, whether it does or not.
    void replace_which_by_yes() const { dir_.write("which", "#!/bin/sh\nexit 0\n", 0755); }

    // A log that does not exist yet reads as no calls. The record "which\036spd-say\036\035"
    // becomes one call of two fields; the closing separators add no empty field, while two \036 in
    // a row do give an empty argument.
    std::vector<Call> calls() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Call> calls;
        std::string record;
        std::istringstream records(text.str());
        while (std::getline(records, record, '\035')) {
            Call call;
            std::string field;
            std::istringstream fields(record);
            while (std::getline(fields, field, '\036'))
                call.push_back(field);
            calls.push_back(call);
        }
        return calls;
    }

    // The speaking process is not waited for by the command, so its record may come later.
    std::vector<Call> calls_once(std::size_t count) const {
        // Gives up after about ten seconds (1000 waits of 10 ms) and returns what is there, so a
        // missing call fails the comparison rather than hanging the test.
        for (int attempt = 0; attempt < 1000 && calls().size() < count; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return calls();
    }

    // Call this only once the previous speaker has written its record; a late one would be counted
    // among the next row's calls.
    void forget_calls() const { std::ofstream(log_, std::ios::trunc); }

  private:
    // Must stay declared before log_, whose initial value is built from this directory's path.
    TempDir dir_;
    std::string log_;
    std::string old_path_;
};

const Call which_call = {"which", "spd-say"};
const Call cancel_call = {"spd-say", "-C"};

// The call expected when no language is given, hence no "-l".
Call speak_call(const std::string& rate, const std::string& text) {
    return {"spd-say", "-r", rate, "--", text};
}

TEST(SpeechCommands, RateIsMappedOntoTheProgramsScale) {
    struct Row {
        float rate;
        std::string expected;
    };
    // The rate is clamped before it is scaled, so 0.05 becomes 0.1 and gives (0.1 - 1) * 100 =
    // -90, the lowest value reached. 1.125 and 0.875 are exact in binary, so they scale to true
    // halves, 12.5 and -12.5.
    const Row rows[] = {
        {0.05f, "-90"},
        {0.1f, "-90"},
        {1.0f, "0"},
        {1.234f, "23"},
        {2.0f, "100"},
        {3.0f, "100"},
        {0.0f, "-90"},
        {-1.0f, "-90"},
        {0.5f, "-50"},
        {1.25f, "25"},
        {1.125f, "13"},  // a half goes away from zero
        {0.875f, "-13"}, // on both sides
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "100"},
    };
    FakeSpeechTools tools(SpeechProgram::Installed);
    for (const Row& row : rows) {
        SCOPED_TRACE("rate " + std::to_string(row.rate));
        tools.forget_calls();
        auto spoken = tts_speak("hello", std::nullopt, row.rate);
        ASSERT_TRUE(spoken) << spoken.error().text();
        // The order matters: the lookup, then the cancelling run that silences older speech, then
        // the new text.
        const std::vector<Call> expected = {which_call, cancel_call,
                                            speak_call(row.expected, "hello")};
        EXPECT_EQ(tools.calls_once(3), expected);
    }
}

TEST(SpeechCommands, LanguageIsPassedAsItsPrimarySubtag) {
    struct Row {
        std::optional<std::string> lang;
        Call expected;
    };
    // The tag is cut at whichever separator comes first, and its case is kept. "-x" has one at
    // position 0, so its language is empty, yet "-l" is still passed; only an absent language
    // leaves the option out.
    const Row rows[] = {
        {std::nullopt, {"spd-say", "-r", "0", "--", "salam"}},
        {"fa-IR", {"spd-say", "-r", "0", "-l", "fa", "--", "salam"}},
        {"pt_BR", {"spd-say", "-r", "0", "-l", "pt", "--", "salam"}},
        {"en", {"spd-say", "-r", "0", "-l", "en", "--", "salam"}},
        {"EN-us", {"spd-say", "-r", "0", "-l", "EN", "--", "salam"}},
        {"zh_Hant-TW", {"spd-say", "-r", "0", "-l", "zh", "--", "salam"}},
        {"-x", {"spd-say", "-r", "0", "-l", "", "--", "salam"}},
        {"", {"spd-say", "-r", "0", "-l", "", "--", "salam"}},
    };
    FakeSpeechTools tools(SpeechProgram::Installed);
    for (const Row& row : rows) {
        SCOPED_TRACE("lang " + row.lang.value_or("(none)"));
        tools.forget_calls();
        ASSERT_TRUE(tts_speak("salam", row.lang, 1.0f));
        const std::vector<Call> calls = tools.calls_once(3);
        // Must end the test on a short list, because the next line reads the third call.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[2], row.expected);
    }
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(SpeechCommands, TextIsCutAtFourHundredCharactersAndOtherwiseUnchanged) {
    // Ten characters: two-byte letters, a three-byte zero-width non-joiner and a space.
    const std::string persian = "می\u200cخوانیم ";
    struct Row {
        std::string name;
        std::string text;
        std::string expected;
    };
    // The limit counts characters, not bytes: 50 repeats of ten characters are cut to 40, and 399
    // letters leave room for one "€" of three bytes. The rows with outer spaces show that trimming
    // only decides whether a text is blank; what is spoken keeps them.
    const Row rows[] = {
        {"500 Persian characters", repeat(persian, 50), repeat(persian, 40)},
        {"exactly 400 two-byte characters", repeat("ش", 400), repeat("ش", 400)},
        {"401 two-byte characters", repeat("ش", 401), repeat("ش", 400)},
        // UTF-16 would count the emoji twice and end the text one character earlier.
        {"four-byte characters", repeat("😀", 300) + repeat("x", 150),
         repeat("😀", 300) + repeat("x", 100)},
        {"three-byte character at the edge", repeat("a", 399) + "€€", repeat("a", 399) + "€"},
        {"trailing spaces are spoken", "  hi there   ", "  hi there   "},
        {"leading hyphen stays text", "-C now", "-C now"},
        {"line breaks stay", "one\ntwo", "one\ntwo"},
    };
    FakeSpeechTools tools(SpeechProgram::Installed);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tools.forget_calls();
        ASSERT_TRUE(tts_speak(row.text, std::nullopt, 1.0f));
        const std::vector<Call> expected = {which_call, cancel_call, speak_call("0", row.expected)};
        EXPECT_EQ(tools.calls_once(3), expected);
    }
}

TEST(SpeechCommands, WhiteSpaceOnlyTextRunsNothingButTheLookup) {
    // The last row has words, but they begin after character 400: blankness is judged on the cut
    // text, so nothing is spoken. The row before it needs Unicode white space to be recognised,
    // not just ASCII.
    const std::string rows[] = {"", "   ", " \n\t\r ", "\u00A0\u3000\u2028",
                                repeat(" ", 400) + "words beyond the cut"};
    FakeSpeechTools tools(SpeechProgram::Installed);
    for (const std::string& text : rows) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
        tools.forget_calls();
        ASSERT_TRUE(tts_speak(text, "fa-IR", 1.0f));
        // No polling is needed to catch a wrongly spoken text: the cancelling run comes before
        // speaking and is waited for, so it would already be in the log.
        EXPECT_EQ(tools.calls(), std::vector<Call>{which_call});
    }
}

TEST(SpeechCommands, StopCancelsThroughTheProgram) {
    FakeSpeechTools tools(SpeechProgram::Installed);
    tts_stop();
    const std::vector<Call> expected = {which_call, cancel_call};
    // Both runs have ended when tts_stop returns, so the log is complete.
    EXPECT_EQ(tools.calls(), expected);
}

TEST(SpeechCommands, WithoutTheProgramSpeakFailsAndStopDoesNothing) {
    FakeSpeechTools tools(SpeechProgram::Absent);
    auto spoken = tts_speak("hello", "en", 1.0f);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().text(), "no tts backend");
    // The lookup comes first, even for a text that would not be spoken.
    auto blank = tts_speak("   ", std::nullopt, 1.0f);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text(), "no tts backend");
    tts_stop();
    // One lookup each for the two speak calls and the stop, and no "-C". Checked before the probe
    // below, which adds a fourth lookup.
    EXPECT_EQ(tools.calls(), (std::vector<Call>{which_call, which_call, which_call}));
    SpeechProbe probe;
    EXPECT_FALSE(probe.available());
}

TEST(SpeechCommands, WithoutWhichThereIsNoSpeechProgram) {
    // With no `which` on PATH, the lookup process itself cannot start, which must count as having
    // no speech program.
    TempDir empty;
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    EXPECT_FALSE(find_speech_program().has_value());
    auto spoken = tts_speak("hello", std::nullopt, 1.0f);
    ::setenv("PATH", old_path.c_str(), 1);
    // Asserted only after PATH is restored, since a failed ASSERT leaves the test at once.
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().text(), "no tts backend");
}

TEST(SpeechCommands, AProgramThatCannotStartGivesTheSystemsText) {
    FakeSpeechTools tools(SpeechProgram::Absent);
    // The lookup now succeeds though spd-say is missing, so the failure moves to starting the
    // speaker, whose error text is passed on.
    tools.replace_which_by_yes();
    auto spoken = tts_speak("hello", std::nullopt, 1.0f);
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error().text(), "No such file or directory (os error 2)");
    // The failed cancelling run before it is not reported.
    tts_stop();
}

TEST(SpeechCommands, TheProbeAsksOnceAndKeepsItsFirstAnswer) {
    FakeSpeechTools tools(SpeechProgram::Installed);
    SpeechProbe probe;
    EXPECT_TRUE(probe.available());
    tools.remove_speech_program();
    EXPECT_TRUE(probe.available());
    EXPECT_EQ(tools.calls(), std::vector<Call>{which_call});

    tools.forget_calls();
    // A second probe starts with no memory, so it sees the removal. Its negative answer is kept
    // too, even once the program is installed again.
    SpeechProbe later;
    EXPECT_FALSE(later.available());
    tools.install_speech_program();
    EXPECT_FALSE(later.available());
    EXPECT_EQ(tools.calls(), std::vector<Call>{which_call});

    // Speak and stop do not share the probe's memory: they look again each time.
    tools.forget_calls();
    ASSERT_TRUE(tts_speak("again", std::nullopt, 1.0f));
    EXPECT_EQ(tools.calls_once(3).size(), 3u);
}

TEST(SpeechCommands, ProcessWideAvailabilityIsProbedOnce) {
    FakeSpeechTools tools(SpeechProgram::Installed);
    // The probe behind this is static and outlives the test: another test asking it would get this
    // answer and log no lookup.
    const bool first = tts_available();
    const bool second = tts_available();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(tools.calls(), std::vector<Call>{which_call}); // the only test that asks it
}

// Children of this process that have ended but were never reaped.
std::vector<pid_t> zombie_children() {
    std::vector<pid_t> zombies;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return zombies;
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Entries that are not processes, or processes gone since the listing, give no line.
        if (!std::getline(stat, line))
            continue;
        // The command name stands in parentheses and may itself hold spaces or ")", so fields are
        // read after the last one: "42 (a) b) Z 7" yields state Z and parent 7.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == ::getpid())
            zombies.push_back(std::atoi(entry->d_name));
    }
    ::closedir(proc);
    return zombies;
}

TEST(SpeechCommands, EveryChildIsReaped) {
    FakeSpeechTools tools(SpeechProgram::Installed);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(tts_speak("round " + std::to_string(round), std::nullopt, 1.0f));
        tts_stop();
    }
    // Each round makes five calls, three to speak and two to stop, so three rounds make 15.
    // Waiting for them first shows that the speakers really ran.
    ASSERT_EQ(tools.calls_once(15).size(), 15u);
    std::vector<pid_t> zombies = zombie_children();
    // Detached speakers are collected in the background, so they get up to about ten seconds.
    for (int attempt = 0; attempt < 1000 && !zombies.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = zombie_children();
    }
    EXPECT_TRUE(zombies.empty()) << zombies.size() << " unreaped children";
}

} // namespace
} // namespace tovik::speech
