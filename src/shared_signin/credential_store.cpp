#include "shared_signin/credential_store.h"

#include "common/build_settings.h"
#include "common/utf8.h"
#include "platform/secret_store/secret_store.h"

namespace tovik::signin {

namespace {

secret_store::ItemAddress address_of(const SigninVault& vault) {
    return {kSchemaName,
            {{kServiceAttribute, vault.service}, {kUserNameAttribute, vault.user_name}}};
}

// The length the text has in UTF-16, the unit the other platforms' stores count in.
std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) == 0x80)
            continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

SigninVault SigninVault::shared() {
    return for_service(std::string(settings::credential_service));
}

SigninVault SigninVault::for_service(std::string service) {
    SigninVault vault;
    vault.service = std::move(service);
    return vault;
}

Result<std::optional<SharedRecord>> load_shared_record(const SigninVault& vault) {
    TRY_ASSIGN(auto text, secret_store::read_text(address_of(vault)));
    if (!text)
        return std::optional<SharedRecord>();
    return decode_stored_record(*text);
}

Result<void> store_shared_record(const SigninVault& vault, const std::string& json) {
    if (!is_well_formed_utf8(json))
        return Error::message("credential store: the record is not UTF-8 text");
    if (utf16_units(json) > kMaxRecordUtf16Units)
        return Error::message("credential store: the record is larger than the store allows");
    return secret_store::write_text(address_of(vault), vault.label(), json);
}

Result<void> delete_shared_record(const SigninVault& vault) {
    return secret_store::delete_items(address_of(vault));
}

} // namespace tovik::signin
