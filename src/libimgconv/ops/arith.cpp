// Sanitizing, arithmetic with a value and between images, saturation, fading and fitting.
#include <math.h>
#include <stdint.h>

#include <icv/filter.h>
#include <icv/ops.h>
#include <zu/log.h>
#include <zu/vls.h>

namespace {

bool valid(const icv_image *img) { return img && img->magic == ICV_IMAGE_MAGIC; }

size_t sample_count(const icv_image *img) {
    return img->data ? img->width * img->height * img->channels : 0;
}

void sanitize_samples(icv_image *img) {
    double *d = img->data;
    for (size_t i = 0, n = sample_count(img); i < n; i++) {
        if (isnan(d[i]) || d[i] < 0.0)
            d[i] = 0.0;
        else if (d[i] > 1.0)
            d[i] = 1.0;
    }
    img->flags |= ICV_SANITIZED;
}

template <typename Op>
int value_op(icv_image *img, Op op) {
    if (!valid(img)) return -1;
    double *d = img->data;
    for (size_t i = 0, n = sample_count(img); i < n; i++) d[i] = op(d[i]);
    if (img->flags & ICV_NO_SANITIZE)
        img->flags = static_cast<uint16_t>(img->flags & ~ICV_SANITIZED);
    else
        sanitize_samples(img);
    return 0;
}

template <typename Op>
icv_image *image_op(const icv_image *a, const icv_image *b, const char *name, Op op) {
    if (!valid(a) || !valid(b)) return nullptr;
    if (a->width != b->width || a->height != b->height || a->channels != b->channels) {
        zu_log("%s : Image Parameters not Equal", name);
        return nullptr;
    }
    if ((!a->data || !b->data) && sample_count(a) + sample_count(b) != 0) return nullptr;
    icv_image *out = icv_create_with_channels(a->width, a->height, a->color_space, a->channels);
    if (!out) return nullptr;
    const size_t n = a->width * a->height * a->channels;
    for (size_t i = 0; i < n; i++) out->data[i] = op(a->data[i], b->data[i]);
    sanitize_samples(out);
    return out;
}

}  // namespace

int icv_sanitize(icv_image *img) {
    if (!valid(img)) return -1;
    sanitize_samples(img);
    return 0;
}

int icv_add_val(icv_image *img, double val) {
    return value_op(img, [val](double x) { return x + val; });
}
int icv_multiply_val(icv_image *img, double val) {
    return value_op(img, [val](double x) { return x * val; });
}
int icv_divide_val(icv_image *img, double val) {
    return value_op(img, [val](double x) { return x / val; });
}
int icv_pow_val(icv_image *img, double val) {
    return value_op(img, [val](double x) { return pow(x, val); });
}

icv_image *icv_add(const icv_image *a, const icv_image *b) {
    return image_op(a, b, "icv_add", [](double x, double y) { return x + y; });
}
icv_image *icv_sub(const icv_image *a, const icv_image *b) {
    return image_op(a, b, "icv_sub", [](double x, double y) { return x - y; });
}
icv_image *icv_multiply(const icv_image *a, const icv_image *b) {
    return image_op(a, b, "icv_multiply", [](double x, double y) { return x * y; });
}
icv_image *icv_divide(const icv_image *a, const icv_image *b) {
    return image_op(a, b, "icv_divide",
                    [](double x, double y) { return x / (y + 2.220446049250313e-16); });
}

// Works pixel by pixel on the first three samples, so that an alpha channel stays as it was.
int icv_saturate(icv_image *img, double sat) {
    if (!valid(img)) return -1;
    if (img->color_space == ICV_COLOR_SPACE_GRAY) {
        zu_log("icv_saturate : Saturates only RGB Images");
        return -1;
    }
    const size_t ch = img->channels;
    if (ch >= 3 && img->data)
        for (size_t p = 0, n = img->width * img->height; p < n; p++) {
            double *s = img->data + p * ch;
            const double d = (1.0 - sat) * (0.31 * s[0] + 0.61 * s[1] + 0.08 * s[2]);
            s[0] = sat * s[0] + d;
            s[1] = sat * s[1] + d;
            s[2] = sat * s[2] + d;
        }
    sanitize_samples(img);
    return 0;
}

int icv_fade(icv_image *img, double fraction) {
    if (!valid(img) || sample_count(img) == 0) return -1;
    if (fraction < 0.0 || fraction > 1.0) {
        zu_log("ERROR : Multiplier invalid. Image not Faded.");
        return -1;
    }
    double *d = img->data;
    for (size_t i = 0, n = sample_count(img); i < n; i++) {
        const double v = fraction * d[i];
        d[i] = v < 1.0 ? v : 1.0;
    }
    return 0;
}

// An offset that would wrap (the picture is larger than the area that way) is reported as 0.
int icv_fit(icv_image *img, struct zu_vls *msg, size_t width, size_t height, double sscale) {
    if (!valid(img) || img->width == 0 || img->height == 0) return 1;
    const double w0 = double(img->width), h0 = double(img->height);
    const double r = double(width) / w0;
    const size_t nw = static_cast<size_t>(sscale * r * w0);
    const size_t nh = static_cast<size_t>(sscale * r * h0);
    if (icv_resize(img, ICV_RESIZE_BINTERP, nw, nh, 1) != 0) {
        if (msg) zu_vls_printf(msg, "icv_resize failed");
        return 1;
    }
    auto half_diff = [](size_t a, size_t b) { return a > b ? (a - b) / 2 : size_t(0); };
    size_t xoff = 0, yoff = 0;
    int crop = 0;
    if (fabs(sscale - 1.0) < 0.0005) {
        if (r - double(height) / h0 >= 0.0005)
            crop = icv_crop_rect(img, 0, static_cast<unsigned>(half_diff(nh, height)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        else
            yoff = half_diff(height, nh);
    } else if (sscale > 1.0) {
        crop = icv_crop_rect(img, static_cast<unsigned>(half_diff(nw, width)),
                             static_cast<unsigned>(half_diff(nh, height)),
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    } else {
        xoff = half_diff(width, nw);
        yoff = half_diff(height, nh);
    }
    if (crop != 0) {
        if (msg) zu_vls_printf(msg, "icv_crop_rect failed");
        return 1;
    }
    if (msg) zu_vls_printf(msg, "%zu %zu %zu %zu", img->width, img->height, xoff, yoff);
    return 0;
}
