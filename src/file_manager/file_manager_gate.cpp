/*
 * A plain, case-sensitive search of the panel address decides whether file commands run or get the
 * refusal text.
 */
#include "file_manager/file_manager_gate.h"

namespace tovik::file_manager {

std::optional<std::string> require_file_manager_app(std::string_view panel_url) {
    if (panel_url.find("app/file-manager") != std::string_view::npos)
        return std::nullopt;
    return "file commands are only available in the File Manager app";
}

} // namespace tovik::file_manager
