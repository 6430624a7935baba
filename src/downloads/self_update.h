// The self-update install: the downloaded installer is checked, started without waiting for it,
// and the application ends 0.9 s later so the installer can replace it.
#pragma once

#include "common/result.h"
#include "downloads/download_slot.h"
#include "platform/installers/gpgv_check.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tovik::downloads {

inline constexpr std::chrono::milliseconds exit_delay{900};

// Checks the update slot's download and starts it: an ".appimage" runs from the descriptor it
// was checked through, anything else goes to xdg-open. On success the exit thread is on its
// way and the installer's path is the answer. While that exit is pending, a second call starts
// nothing and gives the same path. The slot keeps its download whatever happens.
Result<std::string> update_install(UpdateSlot& slot, const platform::PublisherKey& key,
                                   std::function<void(int)> request_exit);

// The exit thread's body: sleeps, then asks the event loop to end with 0; when the loop is
// gone, ends the process itself.
void exit_after_installer(std::shared_ptr<ExitLine> line);

} // namespace tovik::downloads
