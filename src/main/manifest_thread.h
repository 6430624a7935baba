#pragma once

#include "common/result.h"
#include "manifest/shell_manifest.h"

namespace tovik::app {

// Builds the manifest of the program that is `product` on a thread with an 8 MiB stack and waits
// for it. The failures carry the fatal texts of start-up.
Result<manifest::ShellManifest> build_manifest_on_large_stack(const manifest::ProductInfo& product);

} // namespace tovik::app
