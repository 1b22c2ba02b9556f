// The texture shaders: image textures in colour and grey, a bump map driven by an image, a
// checkerboard, a diagnostic map of the texture coordinates, a random star field and the
// environment map, which only sets up the library's environment region.
//
// Images are raw scanlines (line 0 at v = 0, column 0 at u = 0; three bytes a pixel, one for
// bwtexture) taken from a uniform binary object of the database or from a file in the current
// directory or beside the database file.

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include <tracer/application.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <shade/surface.h>

#include "shade_private.h"

// Offsets from the start of a record, for the parse tables below; the parser adds them to the
// record's address to find where a value goes.
#define TX_O(m) offsetof(struct txt_specific, m)
#define CKR_O(m) offsetof(struct ckr_specific, m)

extern "C" {
// Holds the one environment region. envmap_setup fills it, and a non-null reg_mfuncs marks it as
// taken.
SH_EXPORT struct region env_region;
}

namespace {

// Declared ahead because the parse table names it before its definition.
void source_hook(const struct zu_structparse *, const char *name, void *base, const char *, void *);

}  // namespace

extern "C" {

// Several keywords share a field: file, obj, object and texture all fill tx_name, and n and l both
// fill tx_n. texture has no hook, so it leaves the source on automatic. The transp row must stay
// first, since txt_transp_hook compares against the address of entry 0.
SH_EXPORT const struct zu_structparse txt_parse_tab[] = {
    {"%d", 3, "transp", TX_O(tx_transp), txt_transp_hook, nullptr, nullptr},
    {"%V", 1, "file", TX_O(tx_name), source_hook, nullptr, nullptr},
    {"%V", 1, "obj", TX_O(tx_name), source_hook, nullptr, nullptr},
    {"%V", 1, "object", TX_O(tx_name), source_hook, nullptr, nullptr},
    {"%V", 1, "texture", TX_O(tx_name), nullptr, nullptr, nullptr},
    {"%d", 1, "w", TX_O(tx_w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", TX_O(tx_n), nullptr, nullptr, nullptr},
    {"%d", 1, "l", TX_O(tx_n), nullptr, nullptr, nullptr},
    {"%d", 1, "trans_valid", TX_O(tx_trans_valid), nullptr, nullptr, nullptr},
    {"%d", 1, "t", TX_O(tx_trans_valid), nullptr, nullptr, nullptr},
    {"%f", 2, "uv", TX_O(tx_scale), nullptr, nullptr, nullptr},
    {"%d", 1, "m", TX_O(tx_mirror), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// a and b are the two colours in 0 to 255, and s is the number of squares along one unit of u or
// v.
SH_EXPORT const struct zu_structparse ckr_parse_tab[] = {
    {"%d", 3, "a", CKR_O(ckr_a), nullptr, nullptr, nullptr},
    {"%d", 3, "b", CKR_O(ckr_b), nullptr, nullptr, nullptr},
    {"%g", 1, "s", CKR_O(ckr_scale), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Giving a transparent colour switches the transparency test on by itself. The hook receives the
// whole record, which is how it reaches tx_trans_valid.
void txt_transp_hook(const struct zu_structparse *ptab, const char *name, void *cp, const char *, void *) {
    if (ptab == &txt_parse_tab[0] && name && zu_strcmp(name, "transp") == 0) {
        static_cast<struct txt_specific *>(cp)->tx_trans_valid = 1;
        return;
    }
    zu_log("file:%s, line:%d txt_transp_hook name:(%s) instead of (%s)\n", __FILE__, __LINE__,
           name ? name : "(null)", "transp");
}

}  // extern "C"

namespace {

// The keyword, not the value, tells where the image comes from.
void source_hook(const struct zu_structparse *, const char *name, void *base, const char *, void *) {
    auto *tp = static_cast<struct txt_specific *>(base);
    if (!name) return;
    // Comparing three characters covers both obj and object. Any other keyword leaves tx_datasrc
    // as it was.
    if (strncmp(name, "file", 4) == 0)
        tp->tx_datasrc = TXT_SRC_FILE;
    else if (strncmp(name, "obj", 3) == 0)
        tp->tx_datasrc = TXT_SRC_OBJECT;
}

// Integer part toward zero; NaN gives 0 and values past the range the nearest end.
long long ipart(double x) {
    if (!(x == x)) return 0;
    // The limits sit just inside the range of a 64-bit integer and are tested before the cast,
    // since casting a double outside that range is undefined.
    if (x >= 9.2e18) return 9200000000000000000LL;
    if (x <= -9.2e18) return -9200000000000000000LL;
    return (long long)x;
}

// Bytes of one element of a binary object's minor type.
size_t element_bytes(uint32_t type) {
    // image_data multiplies the element count by this to get a length in bytes: 100 elements of
    // type 5 make 200 bytes. A type that is not listed counts as one byte per element.
    switch (type) {
        case 2: case 6: case 14: return 4;
        case 3: case 7: case 15: return 8;
        case 5: case 13: return 2;
        default: return 1;
    }
}

// The image bytes of the record and their length; false when it has none.
bool image_data(const struct txt_specific *tp, const unsigned char **data, size_t *len) {
    // A binary object is taken before a mapped file; txt_load_datasource fills one of the two. The
    // pointers stay owned by the record, so callers must not free them.
    if (tp->tx_binunifp) {
        const struct rt_binunif_internal *bip = tp->tx_binunifp;
        *data = static_cast<const unsigned char *>(bip->data);
        *len = bip->data ? (size_t)bip->count * element_bytes(bip->type) : 0;
    } else if (tp->tx_mp) {
        *data = static_cast<const unsigned char *>(tp->tx_mp->buf);
        *len = tp->tx_mp->buflen;
    } else {
        return false;
    }
    // The renders take offsets modulo this length, so an empty image has to be refused here or
    // they would divide by zero.
    return *data && *len > 0;
}

// One coordinate inside one repetition of the image, mirrored on odd repetitions when asked; a
// coordinate that is not finite reads as 0.
double repeat(double c, double scale, int mirror) {
    double whole;
    // With scale 3 a coordinate of 0.75 gives 2.25, so 0.25 of the third repetition. A product of
    // 1.25 gives 0.25, or 0.75 when mirrored. modf keeps the sign, so a negative product gives a
    // negative fraction, and the renders raise a negative pixel position to 0.
    const double f = std::modf(c * scale, &whole);
    if (!std::isfinite(f) || !std::isfinite(whole)) return 0.0;
    if (mirror && std::fmod(std::fabs(whole), 2.0) == 1.0) return 1.0 - f;
    return f;
}

// A footprint half-size in one repetition, at most 1/8 of the image; NaN counts as none.
double half_size(double d, double scale) {
    // A scale of 0 is tolerated: a positive d becomes infinite and is cut to 0.125, and 0 / 0 is
    // NaN and gives 0. Negative results pass through for the renders to report.
    const double f = d / scale;
    if (f != f) return 0.0;
    return f > 0.125 ? 0.125 : f;
}

// Name of the solid through which the ray entered, for log messages. Each link of the chain is
// tested, so an incomplete partition gives "?" and not a null access.
const char *entry_solid(const struct partition *pp) {
    if (pp->pt_inseg && pp->pt_inseg->seg_stp && pp->pt_inseg->seg_stp->st_dp)
        return pp->pt_inseg->seg_stp->st_dp->d_namep;
    return "?";
}

// Every render but envmap's ends here.
int common_ending(struct application *ap, const struct partition *pp, struct shadework *swp) {
    // The renders must set sw_transmit and sw_reflect before they come here, as these decide
    // whether rr_render follows the ray further. Its result is ignored and the hit counts as
    // shaded.
    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) (void)rr_render(ap, pp, swp);
    return 1;
}

// Also called by txt_setup on a record that is only partly built, so each source pointer is tested
// first. The name must have been initialised by then.
void txt_free(void *cp) {
    auto *tp = static_cast<struct txt_specific *>(cp);
    if (!tp) return;
    zu_vls_free(&tp->tx_name);
    if (tp->tx_binunifp) rt_binunif_free(tp->tx_binunifp);
    tp->tx_binunifp = nullptr;
    if (tp->tx_mp) zu_close_mapped_file(tp->tx_mp);
    tp->tx_mp = nullptr;
    *reinterpret_cast<char *>(tp) = 0;
    zu_free(tp, "txt_specific");
}

// Wording for the loading message, which is logged before the source is opened and so names the
// requested source.
const char *source_phrase(char src) {
    switch (src) {
        case TXT_SRC_AUTO: return "from auto-determined datasource";
        case TXT_SRC_OBJECT: return "from a database object";
        case TXT_SRC_FILE: return "from a file";
        default: return "from an unknown source (ERROR)";
    }
}

const char *source_word(char src) {
    switch (src) {
        case TXT_SRC_AUTO: return "auto";
        case TXT_SRC_OBJECT: return "object";
        case TXT_SRC_FILE: return "file";
        default: return "unknown";
    }
}

}  // namespace

// Finds the image by name and attaches it to the record: 1 on success, -1 on failure. With an
// automatic source the database is tried first, and a file is tried when the name is not in it. A
// size that differs from the expected one brings a warning, not a failure.
extern "C" int txt_load_datasource(struct txt_specific *texture, struct db_i *dbInstance, const size_t size) {
    ZU_CK_MAGIC(dbInstance, DBI_MAGIC, "struct db_i");
    const char *name = zu_vls_addr(&texture->tx_name);
    bool loaded = false;

    if (texture->tx_datasrc == TXT_SRC_OBJECT || texture->tx_datasrc == TXT_SRC_AUTO) {
        struct directory *dirEntry = db_lookup(dbInstance, name, 0);
        if (!dirEntry) {
            // An unknown name is final when an object was asked for. In automatic mode it falls
            // through to the file search.
            if (texture->tx_datasrc == TXT_SRC_OBJECT) return -1;
        } else {
            // Only a binary object is read: reading another kind of object may fetch further
            // objects by name, which a texture has no business doing.
            if (dirEntry->d_major_type != 0 && dirEntry->d_major_type != DB5_MAJORTYPE_BINARY_UNIF)
                return -1;
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            // An entry with major type 0 passes the test above, so the kind of object is checked
            // once more after reading.
            const int id = rt_db_get_internal(&intern, dirEntry, dbInstance, nullptr);
            if (id < 1) return -1;
            if (id != ID_BINUNIF || !intern.idb_ptr) {
                rt_db_free_internal(&intern);
                return -1;
            }
            texture->tx_binunifp = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
            RT_CK_BINUNIF(texture->tx_binunifp);
            // The texture now owns the binary object. Clearing the pointer first keeps
            // rt_db_free_internal from releasing what tx_binunifp refers to; txt_free does that
            // later.
            intern.idb_ptr = nullptr;
            rt_db_free_internal(&intern);
            const size_t count = (size_t)texture->tx_binunifp->count;
            if (count < size)
                zu_log("\nWARNING: %s needs %zu bytes, binary object only has %zu\n", name, size, count);
            else if (count > size)
                zu_log("\nWARNING: Binary object is larger than specified texture size\n"
                       "\tBinary Object: %zu pixels\n\tSpecified Texture Size: %zu pixels\n"
                       "...continuing to load using image subsection...",
                       count, size);
            loaded = true;
        }
    }

    if (!loaded) {
        // The search needs the database's path list, so a database without one cannot supply a
        // file texture.
        if (!dbInstance->dbi_filepath) return -1;
        // The mapping stays open as long as the record, because the renders read pixels straight
        // from its buffer. txt_free closes it.
        texture->tx_mp = zu_open_mapped_file_with_path(dbInstance->dbi_filepath, name, nullptr);
        if (!texture->tx_mp) return -1;
        const size_t len = texture->tx_mp->buflen;
        // Short data is accepted because the renders wrap offsets back to its start; in txt_render
        // such pixels are also tinted red.
        if (len < size)
            zu_log("\nWARNING: %s needs %zu bytes, file only has %zu\n", name, size, len);
        else if (len > size)
            zu_log("\nWARNING: Texture file size is larger than specified texture size\n"
                   "\tInput File: %zu pixels\n\tSpecified Texture Size: %zu pixels\n"
                   "...continuing to load using image subsection...",
                   len, size);
    }

    zu_log("done.\n");
    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        zu_log("txt_setup: texture loaded!  type=%s name=%s\n", source_word(texture->tx_datasrc), name);
        zu_struct_print("texture", txt_parse_tab, texture);
    }
    return 1;
}

// Shared by texture, bwtexture and bump. Defaults are stored first, the parameters overwrite them,
// and the image is then loaded with the size they give. It returns 1 with the record in *dpp, or
// -1 with *dpp null.
extern "C" int txt_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                         struct rt_i *rtip) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *tp = static_cast<struct txt_specific *>(zu_calloc(1, sizeof(struct txt_specific), "txt_specific"));
    *dpp = tp;
    // This must come before any failure exit, because txt_free releases the string.
    zu_vls_init(&tp->tx_name);
    tp->tx_w = tp->tx_n = -1;
    tp->tx_trans_valid = 0;
    tp->tx_scale[0] = tp->tx_scale[1] = 1.0;
    tp->tx_mirror = 0;
    tp->tx_datasrc = TXT_SRC_AUTO;
    tp->tx_binunifp = nullptr;
    tp->tx_mp = nullptr;

    // Every failure releases the record: the registry binds the region anew afterwards, and the
    // record would be lost.
    auto fail = [&]() {
        txt_free(tp);
        *dpp = nullptr;
        return -1;
    };
    if (zu_struct_parse(matparm, txt_parse_tab, tp, nullptr) < 0) return fail();

    // The width is settled first because the height falls back on it: w=256 alone means 256 x 256,
    // and neither given means 512 x 512.
    if (tp->tx_w < 0) tp->tx_w = 512;
    if (tp->tx_n < 0) tp->tx_n = tp->tx_w;
    if (tp->tx_trans_valid) rp->reg_transmits = 1;
    if (zu_vls_strlen(&tp->tx_name) == 0) return fail();

    // The shader's name in the table decides the pixel size. A 512 x 512 image is expected to hold
    // 262144 bytes for bwtexture and 786432 for the others.
    const size_t pixelBytes = mfp && mfp->mf_name && zu_strcmp(mfp->mf_name, "bwtexture") == 0 ? 1 : 3;
    const size_t size = pixelBytes * (size_t)tp->tx_w * (size_t)tp->tx_n;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    struct db_i *dbInstance = rtip->rti_db;
    ZU_CK_MAGIC(dbInstance, DBI_MAGIC, "struct db_i");

    zu_log("Loading texture %s [%s]...", source_phrase(tp->tx_datasrc), zu_vls_addr(&tp->tx_name));
    // The expected size serves the warnings; a failure here means that the source was not found or
    // is of the wrong kind.
    if (txt_load_datasource(tp, dbInstance, size) < 0) {
        zu_log("\nERROR: txt_setup() %s %s could not be loaded [source was %s]\n", rp->reg_name,
               zu_vls_addr(&tp->tx_name),
               tp->tx_datasrc == TXT_SRC_OBJECT ? "object" : tp->tx_datasrc == TXT_SRC_FILE ? "file" : "auto");
        return fail();
    }
    return 1;
}

namespace {

void txt_print(struct region *rp, void *) { zu_struct_print(rp->reg_name, txt_parse_tab, rp->reg_udata); }

// Common entry of the three image renders, called before anything is read from the record.
const struct txt_specific *checked_txt(struct application *ap, const struct partition *pp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    return static_cast<const struct txt_specific *>(dp);
}

}  // namespace

// Colours the hit with the mean of the pixels under its footprint, each weighted by the area
// covered. The footprint reaches du and dv to either side of u and v. A mean equal to the
// transparent colour lets the ray through.
extern "C" int txt_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    const struct txt_specific *tp = checked_txt(ap, pp, dp);
    const bool dbg = (optical_debug & OPTICAL_DEBUG_SHADE) != 0;
    // sw_uv holds u, v, du and dv in that order.
    const double du = swp->sw_uv[2], dv = swp->sw_uv[3];
    if (dbg) zu_log("in txt_render(): du=%g, dv=%g\n", du, dv);
    const double u = repeat(swp->sw_uv[0], tp->tx_scale[0], tp->tx_mirror);
    const double v = repeat(swp->sw_uv[1], tp->tx_scale[1], tp->tx_mirror);

    const unsigned char *data = nullptr;
    size_t len = 0;
    if (zu_vls_strlen(&tp->tx_name) == 0 || !image_data(tp, &data, &len)) {
        zu_log("WARNING: texture [%s] could not be read\n", zu_vls_addr(&tp->tx_name));
        // Without an image the coordinates themselves are shown, u as red and v as blue, so the
        // surface still gets a defined colour.
        swp->sw_color[0] = u;
        swp->sw_color[1] = 0;
        swp->sw_color[2] = v;
        return common_ending(ap, pp, swp);
    }

    double dus = half_size(du, tp->tx_scale[0]), dvs = half_size(dv, tp->tx_scale[1]);
    // A negative half-size would turn the window inside out, so it is logged and the footprint
    // shrinks to a point.
    if (dus < 0 || dvs < 0) {
        zu_log("txt_render uv=%g, %g, du dv=%g %g seg=%s\n", u, v, dus, dvs, entry_solid(pp));
        dus = dvs = 0;
    }
    // The window is cut at the image's edges, so pixels of the neighbouring repetition do not
    // enter the mean.
    const double umin = std::max(0.0, u - dus), umax = std::min(1.0, u + dus);
    const double vmin = std::max(0.0, v - dvs), vmax = std::min(1.0, v + dvs);
    // Coordinates run from 0 at the first pixel to w - 1 at the last. With w = 512, u = 0.5 and a
    // half-size of 0.001, U0 is 254.989 and U1 is 256.011, so columns 254 to 256 take part.
    const double wm1 = tp->tx_w - 1.0, hm1 = tp->tx_n - 1.0;
    const double U0 = umin * wm1, U1 = umax * wm1, V0 = vmin * hm1, V1 = vmax * hm1;
    // An image of no width or height has only column or line 0.
    const long long c0 = std::max(0LL, ipart(U0)), c1 = std::max(0LL, ipart(U1));
    const long long l0 = std::max(0LL, ipart(V0)), l1 = std::max(0LL, ipart(V1));
    if (dbg) {
        zu_log("footprint in texture space is (%g %g) <-> (%g %g)\n", U0, V0, U1, V1);
        zu_log("\tdx = %d, dy = %d\n", (int)(c1 - c0), (int)(l1 - l0));
    }

    const unsigned long long w = (unsigned long long)std::max(0, (int)tp->tx_w);
    bool wrapped = false;
    auto offset = [&](long long c, long long l) {
        // Three bytes a pixel. An offset past the end is brought back into the data, and wrapped
        // remembers that the colour is not a true pixel of the image.
        unsigned long long off = ((unsigned long long)c + w * (unsigned long long)l) * 3ULL;
        if (off >= len) {
            off %= len;
            wrapped = true;
        }
        return off;
    };
    // The three bytes at an offset; those past the end of short data come from its start.
    auto texel = [&](unsigned long long off, double *t) {
        // The plain path needs all three bytes inside the data. With 10 bytes and offset 9 the
        // other path reads bytes 9, 0 and 1.
        if (off + 2 < len) {
            t[0] = data[off];
            t[1] = data[off + 1];
            t[2] = data[off + 2];
        } else {
            for (int k = 0; k < 3; k++) t[k] = data[(off + (unsigned)k) % len];
        }
    };

    double r, g, b, t[3];
    // A footprint inside one pixel needs no averaging.
    if (c0 == c1 && l0 == l1) {
        texel(offset(c0, l0), t);
        r = t[0];
        g = t[1];
        b = t[2];
    } else {
        if (dbg) {
            zu_log("\thit in texture space = (%g %g)\n", u * wm1, v * hm1);
            zu_log("\t averaging from  (%g %g) to (%g %g)\n", U0, V0, U1, V1);
            zu_log("\tcontributions to average:\n");
        }
        double sum[3] = {0, 0, 0}, total = 0;
        for (long long l = l0; l <= l1; l++) {
            // The height of this line that lies inside the window. Inner lines count 1 and the
            // first and last count their covered part.
            const double wl = std::min(V1, l + 1.0) - std::max(V0, (double)l);
            for (long long c = c0; c <= c1; c++) {
                // For U0 = 254.989 and U1 = 256.011 the three columns weigh 0.011, 1 and 0.011, so
                // the mean changes smoothly as the window slides across a pixel border.
                const double weight = wl * (std::min(U1, c + 1.0) - std::max(U0, (double)c));
                texel(offset(c, l), t);
                for (int k = 0; k < 3; k++) sum[k] += weight * t[k];
                total += weight;
                if (dbg)
                    zu_log("\t %d %d %d weight=%g (from col=%d line=%d)\n", (int)t[0], (int)t[1], (int)t[2],
                           weight, (int)c, (int)l);
            }
        }
        // Judged by the last pixel of the window, which has the highest offset. This also catches
        // a pixel that starts inside the data but ends past it, which offset alone does not flag.
        wrapped = len < ((unsigned long long)c1 + w * (unsigned long long)l1) * 3ULL + 3ULL;
        // A footprint with size in one direction only spans several pixels, yet each weight is a
        // product with 0. The test avoids the division by zero.
        if (total > 0) {
            r = sum[0] / total;
            g = sum[1] / total;
            b = sum[2] / total;
        } else {
            // A window of no area reads its first pixel.
            texel(offset(c0, l0), t);
            r = t[0];
            g = t[1];
            b = t[2];
        }
    }
    if (wrapped) {
        // Red is moved halfway to 255 and the others are halved, so a grey of 100 becomes 177.5,
        // 50, 50. The tint shows where the image ran out of data.
        r = (r + 255) / 2;
        g /= 2;
        b /= 2;
    }
    if (dbg) zu_log(" average: %g %g %g\n", r, g, b);

    // The tolerance is so small that the match is in effect exact. The comparison is made on the 0
    // to 255 scale, so it must come before the division by 255.
    if (tp->tx_trans_valid && std::fabs(tp->tx_transp[0] - r) < 1e-77 && std::fabs(tp->tx_transp[1] - g) < 1e-77 &&
        std::fabs(tp->tx_transp[2] - b) < 1e-77) {
        // Full transmission makes common_ending call rr_render. sw_color is left as it came in.
        swp->sw_transmit = 1.0;
        swp->sw_reflect = 0.0;
        zu_log("leaving txt_render()\n");
    } else {
        swp->sw_color[0] = r / 255.0;
        swp->sw_color[1] = g / 255.0;
        swp->sw_color[2] = b / 255.0;
    }
    return common_ending(ap, pp, swp);
}

// The one-byte version of txt_render. It takes a plain mean over a block of whole pixels, without
// weights for partly covered ones, and tints nothing when the data is short.
extern "C" int bwtxt_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    const struct txt_specific *tp = checked_txt(ap, pp, dp);
    const unsigned char *data = nullptr;
    size_t len = 0;
    if (zu_vls_strlen(&tp->tx_name) == 0 || !image_data(tp, &data, &len)) {
        swp->sw_color[0] = swp->sw_uv[0];
        swp->sw_color[1] = 0;
        swp->sw_color[2] = swp->sw_uv[1];
        return common_ending(ap, pp, swp);
    }
    const double u = repeat(swp->sw_uv[0], tp->tx_scale[0], tp->tx_mirror);
    const double v = repeat(swp->sw_uv[1], tp->tx_scale[1], tp->tx_mirror);
    double dus = half_size(swp->sw_uv[2], tp->tx_scale[0]), dvs = half_size(swp->sw_uv[3], tp->tx_scale[1]);
    if (dus < 0 || dvs < 0) {
        zu_log("bwtxt_render uv=%g, %g, du dv=%g %g seg=%s\n", u, v, dus, dvs, entry_solid(pp));
        dus = dvs = 0;
    }
    const double umin = std::max(0.0, u - dus), umax = std::min(1.0, u + dus);
    const double vmin = std::max(0.0, v - dvs), vmax = std::min(1.0, v + dvs);
    const double wm1 = tp->tx_w - 1.0, hm1 = tp->tx_n - 1.0;
    // The block is at least one pixel each way, so the divisor n below cannot be 0. With w = 512
    // and a window from 0.4 to 0.6, 0.2 * 511 = 102.2 gives 102 columns.
    const long long dx = std::max(1LL, ipart((umax - umin) * wm1));
    const long long dy = std::max(1LL, ipart((vmax - vmin) * hm1));
    const unsigned long long w = (unsigned long long)std::max(0, (int)tp->tx_w);
    // With one byte a pixel, the pixel number is also the byte offset.
    const unsigned long long start =
        (unsigned long long)std::max(0LL, ipart(vmin * hm1)) * w + (unsigned long long)std::max(0LL, ipart(umin * wm1));

    // Bytes past the end of short data are read from its start.
    long long sum = 0;
    for (long long line = 0; line < dy; line++) {
        const unsigned long long at = start + (unsigned long long)line * w;
        // The modulo on each byte is needed only when the row runs past the data, so complete rows
        // take the quicker loop.
        if (at + (unsigned long long)dx <= len) {
            for (long long c = 0; c < dx; c++) sum += data[at + (unsigned long long)c];
        } else {
            for (long long c = 0; c < dx; c++) sum += data[(at + (unsigned long long)c) % len];
        }
    }
    const long long n = dx * dy;
    // Integer division drops the fraction, so a mean of 127.9 matches a transparent value of 127.
    // A grey image uses just the first of the three numbers.
    if (tp->tx_trans_valid && sum / n == tp->tx_transp[0]) {
        swp->sw_transmit = 1.0;
        swp->sw_reflect = 0.0;
        return common_ending(ap, pp, swp);
    }
    // The first division brings the sum to the 0 to 1 scale and the second makes it a mean, so a
    // block of 255s gives 1.0.
    const double grey = (double)sum / 255.0 / (double)n;
    swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = grey;
    return common_ending(ap, pp, swp);
}

// Bends the surface normal by the pixel at u, v and, when that succeeds, leaves the colour alone.
// It reads one pixel without averaging and takes the coordinates as they are, without tx_scale or
// tx_mirror.
extern "C" int bmp_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    const struct txt_specific *tp = checked_txt(ap, pp, dp);
    const double u = swp->sw_uv[0], v = swp->sw_uv[1];
    const unsigned char *data = nullptr;
    size_t len = 0;
    if (zu_vls_strlen(&tp->tx_name) == 0 || !image_data(tp, &data, &len)) {
        swp->sw_color[0] = u;
        swp->sw_color[1] = 0;
        swp->sw_color[2] = v;
        return common_ending(ap, pp, swp);
    }
    // NaN coordinates are outside too.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
        zu_log("bmp_render:  bad u, v=%g, %g du, dv=%g, %g seg=%s\n", u, v, swp->sw_uv[2], swp->sw_uv[3],
               entry_solid(pp));
        // Green marks coordinates outside the image, which sets them apart from the red and blue
        // shown when there is no image.
        swp->sw_color[0] = 0;
        swp->sw_color[1] = 1;
        swp->sw_color[2] = 0;
        return common_ending(ap, pp, swp);
    }

    double *N = swp->sw_hit.hit_normal;
    // A direction at right angles to the normal, lying in the XZ plane: N = (0, 0, 1) gives (1, 0,
    // 0). vdir is perpendicular to both, so the two span the surface's tangent plane.
    double udir[3] = {N[2], 0, -N[0]};
    shade::unitize(udir);
    double vdir[3];
    shade::cross(vdir, N, udir);
    shade::unitize(vdir);

    const unsigned long long w = (unsigned long long)std::max(0, (int)tp->tx_w);
    const unsigned long long c = (unsigned long long)std::max(0LL, ipart(u * (tp->tx_w - 1.0)));
    const unsigned long long l = (unsigned long long)std::max(0LL, ipart(v * (tp->tx_n - 1.0)));
    // A pixel past the end of short data is read from its start.
    const unsigned long long off = (c + w * l) * 3ULL;
    const int cu = data[off % len], cv = data[(off + 2) % len];
    // The first byte bends along udir and the third along vdir; the second is not used. 128 is
    // neutral, 0 gives -1 and 255 gives 0.992, so a pixel with 128 in both places leaves the
    // normal unchanged.
    const double pertU = (cu - 128) / 128.0, pertV = (cv - 128) / 128.0;

    const bool dbg = (optical_debug & OPTICAL_DEBUG_LIGHT) != 0;
    if (dbg) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "normal", N[0], N[1], N[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "u", udir[0], udir[1], udir[2]);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "v", vdir[0], vdir[1], vdir[2]);
        zu_log("cu = %d, cv = %d\n", cu, cv);
        zu_log("pertU = %g, pertV = %g\n", pertU, pertV);
    }
    // N points into swp, so this changes the normal that later shading sees. It must happen before
    // common_ending, which passes swp on to rr_render.
    for (int k = 0; k < 3; k++) N[k] += pertU * udir[k] + pertV * vdir[k];
    shade::unitize(N);
    if (dbg) fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "after", N[0], N[1], N[2]);
    return common_ending(ap, pp, swp);
}

namespace {

// ---- checker ------------------------------------------------------------------------------------

int ckr_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *ckp = static_cast<struct ckr_specific *>(zu_calloc(1, sizeof(struct ckr_specific), "ckr_specific"));
    *dpp = ckp;
    // White and black with two squares to a unit are the defaults. They go in before the parse so
    // that given parameters replace them.
    for (int k = 0; k < 3; k++) {
        ckp->ckr_a[k] = 255;
        ckp->ckr_b[k] = 0;
    }
    ckp->ckr_scale = 2.0;
    if (zu_struct_parse(matparm, ckr_parse_tab, ckp, nullptr) < 0) {
        zu_free(ckp, "ckr_specific");
        *dpp = nullptr;
        return -1;
    }
    // Only the low 8 bits of a channel count: 256 is 0, -1 is 255.
    for (int k = 0; k < 3; k++) {
        // Masking is done on the unsigned value, so a negative number gives its low byte. Doing it
        // once here lets the render divide by 255 and stay within 0 to 1.
        ckp->ckr_a[k] = (int32_t)((uint32_t)ckp->ckr_a[k] & 0xffu);
        ckp->ckr_b[k] = (int32_t)((uint32_t)ckp->ckr_b[k] & 0xffu);
    }
    return 1;
}

int ckr_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *ckp = static_cast<const struct ckr_specific *>(dp);
    // Each coordinate becomes a square number, and the lowest bit of the exclusive or tells
    // whether the two differ in parity. With scale 2, (0.6, 0.2) falls in square 1, 0 and takes b,
    // while (0.6, 0.6) falls in 1, 1 and takes a.
    const long long iu = ipart(swp->sw_uv[0] * ckp->ckr_scale), iv = ipart(swp->sw_uv[1] * ckp->ckr_scale);
    const int32_t *c = ((iu ^ iv) & 1) ? ckp->ckr_b : ckp->ckr_a;
    for (int k = 0; k < 3; k++) swp->sw_color[k] = c[k] / 255.0;
    return common_ending(ap, pp, swp);
}

void ckr_print(struct region *rp, void *) { zu_struct_print(rp->reg_name, ckr_parse_tab, rp->reg_udata); }

void ckr_free(void *cp) {
    if (cp) zu_free(cp, "ckr_specific");
}

// ---- testmap, fakestar, envmap ------------------------------------------------------------------

int tstm_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    // u is shown as red and v as blue, the same picture the image shaders give when they have no
    // image.
    swp->sw_color[0] = swp->sw_uv[0];
    swp->sw_color[1] = 0;
    swp->sw_color[2] = swp->sw_uv[1];
    return common_ending(ap, pp, swp);
}

// Red, green and blue of the star tints, running from reddish to bluish. star_render picks a row
// by number, so its factor of 8 and its clamp to 7 must follow the row count.
const double kStarColors[8][3] = {
    {0.825769, 0.415579, 0.125303}, {0.671567, 0.460987, 0.258868}, {0.58758, 0.480149, 0.376395},
    {0.535104, 0.488881, 0.475879}, {0.497639, 0.493881, 0.556825}, {0.474349, 0.494836, 0.62446},
    {0.456978, 0.495116, 0.678378}, {0.446728, 0.493157, 0.727269}};

int star_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    // Adding 0.5 shifts the draw to the 0 to 1 scale, so about 98 hits in 100 are black. Nothing
    // depends on the hit point, so stars are not fixed to places on the surface.
    if (shade::rand_half(ap->a_resource) + 0.5 < 0.98) {
        swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
    } else {
        int i = (int)((shade::rand_half(ap->a_resource) + 0.5) * 8);
        // A draw that came out as exactly 1 would give index 8, past the end of the table.
        i = std::clamp(i, 0, 7);
        // A separate draw for brightness, so stars of the same tint differ in strength.
        const double f = shade::rand_half(ap->a_resource) + 0.5;
        for (int k = 0; k < 3; k++) swp->sw_color[k] = kStarColors[i][k] * f;
    }
    return common_ending(ap, pp, swp);
}

// testmap, fakestar and envmap create no record of their own, so there is nothing to release.
void empty_free(void *) {}

}  // namespace

// Copies the region into env_region and sets up on the copy the shader that the parameter text
// describes. It returns 0 on each path, even when that inner setup fails, and creates no record
// for the calling region.
extern "C" int envmap_setup(struct region *rp, struct zu_vls *matparm, void **, const struct mfuncs *,
                            struct rt_i *rtip) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    // The first environment map wins. reg_mfuncs is cleared on the copy below, so it becomes
    // non-null only through the mlib_setup call.
    if (env_region.reg_mfuncs) {
        zu_log("envmap_setup:  second environment map ignored\n");
        return 0;
    }
    // A plain struct copy shares each pointer with the source region. The lines that follow
    // replace or clear the name, tree, shader, list links and attributes so that the two do not
    // share them.
    env_region = *rp;
    env_region.reg_name = zu_strdupm(rp->reg_name ? rp->reg_name : "", "env_region name");
    env_region.reg_treetop = nullptr;
    env_region.reg_mfuncs = nullptr;
    env_region.reg_udata = nullptr;
    env_region.l.forw = env_region.l.back = nullptr;
    // The attribute set stays with the region it belongs to; the copy must not share it.
    memset(&env_region.attr_values, 0, sizeof(env_region.attr_values));
    // The text is duplicated because matparm belongs to the caller. mlib_setup gets the shader for
    // the copy from here.
    env_region.reg_mater.ma_shader = zu_strdupm(zu_vls_addr(matparm), "env_region shader");

    struct mfuncs *shaders = nullptr;
    // A fresh list of the library's shaders, from which mlib_setup can pick the one named in the
    // text.
    optical_shader_init(&shaders);
    if (mlib_setup(&shaders, &env_region, rtip) < 0)
        zu_log("envmap_setup() material '%s' failed\n", env_region.reg_mater.ma_shader);
    return 0;
}

extern "C" {
// The name bwtexture is more than a label: txt_setup compares it to choose one byte a pixel.
// MFI_UV asks for the texture coordinates and bump also needs the normal it bends; fakestar and
// envmap ask for nothing. The row of zeros ends the table.
SH_EXPORT struct mfuncs txt_mfuncs[] = {
    {MF_MAGIC, "texture", nullptr, MFI_UV, 0, txt_setup, txt_render, txt_print, txt_free},
    {MF_MAGIC, "bwtexture", nullptr, MFI_UV, 0, txt_setup, bwtxt_render, txt_print, txt_free},
    {MF_MAGIC, "checker", nullptr, MFI_UV, 0, ckr_setup, ckr_render, ckr_print, ckr_free},
    {MF_MAGIC, "testmap", nullptr, MFI_UV, 0, mlib_one, tstm_render, mlib_void, empty_free},
    {MF_MAGIC, "fakestar", nullptr, 0, 0, mlib_one, star_render, mlib_void, empty_free},
    {MF_MAGIC, "bump", nullptr, MFI_UV | MFI_NORMAL, 0, txt_setup, bmp_render, txt_print, txt_free},
    {MF_MAGIC, "envmap", nullptr, 0, 0, envmap_setup, mlib_zero, mlib_void, empty_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
