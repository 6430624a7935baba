// A real Shell over a FakeEngine, with no pages and an empty access table: for tests of code
// that drives windows through the shell.
#pragma once

#include "window_shell/fake_engine.h"
#include "window_shell/shell.h"

#include <memory>

namespace tovik::shell {

class FakeShell {
  public:
    FakeShell() {
        auto engine = std::make_unique<FakeEngine>();
        engine_ = engine.get();
        ShellContext context;
        context.assets = std::make_shared<NoAssets>();
        context.acl = std::make_shared<manifest::CommandAcl>(
            manifest::CommandAcl::from_rows(manifest::AclTableRows{}).value());
        context.log = [](std::string_view) {};
        shell_ = Shell::create(std::move(context), std::move(engine)).value();
    }

    Shell& shell() { return *shell_; }
    FakeEngine& engine() { return *engine_; }

    // A window as the setup hook would make one.
    Result<void> add_window(std::string label, std::string url = "about:blank") {
        WindowOptions options;
        options.label = std::move(label);
        options.url = std::move(url);
        return shell_->create_window(std::move(options));
    }

  private:
    class NoAssets final : public manifest::AssetSource {
      public:
        bool contains(std::string_view) const override { return false; }
        std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    };

    FakeEngine* engine_ = nullptr;
    std::unique_ptr<Shell> shell_;
};

} // namespace tovik::shell
