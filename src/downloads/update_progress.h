// The payload of "tovik://update-progress", sent after every chunk of the update.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tovik::downloads {

inline constexpr const char* update_progress_event = "tovik://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0; // 0: the page announced no size
    std::int32_t percent = -1;

    bool operator==(const UpdateProgress&) const = default;
};

// Whole percent, halves away from zero, at most 100; -1 without a total.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);
UpdateProgress update_progress(std::uint64_t received, std::uint64_t total);

// Keys in the order the platform's pages know them: received, total, percent.
nlohmann::ordered_json to_json(const UpdateProgress& progress);

} // namespace tovik::downloads
