// Tread element synthesis: the groove outlines of one pitch, from a pattern's words and numbers.

#include <algorithm>
#include <cmath>

#include "tire_tread.h"

namespace {

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The rectangle u in [a, b], v in [c, d].
TreadPolygon rect(double a, double b, double c, double d) {
    return {{a, c}, {b, c}, {b, d}, {a, d}};
}

TreadSynthesisParams working_params(const TreadPattern &p) {
    TreadSynthesisParams w{};
    const double terrain = p.terrain == "MT" ? 0.08 : p.terrain == "AT" ? 0.03 : -0.03;
    const double axle = p.axle == "drive" ? 0.025 : p.axle == "trailer" ? -0.025 : 0.0;
    // A void ratio that is not a number gives the smallest share rather than a NaN width.
    const double share = p.void_ratio + terrain + axle;
    w.void_share = std::isnan(share) ? 0.12 : clamp(share, 0.12, 0.62);
    w.grooves = p.grooves <= 1 ? 1 : std::min(p.grooves, 8);
    w.angle = std::isnan(p.groove_angle) ? 0.0 : clamp(p.groove_angle, 0, 60);
    w.groove_width = clamp(w.void_share / (w.grooves + 3), 0.022, 0.095);
    w.small_width = clamp(0.7 * w.groove_width, 0.02, 0.07);
    w.sipe_width = p.sipes == "dense" ? 0.024 : 0.018;
    return w;
}

// The G circumferential grooves between the shoulders at edge and 1 - edge: emit(z, U, h) for
// each, h its half width, narrowed by factor when narrow is set and U lies within band of 0.5.
template <typename Emit>
void for_each_groove(const TreadSynthesisParams &w, double edge, bool narrow, double band,
                     double factor, Emit emit) {
    const int g = w.grooves;
    for (int z = 1; z <= g; ++z) {
        const double u = edge + (1 - 2 * edge) * z / (g + 1);
        const double f = narrow && std::abs(u - 0.5) < band ? factor : 1.0;
        emit(z, u, w.groove_width * f / 2);
    }
}

void rib_layout(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    const double edge = p.shoulder == "closed" ? 0.09 : 0.06;
    for_each_groove(w, edge, p.center == "ribbed", 0.08, 0.65, [&](int, double u, double h) {
        out.push_back({{-0.08, u - h}, {1.08, u - h}, {1.08, u + h}, {-0.08, u + h}});
    });
}

void block_layout(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    const double edge = p.shoulder == "closed" ? 0.11 : 0.08;
    const double stagger = p.terrain == "AT" ? 0.28 : 0.14;
    for_each_groove(w, edge, p.center == "broken", 0.12, 0.7, [&](int z, double u, double h) {
        const double u_min = z % 2 ? 0.0 : stagger, u_max = z % 2 ? 1 - stagger : 1.0;
        out.push_back(rect(u_min, u_max, u - h, u + h));
    });
    add_lug_elements(out, p, w, 0.08, 0.92, 0);
}

void asymmetric_layout(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    add_lug_elements(out, p, w, 0.03, 0.44, -0.12);
    add_lug_elements(out, p, w, 0.56, 0.97, 0.15);
    const double a = 0.26 * clamp(w.angle / 60, 0, 1);
    out.push_back({{0.02, 0.16}, {0.02 + a, 0.16}, {0.98 - a, 0.34}, {0.98, 0.34}});
    out.push_back({{0.02, 0.66}, {0.02 - a, 0.66}, {0.98 + a, 0.84}, {0.98, 0.84}});
}

void directional_layout(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    const double af = clamp(w.angle / 60, 0.15, 1);
    const double sh = p.shoulder == "open" ? 0.33 : 0.27;
    const double c1 = p.center == "continuous" ? 0.1 : 0.035;
    const double lw = clamp(1.35 * w.groove_width, 0.045, 0.12);
    const double ya = 0.5 - c1 - 0.08 * af, yb = 0.5 + c1 + 0.08 * af;
    out.push_back({{0.1, 0}, {0.1 + lw, 0}, {0.9, ya}, {0.9 - lw, ya}});
    out.push_back({{0.1, 1}, {0.1 + lw, 1}, {0.9, yb}, {0.9 - lw, yb}});
    if (p.shoulder == "open") {
        out.push_back(rect(0.18, 0.58, 0, 0.45 * sh));
        out.push_back({{0.42, 1 - 0.45 * sh}, {0.82, 1 - 0.45 * sh}, {0.82, 1}, {0.42, 1}});
    }
}

void center_step(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    if (p.center == "continuous") return;
    if (p.center == "ribbed") {
        const double h = 0.35 * w.small_width;
        out.push_back({{-0.05, 0.5 - h}, {1.05, 0.5 - h}, {1.05, 0.5 + h}, {-0.05, 0.5 + h}});
    } else {
        out.push_back(rect(0.22, 0.78, 0.43, 0.57));
    }
}

void sipe_step(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w) {
    const int divisor = p.sipes == "low" ? 2 : p.sipes == "medium" ? 3 : p.sipes == "dense" ? 4 : 0;
    if (divisor == 0) return;
    const double rows[][2] = {{0.12, 0.36}, {0.42, 0.58}, {0.64, 0.88}};
    const double hs = w.sipe_width / 2;
    for (const auto &row : rows) {
        const double lo = row[0], hi = row[1];
        for (int k = 1; k < divisor; ++k) {
            const double c = static_cast<double>(k) / divisor;
            if (w.angle > 8) {
                const double s = k % 2 ? -0.06 : 0.06;
                out.push_back({{c - hs, lo}, {c - hs + s, lo}, {c + hs - s, hi}, {c + hs, hi}});
            } else {
                out.push_back(rect(c - hs, c + hs, lo, hi));
            }
        }
    }
}

void shoulder_step(TreadElements &out, const TreadPattern &p) {
    if (p.shoulder == "closed") return;
    const bool open = p.shoulder == "open";
    const double d = open ? 0.18 : 0.13;
    out.push_back(rect(0.12, open ? 0.58 : 0.42, 0, d));
    out.push_back(rect(open ? 0.42 : 0.58, 0.88, 1 - d, 1));
}

}  // namespace

void add_lug_elements(TreadElements &out, const TreadPattern &p, const TreadSynthesisParams &w,
                      double v_a, double v_b, double skew) {
    // The pitch breakpoints {0, 1}: one span.
    const double breaks[] = {0.0, 1.0};
    for (size_t i = 0; i + 1 < sizeof breaks / sizeof breaks[0]; ++i) {
        const double m = breaks[i], o = breaks[i + 1], t = o - m;
        const double lean = 0.18 * clamp(w.angle / 60, 0, 1);
        double cx = m + (skew + 0.5) * t;
        cx = std::min(cx, o - 0.18 * t);
        cx = std::max(cx, m + 0.18 * t);
        const double half = std::min(0.4 * t, 2.2 * w.small_width) / 2;
        const double u0 = cx - half, u1 = cx + half;
        const double v_lo = std::min(v_a, v_b), v_hi = std::max(v_a, v_b);
        if (w.angle > 3) {
            out.push_back({{u0, v_a}, {u0 + lean, v_a}, {u1 - lean, v_b}, {u1, v_b}});
        } else if (p.center == "continuous" && v_a < 0.55 && v_b > 0.45) {
            if (v_a < 0.45) out.push_back(rect(u0, u1, v_a, 0.45));
            if (v_b > 0.55) out.push_back(rect(u0, u1, 0.55, v_b));
        } else if (u1 > 0.5 && u0 < 0.5 && p.tie_bars) {
            out.push_back(rect(std::min(u0, 0.45), std::max(u0, 0.45), v_lo, v_hi));
            out.push_back(rect(std::min(u1, 0.55), std::max(u1, 0.55), v_lo, v_hi));
        } else {
            out.push_back(rect(u0, u1, v_lo, v_hi));
        }
    }
}

TreadElements synthesize_tread_elements(const TreadPattern &p) {
    if (!p.sketches.empty()) return p.sketches;
    const TreadSynthesisParams w = working_params(p);
    TreadElements out;
    if (p.type == "rib")
        rib_layout(out, p, w);
    else if (p.type == "block")
        block_layout(out, p, w);
    else if (p.type == "lug")
        p.symmetry == "directional" ? directional_layout(out, p, w) : asymmetric_layout(out, p, w);
    else
        p.symmetry == "asymmetric" ? asymmetric_layout(out, p, w) : directional_layout(out, p, w);
    center_step(out, p, w);
    sipe_step(out, p, w);
    shoulder_step(out, p);
    return out;
}
