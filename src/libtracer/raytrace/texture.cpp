// Texture maps: attaching the texels of a binary object or a file on the search path, and
// looking up the colour under a hit's footprint.

#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/texture.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/mapped_file.h>
#include <zu/vls.h>

#include <algorithm>

namespace {

// Bytes per element of a binary object's minor type.
size_t element_bytes(uint32_t type) {
    switch (type) {
        case 2:
        case 6:
        case 14:
            return 4;
        case 3:
        case 7:
        case 15:
            return 8;
        case 5:
        case 13:
            return 2;
        default:
            return 1;
    }
}

// Bytes of a binary object's data.
size_t object_bytes(const rt_binunif_internal *bip) {
    return bip->data ? (size_t)bip->count * element_bytes(bip->type) : 0;
}

// The texels of the attached source and their length; false when there is none.
bool texels(const rt_texture *tp, const unsigned char **data, size_t *len) {
    if (tp->bin_obj) {
        auto *bip = static_cast<const rt_binunif_internal *>(tp->bin_obj);
        *data = static_cast<const unsigned char *>(bip->data);
        *len = object_bytes(bip);
    } else if (tp->mapped_file) {
        *data = static_cast<const unsigned char *>(tp->mapped_file->buf);
        *len = tp->mapped_file->buflen;
    } else {
        return false;
    }
    return *data && *len > 0;
}

// Position inside one repetition of the image: the fraction of c x scale, mirrored on odd
// repetitions when asked. Coordinates left of zero repeat the same way.
double repeat(double c, double scale, bool mirror) {
    double whole;
    double f = modf(c * scale, &whole);
    if (!isfinite(f)) return 0.0;
    if (f < 0.0) {
        f += 1.0;
        whole -= 1.0;
        if (f >= 1.0) f = 0.0;
    }
    if (mirror && fmod(fabs(whole), 2.0) == 1.0) f = 1.0 - f;
    return f;
}

// Footprint in one repetition, at most 1/8 of the image.
double footprint(double d, double scale) {
    const double f = d / scale;
    return f > 0.125 ? 0.125 : f;
}

// Warns when a source of `have` bytes differs from the `need` bytes of the image size; nothing
// to compare without a size.
void check_size(const char *name, size_t need, size_t have, bool object) {
    if (need == 0 || have == need) return;
    if (have < need) {
        zu_log(object ? "\nWARNING: %s needs %zu bytes, binary object only has %zu\n"
                      : "\nWARNING: %s needs %zu bytes, file only has %zu\n",
               name, need, have);
    } else if (object) {
        zu_log("\nWARNING: Binary object is larger than specified texture size\n"
               "\tBinary Object: %zu pixels\n\tSpecified Texture Size: %zu pixels\n"
               "...continuing to load using image subsection...",
               have / 3, need / 3);
    } else {
        zu_log("\nWARNING: Texture file size is larger than specified texture size\n"
               "\tInput File: %zu pixels\n\tSpecified Texture Size: %zu pixels\n"
               "...continuing to load using image subsection...",
               have / 3, need / 3);
    }
}

}  // namespace

extern "C" {

int rt_texture_load(struct rt_texture *texture, const char *name, const struct db_i *dbip) {
    if (!texture || !name) return 0;
    RT_CK_DBI(dbip);

    if (texture->name.vls_magic != ZU_VLS_MAGIC) zu_vls_init(&texture->name);
    zu_vls_strcpy(&texture->name, name);
    // A size the caller gave beforehand is kept and checked against the source; without one
    // there is nothing to check, and the caller sets it before the first lookup.
    const bool sized = texture->width > 0 && texture->height > 0;
    const size_t need = sized ? (size_t)texture->width * (size_t)texture->height * 3 : 0;
    if (!sized) texture->width = texture->height = -1;
    texture->spare[0] = texture->spare[1] = 0;
    texture->scale[0] = texture->scale[1] = 1.0;
    texture->mirror = 0;
    texture->source = 0;
    texture->bin_obj = nullptr;
    texture->mapped_file = nullptr;

    zu_log("Loading texture %s [%s]...", "from auto-determined datasource", name);

    // Lookups never read past the texels, whatever the size.
    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 1) return -1;
        RT_CK_BINUNIF(intern.idb_ptr);
        texture->bin_obj = intern.idb_ptr;
        intern.idb_ptr = nullptr;
        rt_db_free_internal(&intern);
        check_size(name, need,
                   object_bytes(static_cast<const rt_binunif_internal *>(texture->bin_obj)), true);
        zu_log("done.\n");
        return 0;
    }

    if (!dbip->dbi_filepath) return -1;
    texture->mapped_file = zu_open_mapped_file_with_path(dbip->dbi_filepath, name, nullptr);
    if (!texture->mapped_file) return -1;
    check_size(name, need, texture->mapped_file->buflen, false);
    zu_log("done.\n");
    return 0;
}

int rt_texture_lookup(fastf_t *color, const struct rt_texture *texture,
                      const struct uv_coords *uv) {
    const bool dbg = rt_debug != 0;
    const double u = repeat(uv->uv_u, texture->scale[0], texture->mirror != 0);
    const double v = repeat(uv->uv_v, texture->scale[1], texture->mirror != 0);
    double du = footprint(uv->uv_du, texture->scale[0]);
    double dv = footprint(uv->uv_dv, texture->scale[1]);
    if (!(du >= 0.0) || !(dv >= 0.0)) du = dv = 0.0;

    const unsigned char *data = nullptr;
    size_t len = 0;
    const bool have = zu_vls_strlen(&texture->name) > 0 && texels(texture, &data, &len);
    // Without texels, or without a size to lay them out, there is no colour to give.
    if (!have || texture->width < 1 || texture->height < 1) {
        zu_log("WARNING: texture [%s] could not be read\n", zu_vls_addr(&texture->name));
        color[0] = color[1] = color[2] = 0.0;
        return -1;
    }

    const double wm1 = texture->width - 1.0, hm1 = texture->height - 1.0;
    const double x0 = std::max(u - du, 0.0) * wm1, x1 = std::min(u + du, 1.0) * wm1;
    const double y0 = std::max(v - dv, 0.0) * hm1, y1 = std::min(v + dv, 1.0) * hm1;
    const uint64_t ix0 = (uint64_t)x0, ix1 = (uint64_t)x1;
    const uint64_t iy0 = (uint64_t)y0, iy1 = (uint64_t)y1;
    const uint64_t w = (uint64_t)texture->width;
    bool warn = false;

    // Byte k of texel (x, y); positions past the data wrap around to its start.
    auto byte = [&](uint64_t x, uint64_t y, int k) {
        const uint64_t off = 3 * (x + y * w) + (uint64_t)k;
        if (off >= len) warn = true;
        return (double)data[off % len];
    };
    auto single = [&](uint64_t x, uint64_t y) {
        for (int k = 0; k < 3; k++) color[k] = byte(x, y, k);
    };

    if (ix0 == ix1 && iy0 == iy1) {
        single(ix0, iy0);
    } else {
        if (dbg) {
            zu_log("\thit in texture space = (%g %g)\n", u * wm1, v * hm1);
            zu_log("\t averaging from  (%g %g) to (%g %g)\n", x0, y0, x1, y1);
            zu_log("\tcontributions to average:\n");
        }
        double sum[3] = {0, 0, 0}, total = 0.0;
        for (uint64_t y = iy0; y <= iy1; y++) {
            const double wy = std::min(y1, y + 1.0) - std::max(y0, (double)y);
            for (uint64_t x = ix0; x <= ix1; x++) {
                const double wgt = wy * (std::min(x1, x + 1.0) - std::max(x0, (double)x));
                const double t[3] = {byte(x, y, 0), byte(x, y, 1), byte(x, y, 2)};
                for (int k = 0; k < 3; k++) sum[k] += wgt * t[k];
                total += wgt;
                if (dbg)
                    zu_log("\t %d %d %d weight=%g (from col=%d line=%d)\n", (int)t[0], (int)t[1],
                           (int)t[2], wgt, (int)x, (int)y);
            }
        }
        // A window of no area (an image one texel high or wide) reads its first texel.
        if (total > 0.0) {
            for (int k = 0; k < 3; k++) color[k] = sum[k] / total;
        } else {
            single(ix0, iy0);
        }
    }
    if (dbg) zu_log(" average: %g %g %g\n", color[0], color[1], color[2]);
    if (warn) zu_log("color warn set\n");
    return 0;
}

}  // extern "C"
