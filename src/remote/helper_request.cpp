#include "remote/helper_request.h"

#include "remote/password_rule.h"

namespace tovik::remote {

namespace {

constexpr std::string_view install_service_switch = "--install-service";
constexpr std::string_view password_switch = "--password";

} // namespace

std::vector<std::string> HelperRequest::engine_arguments() const {
    if (task == ElevatedTask::InstallService)
        return {std::string(install_service_switch)};
    return {std::string(password_switch), password};
}

std::string encode_helper_request(const HelperRequest& request) {
    if (request.task == ElevatedTask::InstallService)
        return std::string(install_service_switch) + "\n";
    return std::string(password_switch) + "\n" + request.password;
}

std::optional<HelperRequest> decode_helper_request(std::string_view input) {
    const std::size_t feed = input.find('\n');
    if (feed == std::string_view::npos)
        return std::nullopt;
    const std::string_view task = input.substr(0, feed);
    const std::string_view rest = input.substr(feed + 1);
    if (task == install_service_switch && rest.empty())
        return HelperRequest{ElevatedTask::InstallService, {}};
    if (task == password_switch && password_acceptable(rest))
        return HelperRequest{ElevatedTask::SetPassword, std::string(rest)};
    return std::nullopt;
}

} // namespace tovik::remote
