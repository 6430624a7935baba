#include "icon_painter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovik::icons {

namespace {

// Each pixel is the mean of a grid of samples; 4x4 is plenty once small sizes are pixel-snapped.
constexpr int SAMPLES_PER_AXIS = 4;
// Below this size the artwork is snapped to the pixel grid.
constexpr unsigned SNAP_BELOW_PX = 48;
// Below this size the prompt is drawn as hard pixels.
constexpr unsigned CRISP_PROMPT_BELOW_PX = 24;

struct Vec {
    float x = 0;
    float y = 0;
};

struct Colour {
    float r = 0, g = 0, b = 0;
};

constexpr Colour rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

struct RoundRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float radius = 0;

    // Signed distance: negative inside.
    float distance(Vec p) const {
        float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        float qx = std::abs(p.x - (x0 + hx)) - hx + radius;
        float qy = std::abs(p.y - (y0 + hy)) - hy + radius;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    }
};

float segment_distance(Vec p, Vec a, Vec b) {
    float abx = b.x - a.x, aby = b.y - a.y;
    float t =
        std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby), 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + abx * t), p.y - (a.y + aby * t));
}

// The palette. The dots are muted so the green prompt stays the one bright thing on the icon.
constexpr Colour BODY_TOP = rgb(0x26, 0x2d, 0x3a);
constexpr Colour BODY_BOTTOM = rgb(0x19, 0x1e, 0x28);
constexpr Colour TITLE_TOP = rgb(0x45, 0x4f, 0x60);
constexpr Colour TITLE_BOTTOM = rgb(0x3a, 0x43, 0x53);
constexpr Colour SEPARATOR = rgb(0x14, 0x18, 0x20);
constexpr Colour RIM = rgb(0xff, 0xff, 0xff);
constexpr Colour PROMPT = rgb(0x5f, 0xd6, 0x8a);
constexpr std::array<Colour, 3> DOTS = {rgb(0xe0, 0x6c, 0x62), rgb(0xe0, 0xaa, 0x4c),
                                        rgb(0x7c, 0xbf, 0x68)};

// Everything in pixels of the target size.
struct Layout {
    RoundRect window;
    float title_bottom = 0;
    float separator_px = 0; // 0: none
    float rim_px = 0;       // inner highlight along the window edge; 0: none
    std::array<RoundRect, 3> dots;
    Vec chevron_top, chevron_tip, chevron_bottom;
    float stroke_px = 0;
    RoundRect underscore;
    float shadow_dy = 0;
    float shadow_blur = 0;
    float shadow_alpha = 0;
    float glow_px = 0; // soft halo around the prompt; 0: none
    // Dots and prompt decided per pixel (at its centre) instead of per sample: no half-lit
    // pixels around shapes only a few pixels big.
    bool crisp_foreground = false;
};

Layout proportional_layout(float s) {
    Layout l;
    l.window = {0.055f * s, 0.085f * s, 0.945f * s, 0.875f * s, 0.125f * s};
    l.title_bottom = 0.255f * s;
    l.separator_px = std::max(1.0f, 0.008f * s);
    l.rim_px = std::max(1.0f, 0.006f * s);
    const float dot_radius = 0.037f * s;
    const float dot_y = (l.window.y0 + l.title_bottom) / 2;
    for (int i = 0; i < 3; ++i) {
        float x = l.window.x0 + 0.11f * s + i * 0.11f * s;
        l.dots[i] = {x - dot_radius, dot_y - dot_radius, x + dot_radius, dot_y + dot_radius,
                     dot_radius};
    }
    float body_middle = (l.title_bottom + l.window.y1) / 2;
    float arm = 0.135f * s;
    l.chevron_tip = {0.385f * s, body_middle};
    l.chevron_top = {l.chevron_tip.x - arm, body_middle - arm};
    l.chevron_bottom = {l.chevron_tip.x - arm, body_middle + arm};
    l.stroke_px = 0.07f * s;
    float base = l.chevron_bottom.y;
    l.underscore = {0.47f * s, base - l.stroke_px / 2, 0.72f * s, base + l.stroke_px / 2,
                    l.stroke_px / 2};
    l.shadow_dy = 0.022f * s;
    l.shadow_blur = 0.045f * s;
    l.shadow_alpha = 0.45f;
    l.glow_px = 0.05f * s;
    return l;
}

// Small sizes are laid out in whole pixels rather than scaled: scaled, every edge would fall
// between two pixels and smear. The rules below reproduce the proportions of the large icon as
// closely as whole pixels allow.
Layout snapped_layout(unsigned size_px) {
    const float s = static_cast<float>(size_px);
    auto px = [](float v) { return std::round(v); };
    Layout l;
    const float margin = std::max(1.0f, px(0.055f * s));
    l.window = {margin, margin, s - margin, s - margin, std::max(2.0f, px(0.125f * s))};

    // The title bar is as tall as a dot plus an equal whole-pixel gap above and below it.
    const float dot = std::max(2.0f, px(0.085f * s));
    const float dot_gap = std::max(1.0f, px((0.18f * s - dot) / 2));
    l.title_bottom = l.window.y0 + dot + 2 * dot_gap;
    const float dot_top = l.window.y0 + dot_gap;
    const float dot_left = l.window.x0 + dot_gap + (l.window.radius > 2 ? 1 : 0);
    const float dot_step = dot + std::max(1.0f, px(dot / 2));
    // A disc a few pixels across leaves its corner pixels nearly empty and reads as a plus sign;
    // a square with softened corners reads as a dot.
    for (int i = 0; i < 3; ++i) {
        float x = dot_left + i * dot_step;
        l.dots[i] = {x, dot_top, x + dot, dot_top + dot, 0.4f * dot};
    }

    // The prompt sits centred in the body on whole rows.
    const float arm = std::max(2.0f, px(0.135f * s));
    const float glyph_rows = 2 * arm + 1;
    const float body_rows = l.window.y1 - l.title_bottom;
    const float glyph_top = l.title_bottom + std::floor((body_rows - glyph_rows) / 2);
    if (size_px < CRISP_PROMPT_BELOW_PX) {
        // Drawn as a pixel staircase, `thickness` pixels across each row: the centre line runs
        // along pixel edges for an even thickness and through pixel centres for an odd one.
        l.crisp_foreground = true;
        const float thickness = std::max(2.0f, px(0.1f * s));
        const float line_x =
            std::fmod(thickness, 2.0f) == 0 ? px(0.25f * s) : std::floor(0.25f * s) + 0.5f;
        l.chevron_top = {line_x, glyph_top + 0.5f};
        l.chevron_tip = {line_x + arm, glyph_top + arm + 0.5f};
        l.chevron_bottom = {line_x, glyph_top + 2 * arm + 0.5f};
        // A pixel centre at horizontal offset k/2 from a 45 degree line lies k/(2*sqrt 2) from it.
        l.stroke_px = thickness / std::sqrt(2.0f);
        const float underscore_rows = std::max(1.0f, px(0.06f * s));
        const float bottom = glyph_top + glyph_rows;
        l.underscore = {px(0.47f * s), bottom - underscore_rows, px(0.72f * s), bottom, 0};
    } else {
        const float stroke = std::max(1.0f, px(0.07f * s));
        const float centre = std::fmod(stroke, 2.0f) == 1.0f ? 0.5f : 0.0f;
        const float tip_x = std::floor(0.385f * s) + centre;
        const float tip_y = glyph_top + arm + 0.5f;
        l.chevron_tip = {tip_x, tip_y};
        l.chevron_top = {tip_x - arm, tip_y - arm};
        l.chevron_bottom = {tip_x - arm, tip_y + arm};
        l.stroke_px = stroke;
        const float underscore_top = std::round(l.chevron_bottom.y - stroke / 2);
        l.underscore = {px(0.47f * s), underscore_top, px(0.72f * s), underscore_top + stroke, 0};
    }

    // A one-pixel band under the window; any softer and it would spill into the corner pixels.
    l.shadow_dy = 1;
    l.shadow_blur = 0.5f;
    l.shadow_alpha = 0.35f;
    return l;
}

struct Premultiplied {
    float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied over(Colour c, float alpha, Premultiplied below) {
    float keep = 1 - alpha;
    return {c.r * alpha + below.r * keep, c.g * alpha + below.g * keep,
            c.b * alpha + below.b * keep, alpha + below.a * keep};
}

Premultiplied shade(const Layout& l, Vec p, Vec pixel_centre) {
    Premultiplied out;
    float shadow_distance = l.window.distance({p.x, p.y - l.shadow_dy});
    float shadow =
        l.shadow_alpha * (1 - smoothstep(-l.shadow_blur, l.shadow_blur, shadow_distance));
    if (shadow > 0)
        out = over(Colour{}, shadow, out);

    float window_distance = l.window.distance(p);
    if (window_distance > 0)
        return out;

    Colour c;
    if (p.y < l.title_bottom) {
        float t = (p.y - l.window.y0) / (l.title_bottom - l.window.y0);
        c = mix(TITLE_TOP, TITLE_BOTTOM, t);
    } else {
        float t = (p.y - l.title_bottom) / (l.window.y1 - l.title_bottom);
        c = mix(BODY_TOP, BODY_BOTTOM, t);
        if (p.y < l.title_bottom + l.separator_px)
            c = SEPARATOR;
    }
    if (l.rim_px > 0 && window_distance > -l.rim_px) {
        // Brighter along the top edge, as if lit from above.
        float light = p.y < l.title_bottom ? 0.22f : 0.07f;
        c = mix(c, RIM, light);
    }

    const Vec f = l.crisp_foreground ? pixel_centre : p;
    for (int i = 0; i < 3; ++i) {
        float d = l.dots[i].distance(f);
        if (d > 0)
            continue;
        c = DOTS[i];
        // At large sizes a slightly darker edge keeps the dots from looking pasted on.
        if (l.rim_px > 0 && d > -l.rim_px * 1.5f)
            c = mix(c, Colour{}, 0.2f);
    }

    float prompt_distance = std::min(segment_distance(f, l.chevron_top, l.chevron_tip),
                                     segment_distance(f, l.chevron_tip, l.chevron_bottom)) -
                            l.stroke_px / 2;
    prompt_distance = std::min(prompt_distance, l.underscore.distance(f));
    if (prompt_distance <= 0)
        c = PROMPT;
    else if (l.glow_px > 0 && p.y > l.title_bottom)
        c = mix(c, PROMPT, 0.16f * std::exp(-prompt_distance / l.glow_px));
    return over(c, 1, out);
}

} // namespace

Bitmap paint_app_icon(unsigned size_px) {
    Layout layout = size_px < SNAP_BELOW_PX ? snapped_layout(size_px)
                                            : proportional_layout(static_cast<float>(size_px));
    Bitmap image{size_px, size_px, Bytes(static_cast<std::size_t>(size_px) * size_px * 4)};
    constexpr float step = 1.0f / SAMPLES_PER_AXIS;
    constexpr float weight = 1.0f / (SAMPLES_PER_AXIS * SAMPLES_PER_AXIS);
    for (unsigned y = 0; y < size_px; ++y) {
        for (unsigned x = 0; x < size_px; ++x) {
            Premultiplied sum;
            for (int sy = 0; sy < SAMPLES_PER_AXIS; ++sy) {
                for (int sx = 0; sx < SAMPLES_PER_AXIS; ++sx) {
                    Vec p{x + (sx + 0.5f) * step, y + (sy + 0.5f) * step};
                    Premultiplied s = shade(layout, p, {x + 0.5f, y + 0.5f});
                    sum.r += s.r * weight;
                    sum.g += s.g * weight;
                    sum.b += s.b * weight;
                    sum.a += s.a * weight;
                }
            }
            std::uint8_t* out = image.rgba.data() + (static_cast<std::size_t>(y) * size_px + x) * 4;
            auto byte = [](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            std::uint8_t alpha = byte(sum.a);
            // Fully transparent pixels carry no colour, so the icon mask and the alpha agree.
            if (alpha == 0)
                continue;
            out[0] = byte(sum.r / sum.a);
            out[1] = byte(sum.g / sum.a);
            out[2] = byte(sum.b / sum.a);
            out[3] = alpha;
        }
    }
    return image;
}

} // namespace tovik::icons
