// Builds the access table when the program is built: reads manifest/permissions/*.json and the
// capability, checks every reference and pattern, resolves the capability into command keys and
// writes it all as C++ data. Any mistake in the data fails the build with the file and the item,
// instead of leaving a command that no page can call.

#include "acl_source_writer.h"
#include "capability_file.h"
#include "capability_resolver.h"
#include "generated_file.h"
#include "permission_files.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Options {
    std::string permissions_dir;
    std::string capability_path;
    std::string output_path;
    tovik::tools::acl::HostSettings hosts;
};

tovik::Result<void> run(const Options& options) {
    using namespace tovik::tools::acl;
    TRY_ASSIGN(auto files, read_permission_files(options.permissions_dir));
    TRY_ASSIGN(PermissionModel model, build_permission_model(files));
    TRY_ASSIGN(Capability capability, read_capability(options.capability_path, options.hosts));
    TRY_ASSIGN(ResolvedAccess access, resolve_capability(capability, model));

    // The folder and the file name: enough to find the file, and the same on every machine.
    auto short_name = [](const std::string& path) {
        std::filesystem::path p(path);
        return (p.parent_path().filename() / p.filename()).string();
    };
    AclSourceInput input;
    for (const PermissionFile& file : files)
        input.source_names.push_back(short_name(file.path));
    input.source_names.push_back(short_name(capability.path));
    input.manifests = &model.manifests;
    input.capability = &capability;
    input.access = &access;
    TRY_VOID(tovik::tools::write_if_changed(options.output_path, write_acl_source(input)));
    return tovik::Ok{};
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        std::string value = argv[i + 1];
        if (flag == "--permissions")
            options.permissions_dir = value;
        else if (flag == "--capability")
            options.capability_path = value;
        else if (flag == "--out")
            options.output_path = value;
        else if (flag == "--panel-host")
            options.hosts.panel_host = value;
        else if (flag == "--globe-host")
            options.hosts.globe_host = value;
        else if (flag == "--platform-domain")
            options.hosts.platform_domain = value;
        else {
            std::fprintf(stderr, "gen_acl: unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (argc % 2 == 0 || options.permissions_dir.empty() || options.capability_path.empty() ||
        options.output_path.empty() || options.hosts.panel_host.empty() ||
        options.hosts.globe_host.empty() || options.hosts.platform_domain.empty()) {
        std::fprintf(stderr, "usage: gen_acl --permissions DIR --capability FILE --panel-host HOST "
                             "--globe-host HOST --platform-domain DOMAIN --out FILE\n");
        return 2;
    }
    auto result = run(options);
    if (!result) {
        std::fprintf(stderr, "gen_acl: %s\n", result.error().text().c_str());
        return 1;
    }
    return 0;
}
