// The picture of a "/dev/X" framebuffer: where the panned and zoomed image lies in its window,
// the conversion of the 24-bit backing store into the window's visual format (bit placement for
// TrueColor and DirectColor, ordered dithering into a colour cube for PseudoColor, weighted grey
// for the grey visuals), and the bookkeeping of the window area the picture covers.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "x24_private.h"

namespace {

// Levels of the PseudoColor cube.
constexpr unsigned char kRedLevels[6] = {0, 51, 102, 153, 204, 255};
// make_dither_tables indexes these by component / 51, / 32 and / 85 and subtracts the entry to get
// the remainder that it dithers. The 6 x 9 x 4 levels make 216 cube cells, addressed as 36 x red
// level + 4 x green level + blue level above the base pixel.
constexpr unsigned char kGreenLevels[9] = {0, 32, 64, 96, 128, 159, 191, 223, 255};
constexpr unsigned char kBlueLevels[4] = {0, 85, 170, 255};

constexpr unsigned char kDitherR[64] = {
    0,   64,  128, 192, 8,   72,  136, 200, 152, 216, 16,  80,  144, 208, 24,  88,
    32,  96,  160, 224, 40,  104, 168, 232, 184, 248, 48,  112, 176, 240, 56,  120,
    12,  76,  140, 204, 4,   68,  132, 196, 148, 212, 28,  92,  156, 220, 20,  84,
    44,  108, 172, 236, 36,  100, 164, 228, 180, 244, 60,  124, 188, 252, 52,  116};
constexpr unsigned char kDitherG[64] = {
    252, 188, 124, 60,  244, 180, 116, 52,  100, 36,  236, 172, 108, 44,  228, 164,
    220, 156, 92,  28,  212, 148, 84,  20,  68,  4,   204, 140, 76,  12,  196, 132,
    240, 176, 112, 48,  248, 184, 120, 56,  104, 40,  224, 160, 96,  32,  232, 168,
    208, 144, 80,  16,  216, 152, 88,  24,  72,  8,   192, 128, 64,  0,   200, 136};
constexpr unsigned char kDitherB[64] = {
    200, 136, 72,  8,   192, 128, 64,  0,   88,  24,  208, 144, 80,  16,  216, 152,
    232, 168, 104, 40,  224, 160, 96,  32,  120, 56,  240, 176, 112, 48,  248, 184,
    196, 132, 68,  4,   204, 140, 76,  12,  84,  20,  220, 156, 92,  28,  212, 148,
    228, 164, 100, 36,  236, 172, 108, 44,  116, 52,  252, 188, 124, 60,  244, 180};

// Grey weights with 24 fraction bits.
struct GreyTables {
    // The three weights add up to 2^24 + 1, so an equal triple (v, v, v) comes out of grey_of as
    // exactly v: the surplus is at most 255 and cannot carry past the rounding half of 0x800000.
    uint64_t r[256], g[256], b[256];
    GreyTables() {
        for (int i = 0; i < 256; i++) {
            r[i] = static_cast<uint64_t>(i) * 5016388U;
            g[i] = static_cast<uint64_t>(i) * 9848226U;
            b[i] = static_cast<uint64_t>(i) * 1912603U;
        }
    }
};
const GreyTables &grey_tables() {
    static const GreyTables t;
    return t;
}

// Counts the halvings that empty the mask, starting from -1: 0x1F gives 4, 0xF800 gives 15 and an
// empty mask gives -1.
int highest_bit(unsigned long m) {
    int h = -1;
    while (m) {
        m >>= 1;
        h++;
    }
    return h;
}

// An 8-bit component placed so that its top bit lands on the mask's highest set bit.
struct Placer {
    unsigned long mask;
    int left, right;
    // The component's top bit is bit 7, hence the shift by highest bit minus 7. Mask 0xF800 shifts
    // left by 8 and turns 255 into 0xF800; mask 0x1F shifts right by 3 and turns 255 into 31. A
    // zero mask yields 0. At least one of the two shifts stays 0, so operator() applies both
    // without a branch.
    explicit Placer(unsigned long m) : mask(m), left(0), right(0) {
        const int shift = highest_bit(m) - 7;
        (shift >= 0 ? left : right) = shift >= 0 ? shift : -shift;
    }
    unsigned long operator()(unsigned c) const { return ((static_cast<unsigned long>(c) << left) >> right) & mask; }
};

bool host_lsb_first() {
    const uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}

// Writes the low bytes of v singly in the image's own byte order, so the host's order does not
// matter. With 3-byte pixels 0x123456 is stored as 12 34 56 for MSBFirst and as 56 34 12
// otherwise. There is no bounds check here; convert_row has already cut col to the image width.
void store_pixel(XImage *img, unsigned char *row, int col, unsigned long v) {
    const int bytes = img->bits_per_pixel / 8;
    unsigned char *p = row + static_cast<size_t>(col) * bytes;
    if (img->byte_order == MSBFirst) {
        for (int k = bytes - 1; k >= 0; k--) {
            p[k] = static_cast<unsigned char>(v & 0xff);
            v >>= 8;
        }
    } else {
        for (int k = 0; k < bytes; k++) {
            p[k] = static_cast<unsigned char>(v & 0xff);
            v >>= 8;
        }
    }
}

// Edge widths and the count of shown cells along one axis (step 1 and 4 of the placement).
void axis_cells(int W, int z, int *q_out, int *first, int *last) {
    // Splits W window pixels into cells of z with the leftover shared by the two edge cells. For W
    // = 10, z = 3: q = 3 and r = 1, but the parities of q and W differ, so q = 2 and r = 4; the
    // edges become 2 and 2, q ends at 4, and 2 + 3 + 3 + 2 = 10.
    int q = W / z, r = W % z;
    if (q > 0 && (q % 2) != (W % 2)) {
        q -= 1;
        r += z;
    }
    if (r == 0) {
        *first = *last = z;
    } else if (r == 1) {
        // One spare pixel cannot be halved, so it becomes the first cell alone: W = 7, z = 2 gives
        // four cells of 1, 2, 2 and 2 pixels.
        q += 1;
        *first = 1;
        *last = z;
    } else {
        *first = r / 2;
        *last = r - r / 2;
        q += 2;
    }
    *q_out = q;
}

// One image row's columns x0..x1 and where they go in a window row.
struct Span {
    // fw and lw are the window widths of columns x0 and x1, and zx that of the columns between. wx
    // is the window column where x0 starts, and iw is the width at which convert_row cuts the row.
    int x0, x1, fw, lw, zx, wx, iw;
    bool mapped;
    const xinfo *xi;
};

// Each visual kind: the value of an image pixel, and its store into window column c.
// Held by value: stores through the window row (bytes) could otherwise alias them.
struct WordKind {
    Placer pr, pg, pb;
    unsigned long value(unsigned r, unsigned g, unsigned b) const { return pr(r) | pg(g) | pb(b); }
    void put(unsigned char *row, int c, unsigned long v, unsigned, unsigned, unsigned) const {
        // Valid only for 32-bit pixels in the host's byte order, which blit establishes through
        // native32 before it picks this kind.
        const uint32_t word = static_cast<uint32_t>(v);
        std::memcpy(row + 4 * static_cast<size_t>(c), &word, 4);
    }
};
struct AnyKind {
    Placer pr, pg, pb;
    XImage *img;
    unsigned long value(unsigned r, unsigned g, unsigned b) const { return pr(r) | pg(g) | pb(b); }
    void put(unsigned char *row, int c, unsigned long v, unsigned, unsigned, unsigned) const {
        store_pixel(img, row, c, v);
    }
};
struct DitherKind {
    const unsigned char *dr, *dg, *db;
    int base;
    int rowpart;  // 8 x (window row AND 7)
    // The dithered pixel depends on the window column as well as the colour, so nothing can be
    // computed ahead and put does the whole lookup.
    unsigned long value(unsigned, unsigned, unsigned) const { return 0; }
    void put(unsigned char *row, int c, unsigned long, unsigned r, unsigned g, unsigned b) const {
        // The pattern is anchored to the window, not to the image, so a partial repaint joins its
        // surroundings without a seam, and one zoomed image pixel is dithered across its own cell.
        // The table entries add up to at most 180 + 32 + 3 = 215, so a base above 40 would wrap in
        // the byte.
        const int p = (c & 7) + rowpart;
        row[c] = static_cast<unsigned char>(base + dr[r * 64 + p] + dg[g * 64 + p] + db[b * 64 + p]);
    }
};
struct CubeKind {
    unsigned long value(unsigned r, unsigned g, unsigned b) const { return x24::dm_cube_pixel(r, g, b); }
    void put(unsigned char *row, int c, unsigned long v, unsigned, unsigned, unsigned) const {
        row[c] = static_cast<unsigned char>(v);
    }
};
struct GreyKind {
    unsigned long value(unsigned r, unsigned g, unsigned b) const { return x24::grey_of(r, g, b); }
    void put(unsigned char *row, int c, unsigned long v, unsigned, unsigned, unsigned) const {
        row[c] = static_cast<unsigned char>(v);
    }
};

// Converts one image row into one window row: each column fills its zoomed width of window
// pixels (the edge columns theirs), cut to the image.
template <typename Kind>
void convert_row(const Span s, const unsigned char *src, unsigned char *row, const Kind kind) {
    int wcol = s.wx;
    const xinfo *xi = s.xi;
    if (s.zx == 1 && s.fw == 1 && s.lw == 1 && s.wx >= 0 && s.wx + (s.x1 - s.x0) < s.iw) {
        // Unzoomed and wholly inside: one window pixel a column.
        const unsigned char *p = src + 3 * static_cast<size_t>(s.x0);
        const int n = s.x1 - s.x0 + 1;
        if (s.mapped) {
            for (int k = 0; k < n; k++, p += 3) {
                const unsigned r = xi->xi_map_r[p[0]], g = xi->xi_map_g[p[1]], b = xi->xi_map_b[p[2]];
                kind.put(row, s.wx + k, kind.value(r, g, b), r, g, b);
            }
        } else {
            for (int k = 0; k < n; k++, p += 3) kind.put(row, s.wx + k, kind.value(p[0], p[1], p[2]), p[0], p[1], p[2]);
        }
        return;
    }
    for (int ix = s.x0; ix <= s.x1; ix++) {
        // With a single column x0 equals x1 and the first width wins; blit makes the same choice
        // when it computes tw.
        const int cols = ix == s.x0 ? s.fw : (ix == s.x1 ? s.lw : s.zx);
        unsigned r = src[3 * ix], g = src[3 * ix + 1], b = src[3 * ix + 2];
        if (s.mapped) {
            r = xi->xi_map_r[r];
            g = xi->xi_map_g[g];
            b = xi->xi_map_b[b];
        }
        const unsigned long v = kind.value(r, g, b);
        // Only the run that is written gets cut; wcol still advances by the full width, so columns
        // after a clipped one keep their place.
        const int from = std::max(wcol, 0), to = std::min(wcol + cols, s.iw);
        for (int c = from; c < to; c++) kind.put(row, c, v, r, g, b);
        wcol += cols;
    }
}

}  // namespace

namespace x24 {

unsigned grey_of(unsigned r, unsigned g, unsigned b) {
    const GreyTables &t = grey_tables();
    return static_cast<unsigned>((t.r[r & 255] + t.g[g & 255] + t.b[b & 255] + 0x800000) >> 24);
}

// Lays the cells of axis_cells over the window so that image column xcenter starts the cell with
// index half. If the image ends inside the window, the blank cells move the window edge inwards
// and the outermost image column gets a full cell; otherwise that column takes the partial edge
// width. blit depends on these fields, so this must run again after a change of size, zoom or
// centre.
void update_position(xinfo *xi, int xzoom, int yzoom, int xcenter, int ycenter) {
    const int zx = std::max(xzoom, 1), zy = std::max(yzoom, 1);
    const int W = xi->xi_xwidth, H = xi->xi_xheight;
    const int IW = xi->xi_img_width, IH = xi->xi_img_height;
    int q, left, right;
    axis_cells(W, zx, &q, &left, &right);
    const int half = q / 2;
    if (xcenter < half) {
        xi->xi_img_left = 0;
        // half - xcenter cells lie blank before column 0, the outermost of them only `left` wide.
        // With q = 4, left = 2, zx = 3 and xcenter = 1, one cell is blank and the picture starts
        // at window column 2.
        xi->xi_win_left = (half - xcenter - 1) * zx + left;
        xi->xi_left_w = zx;
    } else {
        xi->xi_win_left = 0;
        xi->xi_img_left = xcenter - half;
        xi->xi_left_w = left;
    }
    // d counts the image columns from the centre rightwards, and need the cells available for
    // them; a shortfall is blank space on the right.
    const int d = IW - xcenter, need = q - half;
    if (d < need) {
        xi->xi_win_right = W - 1 - ((need - d - 1) * zx + right);
        xi->xi_right_w = zx;
        xi->xi_img_right = IW - 1;
    } else {
        xi->xi_win_right = W - 1;
        xi->xi_right_w = right;
        xi->xi_img_right = need + xcenter - 1;
    }
    int qv, top, bottom;
    // Image rows count upwards while window rows count downwards, so the first cell is the top
    // one, and the bottom edge is measured back from H - 1.
    axis_cells(H, zy, &qv, &top, &bottom);
    const int halfv = qv / 2;
    if (ycenter < halfv) {
        xi->xi_img_bottom = 0;
        xi->xi_win_bottom = H - 1 - ((halfv - ycenter - 1) * zy + bottom);
        xi->xi_bottom_h = zy;
    } else {
        xi->xi_win_bottom = H - 1;
        xi->xi_img_bottom = ycenter - halfv;
        xi->xi_bottom_h = bottom;
    }
    const int dv = IH - ycenter, needv = qv - halfv;
    if (dv < needv) {
        xi->xi_win_top = (needv - dv - 1) * zy + top;
        xi->xi_top_h = zy;
        xi->xi_img_top = IH - 1;
    } else {
        xi->xi_win_top = 0;
        xi->xi_top_h = top;
        xi->xi_img_top = needv + ycenter - 1;
    }
}

void make_dither_tables(unsigned char *rt, unsigned char *gt, unsigned char *bt) {
    for (int i = 0; i < 256; i++) {
        const int a = i / 51, g = i / 32, b = i / 85;
        for (int j = 0; j < 64; j++) {
            // The fraction of a step above the lower level is compared with a threshold scaled to
            // the step. Red 100 has level 51 and remainder 49: threshold 128 scales to 25.6 and
            // steps up to 72, threshold 248 scales to 49.6 and stays at 36. A component exactly on
            // its level has remainder 0 and does not step up.
            const float fi = static_cast<float>(i);
            const bool rup = static_cast<float>(kDitherR[j]) / 255.0f * 51.0f < fi - kRedLevels[a];
            rt[i * 64 + j] = static_cast<unsigned char>(i == 255 ? 180 : (rup ? 36 * (a + 1) : 36 * a));
            const bool gup = static_cast<float>(kDitherG[j]) / 255.0f * 32.0f < fi - kGreenLevels[g];
            gt[i * 64 + j] = static_cast<unsigned char>(gup ? 4 * g + 4 : 4 * g);
            const bool bup = static_cast<float>(kDitherB[j]) / 255.0f * 85.0f < fi - kBlueLevels[b];
            bt[i * 64 + j] = static_cast<unsigned char>(i == 255 ? 3 : (bup ? b + 1 : b));
        }
    }
}

void blit(xinfo *xi, int xzoom, int yzoom, int x, int y, int w, int h, int mode) {
    const int zx = std::max(xzoom, 1), zy = std::max(yzoom, 1);
    // A rectangle wholly outside the visible part of the image leaves the window and xi_region
    // untouched.
    if (x > xi->xi_img_right || x + w <= xi->xi_img_left || y > xi->xi_img_top ||
        y + h <= xi->xi_img_bottom)
        return;
    const int x0 = std::max(x, xi->xi_img_left), x1 = std::min(x + w - 1, xi->xi_img_right);
    const int y0 = std::max(y, xi->xi_img_bottom), y1 = std::min(y + h - 1, xi->xi_img_top);
    if (x0 > x1 || y0 > y1) return;
    const int fw = x0 == xi->xi_img_left ? xi->xi_left_w : zx;
    // Columns after the first visible one start behind its possibly partial cell. With xi_win_left
    // = 0, xi_left_w = 2 and zx = 3, the third visible column starts at 0 + 2 + 3 = 5.
    const int wx = x0 == xi->xi_img_left ? xi->xi_win_left
                                         : xi->xi_win_left + xi->xi_left_w + zx * (x0 - xi->xi_img_left - 1);
    const int lw = x1 == xi->xi_img_right ? xi->xi_right_w : zx;
    const int tw = x0 == x1 ? fw : fw + lw + zx * (x1 - x0 - 1);
    const int bh = y0 == xi->xi_img_bottom ? xi->xi_bottom_h : zy;
    // wy is the lowest window row of image row y0, and the picture grows upwards from it; its top
    // row is therefore wy - tt + 1, as used for the put and the region below.
    const int wy = y0 == xi->xi_img_bottom
                       ? xi->xi_win_bottom
                       : xi->xi_win_bottom - xi->xi_bottom_h - zy * (y0 - xi->xi_img_bottom - 1);
    const int th = y1 == xi->xi_img_top ? xi->xi_top_h : zy;
    const int tt = y0 == y1 ? bh : bh + th + zy * (y1 - y0 - 1);

    XImage *img = xi->xi_image;
    const unsigned long kind = xi->xi_flags & FLG_VMASK;
    const bool one_bit = (xi->xi_flags & FLG_VS1) != 0;
    if (img && !one_bit) {
        // The components pass through the xi_map tables here only if neither flag is set;
        // otherwise the stored bytes are converted as they are.
        const bool mapped = !(xi->xi_flags & (FLG_LINCMAP | FLG_XCMAP));
        const int iw = img->width, ih = img->height;
        // 32-bit pixels in the host's byte order are stored as one word.
        const bool native32 = img->bits_per_pixel == 32 &&
                              (img->byte_order == LSBFirst) == host_lsb_first();
        const Placer pr(img->red_mask), pg(img->green_mask), pb(img->blue_mask);
        Span span{x0, x1, fw, lw, zx, wx, iw, mapped, xi};
        int wrow = wy;
        for (int iy = y0; iy <= y1; iy++) {
            const int rows = iy == y0 ? bh : (iy == y1 ? th : zy);
            const unsigned char *src = xi->xi_store + 3 * (static_cast<size_t>(iy) * xi->xi_img_width);
            for (int k = 0; k < rows; k++, wrow--) {
                // Skipped rows still count wrow down, so the rows after them land in the right
                // place.
                if (wrow < 0 || wrow >= ih) continue;
                auto *row = reinterpret_cast<unsigned char *>(img->data) +
                            static_cast<size_t>(wrow) * img->bytes_per_line;
                if (kind == FLG_VS8 || kind == FLG_VG8) {
                    // Rows are written bottom up, so the row just written lies one line further on
                    // in memory. If that line was beyond the image it was skipped, and this row
                    // has to be converted afresh instead.
                    if (k > 0 && wrow + 1 < ih) {
                        // The other rows of a grey image row copy the first.
                        const unsigned char *first = row + img->bytes_per_line;
                        const int from = std::max(wx, 0), to = std::min(wx + tw, iw);
                        if (to > from) std::memcpy(row + from, first + from, static_cast<size_t>(to - from));
                    } else {
                        convert_row(span, src, row, GreyKind{});
                    }
                } else if (kind == FLG_VP8 && xi->xi_dm_cube) {
                    convert_row(span, src, row, CubeKind{});
                } else if (kind == FLG_VP8) {
                    // Dithered rows cannot be copied from their neighbour as the grey ones are,
                    // because the thresholds change with wrow & 7.
                    convert_row(span, src, row,
                                DitherKind{xi->xi_dither_r, xi->xi_dither_g, xi->xi_dither_b, xi->xi_base, 8 * (wrow & 7)});
                } else if (native32) {
                    convert_row(span, src, row, WordKind{pr, pg, pb});
                } else {
                    convert_row(span, src, row, AnyKind{pr, pg, pb, img});
                }
            }
        }
    }
    // Without a server the work ends with the converted xi_image.
    if (!xi->xi_display) return;
    if ((mode & BLIT_DISP) && img && !one_bit) {
        // Source and destination coordinates are the same because xi_image is laid out like the
        // window.
        XPutImage(xi->xi_display, xi->xi_window, xi->xi_draw_gc, img, wx, wy - tt + 1, wx,
                  wy - tt + 1, static_cast<unsigned>(tw), static_cast<unsigned>(tt));
        XFlush(xi->xi_display);
    }
    if (xi->xi_use_region && mode > 1) {
        Region now = XCreateRegion();
        XRectangle rect = {static_cast<short>(wx), static_cast<short>(wy - tt + 1),
                           static_cast<unsigned short>(tw), static_cast<unsigned short>(tt)};
        XUnionRectWithRegion(&rect, now, now);
        if ((mode & BLIT_PZ) && xi->xi_region) {
            Region gone = XCreateRegion();
            // What the last picture covered and this one does not is painted with the clear
            // context, clipped to that difference, so pixels of the new picture are not
            // overwritten and do not flicker.
            XSubtractRegion(xi->xi_region, now, gone);
            if (!XEmptyRegion(gone)) {
                XSetRegion(xi->xi_display, xi->xi_clear_gc, gone);
                XFillRectangle(xi->xi_display, xi->xi_window, xi->xi_clear_gc, 0, 0,
                               static_cast<unsigned>(xi->xi_xwidth), static_cast<unsigned>(xi->xi_xheight));
                // The clip belongs to the context and would otherwise still restrict later fills
                // made with it.
                XSetClipMask(xi->xi_display, xi->xi_clear_gc, None);
            }
            XDestroyRegion(gone);
        }
        if (xi->xi_region) XDestroyRegion(xi->xi_region);
        // xi_region takes ownership of the new region, which is why the old one is destroyed first
        // and `now` is not.
        xi->xi_region = now;
    }
}

}  // namespace x24
