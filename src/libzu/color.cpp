// Colours: conversions between components, bytes and HSV, colour texts and random colours.

#include <fcntl.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/color.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kHsvTiny = 1e-77;

// Rounds to the nearest integer with ties going to the even neighbour.
double round_half_even(double x) {
    double r = std::floor(x);
    double frac = x - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

int component_to_byte(double c) {
    return static_cast<int>(round_half_even(c * 255.0));
}

bool in_unit_range(double v) {
    return v >= 0.0 && v <= 1.0;
}

// The readers' range checks: a colour outside 0..1 was filled by hand and is fatal.
void check_range(const struct zu_color *cp) {
    ZU_ASSERT(!(cp->zuc_rgb[RED] < 0.0 || cp->zuc_rgb[GRN] < 0.0 || cp->zuc_rgb[BLU] < 0.0));
    ZU_ASSERT(!(cp->zuc_rgb[RED] > 1.0 || cp->zuc_rgb[GRN] > 1.0 || cp->zuc_rgb[BLU] > 1.0));
}

bool is_separator(char c) {
    return c == '\0' || c == ' ' || c == ',' || c == '/';
}

// "#rrggbb" or "#rgb"; the text after '#' must be exactly six or three characters.
bool parse_hex(const char *s, double out[3]) {
    size_t len = strlen(s);
    unsigned int v[3] = {0, 0, 0};
    if (len == 6) {
        if (sscanf(s, "%02x%02x%02x", &v[0], &v[1], &v[2]) != 3) return false;
    } else if (len == 3) {
        if (sscanf(s, "%01x%01x%01x", &v[0], &v[1], &v[2]) != 3) return false;
        for (unsigned int &x : v) x *= 17;
    } else {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (v[i] >= 256) return false;
        out[i] = v[i] / 255.0;
    }
    return true;
}

// Three numbers, each starting one character after the end of the previous one; `read` reads
// one number from its argument, sets the end, and answers its value in 0..1 or a NaN on failure.
template <typename Reader>
bool parse_triple(const char *s, double out[3], Reader read) {
    const char *p = s;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p == '\0') return false;  // nothing follows the previous number
            ++p;
        }
        char *end = nullptr;
        double v = read(p, &end);
        if (end == p || !in_unit_range(v)) return false;
        out[i] = v;
        p = end;
    }
    return true;
}

bool starts_with_integer(const char *s) {
    const char *p = s;
    while (*p >= '0' && *p <= '9') ++p;
    return p != s && is_separator(*p);
}

bool starts_with_decimal(const char *s) {
    if (!((*s >= '0' && *s <= '9') || *s == '.')) return false;
    char *end = nullptr;
    double v = strtod(s, &end);
    return end != s && v >= 0.0 && is_separator(*end);
}

bool parse_color_text(const char *str, double out[3]) {
    const char *s = str;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    if (*s == '#') return parse_hex(s + 1, out);
    if (starts_with_integer(s)) {
        return parse_triple(s, out, [](const char *p, char **end) {
            long v = strtol(p, end, 10);
            return static_cast<double>(v) / 255.0;
        });
    }
    if (starts_with_decimal(s)) {
        return parse_triple(s, out, [](const char *p, char **end) { return strtod(p, end); });
    }
    return false;
}

// HSV to components in 0..1, clamping the inputs first.
void hsv_to_components(const double hsv[3], double out[3]) {
    double h = hsv[0], s = hsv[1], v = hsv[2];
    if (!(s >= 0.0)) s = 0.0;
    if (s > 1.0) s = 1.0;
    if (!(v >= 0.0)) v = 0.0;
    if (v > 1.0) v = 1.0;
    if (!(h >= 0.0)) h = 0.0;
    if (h > 360.0) h = 360.0;

    if (s < kHsvTiny) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    h = (std::fabs(h - 360.0) < kHsvTiny) ? 0.0 : h / 60.0;
    double fi = std::floor(h);
    double f = h - fi;
    double p = v * (1.0 - s);
    double q = v * (1.0 - s * f);
    double t = v * (1.0 - s * (1.0 - f));
    // A hue just below 360 can round up to sector 6, which is sector 0 again
    switch (static_cast<int>(fi) % 6) {
        case 0:
            out[0] = v;
            out[1] = t;
            out[2] = p;
            break;
        case 1:
            out[0] = q;
            out[1] = v;
            out[2] = p;
            break;
        case 2:
            out[0] = p;
            out[1] = v;
            out[2] = t;
            break;
        case 3:
            out[0] = p;
            out[1] = q;
            out[2] = v;
            break;
        case 4:
            out[0] = t;
            out[1] = p;
            out[2] = v;
            break;
        default:
            out[0] = v;
            out[1] = p;
            out[2] = q;
            break;
    }
}

// Minimal-standard Lehmer generator (multiplier 48271, modulus 2^31 - 1).
class Lehmer {
  public:
    explicit Lehmer(uint32_t seed) : state_(seed % kModulus) {
        if (state_ == 0) state_ = 1;
    }
    uint64_t next() {
        state_ = (state_ * 48271u) % kModulus;
        return state_;
    }
    // Uniform double in [0, 1) from two successive outputs.
    double uniform() {
        const double range = static_cast<double>(kModulus - 1);
        double x1 = static_cast<double>(next() - 1);
        double x2 = static_cast<double>(next() - 1);
        return (x1 + x2 * range) / (range * range);
    }

  private:
    static constexpr uint64_t kModulus = 2147483647u;
    uint64_t state_;
};

bool read_random_seed(uint32_t *seed) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, seed, sizeof *seed);
    close(fd);
    return n == static_cast<ssize_t>(sizeof *seed);
}

}  // namespace

extern "C" {

ZU_EXPORT int zu_color_from_str(struct zu_color *cp, const char *str) {
    if (!cp || !str) return 0;
    double rgb[3];
    if (!parse_color_text(str, rgb)) return 0;
    for (int i = 0; i < 3; ++i) cp->zuc_rgb[i] = rgb[i];
    return 1;
}

ZU_EXPORT int zu_str_to_rgb(const char *str, unsigned char *rgb) {
    if (!str || !rgb) return 0;
    struct zu_color c;
    if (!zu_color_from_str(&c, str)) return 0;
    return zu_color_to_rgb_chars(&c, rgb);
}

ZU_EXPORT int zu_color_from_rgb_chars(struct zu_color *cp, const unsigned char *rgb) {
    if (!cp || !rgb) return 0;
    for (int i = 0; i < 3; ++i) cp->zuc_rgb[i] = rgb[i] / 255.0;
    return 1;
}

ZU_EXPORT int zu_color_to_rgb_chars(const struct zu_color *cp, unsigned char *rgb) {
    if (!cp || !rgb) return 0;
    check_range(cp);
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<unsigned char>(component_to_byte(cp->zuc_rgb[i]));
    return 1;
}

ZU_EXPORT int zu_color_to_rgb_ints(const struct zu_color *cp, int *r, int *g, int *b) {
    if (!cp || !r || !g || !b) return 0;
    check_range(cp);
    *r = component_to_byte(cp->zuc_rgb[RED]);
    *g = component_to_byte(cp->zuc_rgb[GRN]);
    *b = component_to_byte(cp->zuc_rgb[BLU]);
    return 1;
}

ZU_EXPORT int zu_color_from_rgb_floats(struct zu_color *cp, const double *rgb) {
    if (!cp || !rgb) return 0;
    for (int i = 0; i < 3; ++i) {
        if (!in_unit_range(rgb[i])) return 0;
    }
    for (int i = 0; i < 3; ++i) cp->zuc_rgb[i] = rgb[i];
    return 1;
}

ZU_EXPORT int zu_color_to_rgb_floats(const struct zu_color *cp, double *rgb) {
    if (!cp || !rgb) return 0;
    check_range(cp);
    for (int i = 0; i < 3; ++i) rgb[i] = cp->zuc_rgb[i];
    return 1;
}

ZU_EXPORT void zu_rgb_to_hsv(const unsigned char *rgb, double *hsv) {
    if (!rgb || !hsv) return;
    double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    double max = std::fmax(r, std::fmax(g, b));
    double min = std::fmin(r, std::fmin(g, b));
    double sat = (max > 0.0) ? (max - min) / max : 0.0;
    double hue = 0.0;
    if (std::fabs(sat) >= kHsvTiny) {
        double d = max - min;
        if (std::fabs(r - max) < kHsvTiny) {
            hue = (g - b) / d;
        } else if (std::fabs(g - max) < kHsvTiny) {
            hue = 2.0 + (b - r) / d;
        } else {
            hue = 4.0 + (r - g) / d;
        }
        hue *= 60.0;
        if (hue < 0.0) hue += 360.0;
    }
    hsv[0] = hue;
    hsv[1] = sat;
    hsv[2] = max;
}

ZU_EXPORT int zu_hsv_to_rgb(const double *hsv, unsigned char *rgb) {
    if (!hsv || !rgb) return -1;
    double c[3];
    hsv_to_components(hsv, c);
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<unsigned char>(component_to_byte(c[i]));
    return 1;
}

ZU_EXPORT int zu_color_rand(struct zu_color *cp, enum zu_color_rand_t type) {
    if (!cp) return -1;
    if (type != ZU_COLOR_RANDOM_RGB && type != ZU_COLOR_RANDOM_HUE) return -1;
    // A fresh seed from the random device on every call; without the device there is no colour.
    uint32_t seed = 0;
    if (!read_random_seed(&seed)) return -1;
    Lehmer gen(seed);
    if (type == ZU_COLOR_RANDOM_RGB) {
        for (int i = 0; i < 3; ++i) cp->zuc_rgb[i] = gen.uniform();
        return 0;
    }
    double u = gen.uniform() + 0.618033988749895;
    double hsv[3] = {(u - std::floor(u)) * 360.0, 0.5, 0.95};
    hsv_to_components(hsv, cp->zuc_rgb);
    return 0;
}

}  // extern "C"
