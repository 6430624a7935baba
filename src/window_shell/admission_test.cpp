#include "window_shell/admission.h"

#include "common/build_settings.h"

#include <gtest/gtest.h>

namespace tovik::shell {
namespace {

constexpr std::string_view key = "abcdefghij0123456789";

const manifest::CommandAcl& table() {
    static const manifest::CommandAcl acl = manifest::CommandAcl::build().value();
    return acl;
}

Admission admit(std::string_view command, std::string_view window, std::string_view caller,
                std::string_view sent_key = key) {
    PageCall call;
    call.command = std::string(command);
    call.key = std::string(sent_key);
    auto address = url::parse(caller);
    EXPECT_TRUE(address.ok()) << caller;
    return admit_call(table(), key, call, window, *address);
}

std::string host(std::string_view prefix, std::string_view name, std::string_view suffix = "/") {
    return std::string(prefix) + std::string(name) + std::string(suffix);
}

TEST(Admission, WindowsAndOriginsThatMayCall) {
    const std::string panel(settings::panel_host);
    const std::string domain(settings::platform_domain);
    struct Caller {
        std::string name;
        std::string address;
        bool admitted; // for the granted windows
    };
    const std::vector<Caller> callers = {
        {"local page", "tovik://localhost/index.html", true},
        {"local page with a port", "tovik://localhost:8080/x", true},
        {"panel host", host("https://", panel, "/app/terminal?x=1#y"), true},
        {"panel host :443", host("https://", panel, ":443/"), true},
        {"panel host :8443", host("https://", panel, ":8443/"), false},
        {"panel host over http", host("http://", panel), false},
        {"globe host", host("https://", settings::globe_host), true},
        {"two levels below the domain", host("https://a.b.", domain), true},
        {"bare domain", host("https://", domain), panel == domain},
        {"xdomain", host("https://x", domain), false},
        {"domain.evil.com", host("https://", domain, ".evil.com/"), false},
        {"about:blank", "about:blank", false},
        {"a web server on this machine", "http://localhost:8080/", false},
        {"https on this machine", "https://127.0.0.1/", false},
        {"our scheme, another host", "tovik://elsewhere/index.html", false},
    };
    struct Window {
        std::string_view label;
        bool granted;
    };
    const Window windows[] = {
        {"main", true},           {"splash", false},       {"tovik-game", false},
        {"tovik-battle-x", true}, {"tovik-battle-", true}, {"private-7", true},
        {"Main", false},          {"main2", false},
    };
    for (const auto& window : windows) {
        for (const auto& caller : callers) {
            SCOPED_TRACE(std::string(window.label) + " / " + caller.name);
            auto admission = admit("pty_spawn", window.label, caller.address);
            bool admitted = window.granted && caller.admitted;
            if (admitted) {
                EXPECT_EQ(admission.outcome, AdmissionOutcome::ToHandler);
                EXPECT_FALSE(admission.grants.empty());
            } else {
                EXPECT_EQ(admission.outcome, AdmissionOutcome::Refused);
                EXPECT_EQ(admission.refusal, "Command pty_spawn not allowed by ACL");
            }
        }
    }
}

TEST(Admission, WrongKeysAreDroppedBeforeAnythingElse) {
    std::string one_off(key);
    one_off[19] = 'X';
    for (std::string_view sent : {std::string_view(one_off), std::string_view(""),
                                  std::string_view("abcdefghij012345678")}) {
        SCOPED_TRACE(std::string(sent));
        // Even a call the table would refuse is dropped, not refused: nothing is answered.
        EXPECT_EQ(admit("pty_spawn", "main", "tovik://localhost/", sent).outcome,
                  AdmissionOutcome::Dropped);
        EXPECT_EQ(admit("nope", "splash", "about:blank", sent).outcome, AdmissionOutcome::Dropped);
    }
}

TEST(Admission, NamesAndGroups) {
    struct Row {
        std::string_view command;
        AdmissionOutcome outcome;
        std::string_view group;
        std::string_view bare;
    };
    const Row rows[] = {
        {"pty_spawn", AdmissionOutcome::ToHandler, "", ""},
        {"kivo_set_options", AdmissionOutcome::ToHandler, "", ""}, // granted; no command takes it
        {"kivo_devtools", AdmissionOutcome::ToHandler, "", ""},
        {"plugin:event|listen", AdmissionOutcome::ToGroup, "event", "listen"},
        {"plugin:window|inner_size", AdmissionOutcome::ToGroup, "window", "inner_size"},
        {"plugin:window|set_size", AdmissionOutcome::Refused, "", ""},
        {"plugin:window", AdmissionOutcome::Refused, "", ""},
        {"plugin:", AdmissionOutcome::Refused, "", ""},
        {"PTY_SPAWN", AdmissionOutcome::Refused, "", ""},
        {"pty_spawn ", AdmissionOutcome::Refused, "", ""},
        {"pty_spaw", AdmissionOutcome::Refused, "", ""},
        {"", AdmissionOutcome::Refused, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command));
        auto admission = admit(row.command, "main", "tovik://localhost/index.html");
        EXPECT_EQ(admission.outcome, row.outcome);
        if (row.outcome == AdmissionOutcome::Refused) {
            EXPECT_EQ(admission.refusal,
                      "Command " + std::string(row.command) + " not allowed by ACL");
        }
        if (row.outcome == AdmissionOutcome::ToGroup) {
            EXPECT_EQ(admission.group, row.group);
            EXPECT_EQ(admission.bare_command, row.bare);
        }
    }
}

} // namespace
} // namespace tovik::shell
