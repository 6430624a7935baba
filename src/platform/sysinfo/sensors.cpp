/*
 * Turns the temperature entries under /sys into one list of Sensor records. read_sensors appends
 * the thermal zones first and then the hwmon inputs to a shared vector, so a part that finds
 * nothing adds nothing. Both walks list names through entries_starting and read values through
 * millidegrees, which answers no_figure for text it cannot read as a whole number. A sensor with
 * an unreadable temperature therefore stays in the list.
 */
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <algorithm>
#include <filesystem>

namespace tovik::sysinfo {

namespace {

std::vector<std::string> entries_starting(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened sets error and gives an end iterator, so the result is an
    // empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    // Numeric order, so thermal_zone10 comes after thermal_zone9.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// sysfs gives millidegrees, possibly negative.
float millidegrees(const std::string& path) {
    auto line = read_line(path);
    if (!line || line->empty())
        return no_figure;
    long long value = 0;
    auto [rest, error] = std::from_chars(line->data(), line->data() + line->size(), value);
    // The whole line must be the number: "-5500" becomes -5.5, "n/a" gives no_figure.
    if (error != std::errc() || rest != line->data() + line->size())
        return no_figure;
    return static_cast<float>(value) / 1000.0f;
}

void thermal_zones(const SystemRoots& roots, std::vector<Sensor>& sensors) {
    const std::string base = roots.sys + "/class/thermal/";
    for (const auto& zone : entries_starting(base, "thermal_zone")) {
        const std::string folder = base + zone + "/";
        Sensor sensor;
        sensor.celsius = millidegrees(folder + "temp");
        sensor.label = read_line(folder + "type").value_or(zone);
        for (const auto& trip : entries_starting(folder, "trip_point_")) {
            // A type that cannot be read compares unequal to "critical" and is skipped too.
            if (!trip.ends_with("_type") || read_line(folder + trip) != "critical")
                continue;
            // Dropping the five characters of "_type" turns trip_point_1_type into
            // trip_point_1_temp.
            sensor.critical = millidegrees(folder + trip.substr(0, trip.size() - 5) + "_temp");
            break;
        }
        sensors.push_back(std::move(sensor));
    }
}

void hwmon_inputs(const SystemRoots& roots, std::vector<Sensor>& sensors) {
    const std::string base = roots.sys + "/class/hwmon/";
    for (const auto& chip : entries_starting(base, "hwmon")) {
        const std::string folder = base + chip + "/";
        const std::string chip_name = read_line(folder + "name").value_or(chip);
        for (const auto& input : entries_starting(folder, "temp")) {
            if (!input.ends_with("_input"))
                continue;
            // temp1_input leaves temp1, the stem shared by temp1_crit and temp1_label.
            const std::string stem = input.substr(0, input.size() - 6);
            Sensor sensor;
            sensor.celsius = millidegrees(folder + input);
            sensor.critical = millidegrees(folder + stem + "_crit");
            sensor.label = chip_name + " " + read_line(folder + stem + "_label").value_or(stem);
            sensors.push_back(std::move(sensor));
        }
    }
}

} // namespace

std::vector<Sensor> read_sensors(const SystemRoots& roots) {
    std::vector<Sensor> sensors;
    thermal_zones(roots, sensors);
    hwmon_inputs(roots, sensors);
    return sensors;
}

} // namespace tovik::sysinfo
