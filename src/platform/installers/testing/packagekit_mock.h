// A stand-in PackageKit daemon (python3-dbusmock) on a private bus of its own, for the real
// packagekit-glib2 to talk to: the machine's PackageKit must not install test packages.
#pragma once

#include "platform/installers/testing/signing_fixture.h"
#include "platform/process/child_process.h"

#include <string>

namespace tovik::platform::testing {

class PackageKitMock {
  public:
    // Every install transaction ends as `outcome` says: "success", "failed", "key" (a
    // repository key is asked for), "eula" (a licence is asked for) or "refused" (the install
    // call is refused, as polkit's refusal is); "none" leaves the bus without PackageKit.
    explicit PackageKitMock(const std::string& outcome);
    ~PackageKitMock();
    PackageKitMock(const PackageKitMock&) = delete;
    PackageKitMock& operator=(const PackageKitMock&) = delete;

    bool ok() const { return ok_; }
    // The bus's address, for DBUS_SYSTEM_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // One line per transaction method called, e.g. "InstallFiles <flags> <path>".
    std::string calls() const;

  private:
    ScratchDir dir_;
    std::string address_;
    process::ChildProcess bus_;
    process::ChildProcess daemon_;
    bool ok_ = false;
};

} // namespace tovik::platform::testing
