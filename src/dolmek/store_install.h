// The app-store install: the store page's download is taken out of the store slot, checked and
// installed, and the page learns the installer's exit code.
#pragma once

#include "common/result.h"
#include "downloads/download_slot.h"
#include "platform/installers/gpgv_check.h"
#include "platform/installers/package_install.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace tovik::dolmek {

// Takes the download out of the slot (the slot is empty afterwards, whatever follows), moves its
// file aside into a private folder of its own, so that a new begin of the same name cannot touch
// it, and makes sure it is whole; an incomplete one is deleted: "incomplete download". The
// answer's path is where the file now lies.
Result<downloads::PendingDownload> take_store_download(downloads::StoreSlot& slot);

// Installs the package at a path and waits for it: its exit code, or the error of an installer
// that cannot be started.
using PackageInstaller = std::function<Result<std::int64_t>(const std::string& path)>;

// On the blocking pool: checks the signature, installs a ".deb" through PackageKit and waits for
// it, deletes the installer and answers {"exit": code}. Other kinds have no silent installer
// here: they fail as its start would ("No such file or directory"). The installer and the folder
// it was moved into are deleted whatever happens, even when something throws, except when the
// installer cannot be started: then the file is kept.
Result<nlohmann::json>
run_store_installer(const std::string& path, const platform::PublisherKey& key,
                    const PackageInstaller& install = platform::install_local_package);

} // namespace tovik::dolmek
