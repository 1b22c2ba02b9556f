// icv_image_size: picture sizes from video-mode and paper names, resolutions and data lengths.
#include <math.h>
#include <stddef.h>

#include <icv/ops.h>
#include <zu/mime_types.h>
#include <zu/str.h>
#include <zu/units.h>

namespace {

struct VideoSize {
    const char *name;
    size_t width, height;
};

// Searched in this order; "HXGA *" occurs twice and a lookup by name finds the first.
const VideoSize kVideoSizes[] = {
    {"nHD *", 640, 360},
    {"qHD *", 960, 540},
    {"HD *", 1280, 720},
    {"FHD *", 1920, 1080},
    {"WQHD *", 2560, 1440},
    {"WQXGA+ *", 3200, 1800},
    {"4K_UHD *", 3840, 2160},
    {"SUHD *", 5120, 2880},
    {"8K_FUHD *", 7680, 4320},
    {"16K_QUHD *", 15360, 8640},
    {"QQVGA *", 160, 120},
    {"HQVGA *", 240, 160},
    {"QVGA *", 320, 240},
    {"WQVGA *", 400, 240},
    {"HVGA *", 480, 320},
    {"VGA *", 640, 480},
    {"WVGA *", 768, 480},
    {"FWVGA *", 854, 480},
    {"SVGA *", 800, 600},
    {"WSVGA *", 1024, 600},
    {"WSVGA1 *", 1024, 576},
    {"XGA *", 1024, 768},
    {"WXGA *", 1366, 768},
    {"WXGA1 *", 1360, 768},
    {"WXGA2 *", 1280, 800},
    {"XGA+ *", 1152, 864},
    {"WXGA+ *", 1440, 900},
    {"SXGA+ *", 1280, 1024},
    {"WSXGA+ *", 1680, 1050},
    {"UXGA *", 1600, 1200},
    {"WUXGA *", 1920, 1200},
    {"QWXGA *", 2048, 1152},
    {"QXGA *", 2048, 1536},
    {"WQXGA *", 2560, 1600},
    {"QSXGA *", 2560, 2048},
    {"WQSXGA *", 3200, 2048},
    {"QUXGA *", 3200, 2400},
    {"WQUXGA *", 3840, 2400},
    {"HXGA *", 4096, 3072},
    {"WHXGA *", 5120, 3200},
    {"HSXGA *", 5120, 4096},
    {"WHSXGA *", 6400, 4096},
    {"HXGA *", 6400, 4800},
    {"WHUXGA *", 7680, 4800},
};

// A paper size in millimetres, or in inches when the millimetre pair is 0.
struct PaperSize {
    const char *name;
    double width_mm, height_mm, width_in, height_in;
};

const PaperSize kPaperSizes[] = {
    {"Letter", 0, 0, 8.5, 11},
    {"Legal", 0, 0, 8.5, 14},
    {"Ledger", 0, 0, 17, 11},
    {"A0", 841, 1189, 0, 0},
    {"A1", 594, 841, 0, 0},
    {"A2", 420, 594, 0, 0},
    {"A3", 297, 420, 0, 0},
    {"A4", 210, 297, 0, 0},
    {"A5", 148, 210, 0, 0},
    {"A6", 105, 148, 0, 0},
    {"A7", 74, 105, 0, 0},
    {"A8", 52, 74, 0, 0},
    {"A9", 37, 52, 0, 0},
    {"A10", 26, 37, 0, 0},
    {"B0", 1000, 1414, 0, 0},
    {"B1", 707, 1000, 0, 0},
    {"B2", 500, 707, 0, 0},
    {"B3", 353, 500, 0, 0},
    {"B4", 250, 353, 0, 0},
    {"B5", 176, 250, 0, 0},
    {"B6", 125, 176, 0, 0},
    {"B7", 88, 125, 0, 0},
    {"B8", 62, 88, 0, 0},
    {"B9", 44, 62, 0, 0},
    {"B10", 31, 44, 0, 0},
    {"C0", 917, 1297, 0, 0},
    {"C1", 648, 917, 0, 0},
    {"C2", 458, 648, 0, 0},
    {"C3", 324, 458, 0, 0},
    {"C4", 229, 324, 0, 0},
    {"C5", 162, 229, 0, 0},
    {"C6", 114, 162, 0, 0},
    {"C7", 81, 114, 0, 0},
    {"C8", 57, 81, 0, 0},
    {"C9", 40, 57, 0, 0},
    {"C10", 28, 40, 0, 0},
    {"wallet", 0, 0, 2, 3},
    {"135mm", 0, 0, 4, 6},
    {"4D", 0, 0, 4.5, 6},
    {"6R", 0, 0, 6, 8},
    {"8R", 0, 0, 8, 10},
    {"S8R", 0, 0, 8, 12},
    {"10R", 0, 0, 10, 12},
    {"11R", 0, 0, 11, 14},
    {"S11R", 0, 0, 17, 11},
};

const size_t kResolutions[] = {72, 96, 150, 300, 2540, 4000};

void paper_pixels(const PaperSize &p, size_t dpi, size_t *w, size_t *h) {
    const double inch_mm = zu_units_conversion("inch");
    const double d = double(dpi);
    *w = static_cast<size_t>(p.width_mm > 0 ? p.width_mm * d / inch_mm : p.width_in * d);
    *h = static_cast<size_t>(p.height_mm > 0 ? p.height_mm * d / inch_mm : p.height_in * d);
}

}  // namespace

int icv_image_size(const char *name, size_t dpi, size_t data_size, int format, size_t *widthp,
                   size_t *heightp) {
    if (!widthp || !heightp) return 0;
    const size_t bpp = format == ZU_MIME_IMAGE_BW ? 1 : 3;
    const size_t pixels = data_size / bpp;
    if (name) {
        for (const VideoSize &v : kVideoSizes)
            if (zu_strcmp(name, v.name) == 0) {
                *widthp = v.width;
                *heightp = v.height;
                return data_size == 0 || pixels == v.width * v.height;
            }
        for (const PaperSize &p : kPaperSizes) {
            if (zu_strcmp(name, p.name) != 0) continue;
            size_t w = 0, h = 0;
            if (dpi > 0) {
                paper_pixels(p, dpi, widthp, heightp);
                return data_size == 0 || pixels == *widthp * *heightp;
            }
            if (data_size > 0) {
                for (size_t d : kResolutions) {
                    paper_pixels(p, d, &w, &h);
                    if (w * h == pixels) {
                        *widthp = w;
                        *heightp = h;
                        return 1;
                    }
                }
                return 0;
            }
            paper_pixels(p, 300, widthp, heightp);
            return 1;
        }
    }
    if (data_size < bpp) return 0;
    const size_t s = static_cast<size_t>(sqrt(double(pixels)) + 0.999);
    if (s * s == pixels) {
        *widthp = *heightp = s;
        return 1;
    }
    for (const VideoSize &v : kVideoSizes)
        if (v.width * v.height == pixels) {
            *widthp = v.width;
            *heightp = v.height;
            return 1;
        }
    for (const PaperSize &p : kPaperSizes)
        for (size_t d : kResolutions) {
            size_t w = 0, h = 0;
            paper_pixels(p, d, &w, &h);
            if (w * h == pixels) {
                *widthp = w;
                *heightp = h;
                return 1;
            }
        }
    return 0;
}
