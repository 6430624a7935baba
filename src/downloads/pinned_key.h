// The platform's publisher key, pinned when the application is built (the build setting
// TOVIK_PUBLISHER_KEY names its public key file). A build without one refuses every installer.
#pragma once

#include "platform/installers/gpgv_check.h"

namespace tovik::downloads {

const platform::PublisherKey& pinned_publisher_key();

} // namespace tovik::downloads
