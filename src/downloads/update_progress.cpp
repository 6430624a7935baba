/*
 * Turns the byte counts of a download into a percentage and packs all three numbers into the JSON
 * payload for the pages.
 */
#include "downloads/update_progress.h"

#include <cmath>

namespace tovik::downloads {

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0)
        return -1;
    double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    if (!(percent >= 0.0)) // no number at all
        return 0;
    // The cap must come before the cast: a count far above its total gives a double that no int32
    // can hold, and converting that is undefined.
    if (percent > 100.0)
        return 100;
    return static_cast<std::int32_t>(percent);
}

UpdateProgress update_progress(std::uint64_t received, std::uint64_t total) {
    return UpdateProgress{received, total, progress_percent(received, total)};
}

// An ordered_json keeps keys as inserted, so the order of these assignments is the order in the
// text.
nlohmann::ordered_json to_json(const UpdateProgress& progress) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["received"] = progress.received;
    json["total"] = progress.total;
    json["percent"] = progress.percent;
    return json;
}

} // namespace tovik::downloads
