// Argument decoding of every command of the real table on any argument text (or raw body). Only
// the decoding runs, never a body: the first byte picks the command.
#include "common/build_settings.h"
#include "main/command_args.h"
#include "main/command_table.h"
#include "window_shell/state_registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct Fixture {
    Fixture()
        : commands(tovik::app::command_table(std::string(tovik::settings::default_panel_url))) {
        tovik::app::register_managed_states(states, tovik::settings::default_panel_url);
        lookup = [this](std::type_index type) { return states.get(type); };
    }
    std::vector<tovik::app::Command> commands;
    tovik::shell::StateRegistry states;
    tovik::app::StateLookup lookup;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size < 2)
        return 0;
    const auto& command = fixture.commands[data[0] % fixture.commands.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    tovik::shell::CallArgs args;
    if (data[1] & 1) {
        args = tovik::shell::RawBytes{std::string(text)};
    } else {
        nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
        if (json.is_discarded())
            return 0;
        args = std::move(json);
    }
    auto decoded = tovik::app::decode_args(command.name, command.args, args, fixture.lookup);
    if (!decoded && decoded.error().text().empty())
        __builtin_trap();
    return 0;
}
