#include "main/offline_page.h"

#include "main/js_literal.h"

#include <cstdio>

namespace tovik {

namespace {

constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html lang="fa" dir="rtl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>)";

constexpr std::string_view page_style = R"(</title>
<style>
html,body{margin:0;height:100%;background:#0b1220;color:#e6edf6;font-family:Vazirmatn,"Segoe UI",Tahoma,sans-serif}
main{min-height:100%;box-sizing:border-box;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;padding:24px;text-align:center}
h1{font-size:22px;margin:0}
p{margin:0;color:#9fb0c8;line-height:1.9;max-width:520px}
.en{direction:ltr;font-size:13px;color:#7f8ea6}
button{margin-top:8px;padding:10px 26px;border-radius:12px;border:none;background:#2f8f5b;color:#fff;font-size:15px;cursor:pointer}
small{color:#56657d;direction:ltr}
</style>
</head>
<body>
<main>
<div style="font-size:44px">&#x1F4E1;</div>
<h1>)";

constexpr std::string_view page_texts = R"(</h1>
<p>به کارسازِ تاویک دسترسی نیست. پیوندِ اینترنت را بررسی کنید؛ هر ده ثانیه خودمان دوباره می)"
                                        "\u200c" /* zero-width non-joiner */ R"(کوشیم.</p>
<p class="en">The Tovik server cannot be reached. Check the internet connection — we retry every 10 seconds.</p>
<button id="r">دوباره بکوش · Retry</button>
<small>)";

constexpr std::string_view page_script = R"(</small>
</main>
<script>
var U=)";

// replace(), not assign(): retries must not pile up history entries.
constexpr std::string_view page_end = R"(;
function go(){location.replace(U);}
document.getElementById("r").onclick=go;
setInterval(go,10000);
</script>
</body>
</html>
)";

constexpr std::string_view error_line_prefix = "کدِ خطا · error ";

} // namespace

std::string offline_error_line(shell::WebErrorStatus status) {
    return std::string(error_line_prefix) + std::to_string(static_cast<int>(status));
}

std::string escape_html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string offline_page_html(std::string_view title, std::string_view start_address,
                              shell::WebErrorStatus status) {
    const std::string escaped_title = escape_html_text(title);
    std::string page;
    page += page_head;
    page += escaped_title;
    page += page_style;
    page += escaped_title;
    page += page_texts;
    page += escape_html_text(offline_error_line(status));
    page += page_script;
    page += app::js_string_literal(start_address);
    page += page_end;
    return page;
}

void install_offline_page(shell::Shell& shell, std::string label, std::string title,
                          std::string start_address) {
    // Each step's failure is ignored: a window without the offline page still works.
    (void)shell.set_engine_error_page(label, shell::EngineErrorPage::Suppressed);
    (void)shell.add_load_failed_handler(
        label, [&shell, title = std::move(title), start_address = std::move(start_address)](
                   std::string_view failed_label, const shell::LoadFailure& failure) {
            // A load that a newer one replaced leaves whatever is shown.
            if (failure.status == shell::WebErrorStatus::OperationCanceled)
                return;
            (void)shell.load_html(failed_label,
                                  offline_page_html(title, start_address, failure.status));
        });
}

} // namespace tovik
