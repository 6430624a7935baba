#include "platform/installers/package_install.h"

#include "platform/installers/testing/packagekit_mock.h"
#include "platform/installers/testing/signing_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tovik::platform {
namespace {

// The real packagekit-glib2 throughout; only the daemon behind the system bus is a stand-in.
// GLib keeps one system bus connection per process, so each case runs in a process of its own
// (ctest runs every test alone) with the bus address set before anything connects.
class SystemBus {
  public:
    explicit SystemBus(const std::string& address) {
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            saved_ = old;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBus() {
        if (saved_)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

  private:
    std::optional<std::string> saved_;
};

// A system bus without PackageKit on it.
TEST(PackageInstall, NoPackageKitOnTheBusIsAnError) {
    testing::PackageKitMock daemon("none");
    ASSERT_TRUE(daemon.ok()) << "dbus-daemon did not start";
    SystemBus bus(daemon.address());
    testing::ScratchDir dir;
    const std::string package = dir.path() + "/tovik.deb";
    testing::write_file(package, "not installed");
    auto outcome = install_local_package(package);
    ASSERT_FALSE(outcome.ok()) << "answered exit " << *outcome;
    EXPECT_EQ(outcome.error().text(),
              "The name org.freedesktop.PackageKit was not provided by any .service files");
}

TEST(PackageInstall, PackageKitOutOfReachIsAnErrorNotAnExitCode) {
    testing::ScratchDir dir;
    SystemBus bus("unix:path=" + dir.path() + "/no-bus-here");
    const std::string package = dir.path() + "/tovik.deb";
    testing::write_file(package, "not installed");
    auto outcome = install_local_package(package);
    ASSERT_FALSE(outcome.ok()) << "answered exit " << *outcome;
    EXPECT_EQ(outcome.error().text(), "Could not connect: No such file or directory");
}

struct Transaction {
    const char* outcome;
    std::int64_t exit;
    const char* asked; // a method that answering the question would have called
};

class PackageInstallThroughTheBus : public ::testing::TestWithParam<Transaction> {};

TEST_P(PackageInstallThroughTheBus, OnlyAFinishedInstallIsExitZero) {
    const Transaction& c = GetParam();
    testing::PackageKitMock daemon(c.outcome);
    ASSERT_TRUE(daemon.ok()) << "dbus-daemon or python3-dbusmock did not start";
    SystemBus bus(daemon.address());
    testing::ScratchDir dir;
    const std::string package = dir.path() + "/tovik-files_1.0_all.deb";
    testing::write_file(package, "package");

    auto outcome = install_local_package(package);
    ASSERT_TRUE(outcome.ok()) << outcome.error().text();
    EXPECT_EQ(*outcome, c.exit);
    // One transaction: no simulation first, nothing only-trusted (the flags' bits 1 and 2), and
    // no question answered yes.
    EXPECT_EQ(daemon.calls(), "InstallFiles 0 " + package + "\n");
    if (c.asked) {
        EXPECT_EQ(daemon.calls().find(c.asked), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PackageInstallThroughTheBus,
                         ::testing::Values(Transaction{"success", 0, nullptr},
                                           Transaction{"failed", 2, nullptr},
                                           Transaction{"key", 4, "InstallSignature"},
                                           Transaction{"eula", 5, "AcceptEula"},
                                           Transaction{"refused", 2, nullptr}),
                         [](const ::testing::TestParamInfo<Transaction>& outcome) {
                             return std::string(outcome.param.outcome);
                         });

} // namespace
} // namespace tovik::platform
