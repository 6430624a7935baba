// The engine over GTK 3 and WebKitGTK 4.1. It only translates: every rule lives in the shell.
#pragma once

#include "window_shell/engine.h"

#include <map>
#include <memory>
#include <thread>

namespace tovik::shell {

// Implements the Engine interface over GTK by keeping one Window record per label. Callers name a
// window by its label, and the record itself is held in windows_. An instance comes from create(),
// because the constructor is private and a failed start has to be reported as a Result.
class WebKitGtkEngine final : public Engine {
  public:
    // Initializes GTK; fails without a display.
    static Result<std::unique_ptr<WebKitGtkEngine>> create();
    // Must be defined where Window is a complete type, since destroying windows_ deletes Window
    // objects and this header only declares that struct.
    ~WebKitGtkEngine() override;

    // Stores a plain pointer without taking ownership, so the host must outlive its use here. It
    // is null until this is called.
    void set_host(EngineHost* host) override { host_ = host; }
    void set_default_icons(const std::vector<ImageRgba>& icons) override;

    Result<void> create_window(const WindowOptions& options,
                               const std::vector<UserScript>& scripts) override;
    Result<void> show(std::string_view label) override;
    Result<void> hide(std::string_view label) override;
    Result<void> focus(std::string_view label) override;
    Result<void> close(std::string_view label) override;
    Result<void> set_always_on_top(std::string_view label, bool on) override;
    Result<void> set_decorations(std::string_view label, bool on) override;
    Result<void> maximize(std::string_view label) override;
    Result<void> unmaximize(std::string_view label) override;
    Result<void> minimize(std::string_view label) override;
    Result<void> set_fullscreen(std::string_view label, bool on) override;
    Result<void> set_size(std::string_view label, LogicalSize size) override;
    Result<void> center(std::string_view label) override;
    Result<bool> is_visible(std::string_view label) override;
    Result<LogicalSize> inner_size(std::string_view label) override;
    Result<void> navigate(std::string_view label, std::string_view url) override;
    void clear_website_data(std::string_view label, std::function<void(bool)> done) override;
    void clear_other_origins_data(std::string_view label, std::function<void(bool)> done) override;
    bool set_focus_in_handler(std::string_view label, std::function<void()> handler) override;
    Result<void> load_html(std::string_view label, std::string_view html,
                           std::string_view base_uri) override;
    void evaluate_script(std::string_view label, std::string_view script, ScriptWorld world,
                         std::function<void()> done = {}) override;
    void call_function(std::string_view label, std::string_view body, nlohmann::json arguments,
                       ScriptWorld world, std::function<void()> done = {}) override;

    void post(std::function<void()> task) override;
    // Compares ids without locking. A default-constructed id matches no running thread, so this
    // returns false everywhere until main_thread_ is assigned.
    bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    int run() override;
    void quit(int exit_code) override;

    struct Window; // GTK objects of one window, private to the implementation

  private:
    WebKitGtkEngine();
    // The raw pointer is borrowed from windows_ and dangles once that entry is erased.
    Window* find(std::string_view label);

    EngineHost* host_ = nullptr;
    std::thread::id main_thread_;
    // std::less<> allows lookup by string_view without building a std::string. Holding each Window
    // through unique_ptr permits the incomplete type here.
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    int exit_code_ = 0;
    bool running_ = false;
    bool quit_requested_ = false;
};

} // namespace tovik::shell
