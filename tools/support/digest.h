#pragma once

#include <string>

namespace tovik::tools {

std::string sha256(const std::string& bytes); // the 32 raw digest bytes
std::string base64(const std::string& bytes); // standard alphabet, with padding

} // namespace tovik::tools
