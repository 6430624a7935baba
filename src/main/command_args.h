// Argument decoding of the dispatcher: every command lists its arguments in decoding order, and
// they are all decoded, with the exact texts below, before the command's gate or body runs.
#pragma once

#include "common/result.h"
#include "window_shell/page_call.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace tovik::app {

enum class ArgKind {
    Text,
    TextList,
    U32,
    U16,
    OptionalText,
    OptionalU16,
    OptionalU64,
    OptionalFloat,
    OptionalRate,  // 1.0 when absent or null
    OptionalFlag,  // false when absent or null
    OptionalLimit, // 500 when absent or null
    Window,        // the calling window, supplied by the shell
    App,           // the application handle, supplied by the shell
    State,         // a managed state, looked up by type
};

struct ArgDescriptor {
    ArgKind kind;
    std::string_view key; // the JSON key, or the parameter name of a state
    std::optional<std::type_index> state_type = std::nullopt;
};

using ArgValue =
    std::variant<std::monostate, std::string, std::vector<std::string>, std::uint32_t,
                 std::uint16_t, std::optional<std::string>, std::optional<std::uint16_t>,
                 std::optional<std::uint64_t>, std::optional<double>, float, bool, std::size_t,
                 std::shared_ptr<void>>;

// Looks a managed state up by type; null when setup did not register it.
using StateLookup = std::function<std::shared_ptr<void>(std::type_index)>;

class DecodedArgs {
  public:
    explicit DecodedArgs(std::vector<ArgValue> values) : values_(std::move(values)) {}
    template <typename T> const T& get(std::size_t index) const {
        return std::get<T>(values_.at(index));
    }
    template <typename T> std::shared_ptr<T> state(std::size_t index) const {
        return std::static_pointer_cast<T>(std::get<std::shared_ptr<void>>(values_.at(index)));
    }

  private:
    std::vector<ArgValue> values_;
};

// Takes the texts out of `args` rather than copying them: a call's text may be tens of MiB.
Result<DecodedArgs> decode_args(std::string_view command,
                                const std::vector<ArgDescriptor>& descriptors,
                                shell::CallArgs&& args, const StateLookup& states);
inline Result<DecodedArgs> decode_args(std::string_view command,
                                       const std::vector<ArgDescriptor>& descriptors,
                                       const shell::CallArgs& args, const StateLookup& states) {
    return decode_args(command, descriptors, shell::CallArgs(args), states);
}

// The JSON reader's words for a value of the wrong type: "invalid type: string \"x\", expected
// u32".
std::string type_error(const nlohmann::json& found, std::string_view expected);

} // namespace tovik::app
