// Reading the generator's JSON input with messages that name the file and the field.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::tools::acl {

Result<nlohmann::json> read_json_file(const std::string& path);

// The fields of one JSON object. Unknown fields are refused, so that a misspelt "default" does not
// silently drop a default set.
class JsonObjectReader {
  public:
    JsonObjectReader(std::string file, const nlohmann::json& object)
        : file_(std::move(file)), object_(object) {}

    Result<void> check_fields(std::initializer_list<std::string_view> known) const;
    Result<std::string> string_field(std::string_view name) const;
    Result<bool> bool_field(std::string_view name) const;
    Result<std::vector<std::string>> string_list(std::string_view name) const;
    // Absent fields give nothing; present ones must be lists of strings.
    Result<std::optional<std::vector<std::string>>>
    optional_string_list(std::string_view name) const;

    Error error(const std::string& problem) const { return Error::message(file_ + ": " + problem); }

  private:
    std::string file_;
    const nlohmann::json& object_;
};

} // namespace tovik::tools::acl
