// The freedesktop.org launcher file, <identifier>.desktop.
#pragma once

#include "common/result.h"
#include "product_info.h"

#include <string>
#include <string_view>

namespace tovik::icons {

// The entry text. `executable` is the program name on Exec=; it must be a plain name or path
// (letters, digits and . _ - + /), as Exec= quoting rules make anything else fragile. Icon= and
// StartupWMClass= both carry the identifier: the program sets its prgname to it, which is how the
// shell matches a running window to this launcher.
Result<std::string> desktop_entry(const ProductInfo& product, std::string_view executable);

} // namespace tovik::icons
