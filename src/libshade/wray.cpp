// Ray-file records: 64-byte binary records of ray segments and paint marks, and the library's
// version banner.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <shade/shade.h>

#include "sh_build_stamp.h"

// Records are written as raw memory, so a change to the struct's layout changes the file format.
static_assert(sizeof(struct vldray) == 64, "ray-file records are 64 bytes");

namespace {

// Row, column and level of the application packed into one word.
int64_t pixel_level_word(const struct application *ap) {
    // The conversion turns a negative level into a huge number, so one comparison sends both -1
    // and 70 to 63, the largest value six bits hold.
    unsigned level = (unsigned)ap->a_level;
    if (level >= 63) level = 63;
    // Shifted as unsigned to avoid signed overflow, then widened with its sign: row 4096 sets bit
    // 31 and makes the whole word negative.
    const int32_t row = (int32_t)((uint32_t)ap->a_y << 19);
    // The column keeps 13 bits, between level and row, so the fields cannot overlap; 8192 becomes
    // 0.
    return (int64_t)row | (int64_t)(((uint32_t)ap->a_x & 0x1FFF) << 6) | (int64_t)level;
}

// Stores radians: ha is the angle in the xy plane, va the elevation above it. The direction need
// not have unit length.
void set_angles(struct vldray *vp, const double *dir) {
    vp->ha = (float)zn_atan2(dir[1], dir[0]);
    vp->va = (float)zn_atan2(dir[2], sqrt(dir[0] * dir[0] + dir[1] * dir[1]));
}

struct vldray make_record(const double *start, const double *vec, const struct application *ap) {
    struct vldray v;
    // Clears the padding too, which would otherwise carry stray memory into the file. The callers
    // still have to set na and the angles.
    memset(&v, 0, sizeof(v));
    v.ox = (float)start[0];
    v.oy = (float)start[1];
    v.oz = (float)start[2];
    v.rx = (float)vec[0];
    v.ry = (float)vec[1];
    v.rz = (float)vec[2];
    v.nb = pixel_level_word(ap);
    return v;
}

}  // namespace

// Both hit points must be filled in beforehand; distances alone are not enough. The direction is
// used unreversed, unlike in wraypts.
extern "C" void wray(const struct partition *pp, const struct application *ap, FILE *fp,
                     const vect_t inormal) {
    const double *in = pp->pt_inhit->hit_point, *out = pp->pt_outhit->hit_point;
    const double vec[3] = {out[0] - in[0], out[1] - in[1], out[2] - in[2]};
    struct vldray v = make_record(in, vec, ap);
    set_angles(&v, inormal);
    const struct region *rp = pp->pt_regionp;
    // The sign tells the two codes apart: positive for a region id, negative for an air code.
    v.na = rp->reg_regionid > 0 ? rp->reg_regionid : -rp->reg_aircode;
    if (fwrite(&v, sizeof(v), 1, fp) != 1) zu_bomb("rway:  write error");
}

extern "C" void wraypts(const vect_t in, const vect_t inorm, const vect_t out, int id,
                        const struct application *ap, FILE *fp) {
    const double vec[3] = {out[0] - in[0], out[1] - in[1], out[2] - in[2]};
    struct vldray v = make_record(in, vec, ap);
    const double rev[3] = {-inorm[0], -inorm[1], -inorm[2]};
    set_angles(&v, rev);
    v.na = id;
    if (fwrite(&v, sizeof(v), 1, fp) != 1) zu_log("Unable to write ray\n");
}

extern "C" void wraypaint(const vect_t start, const vect_t norm, int paint,
                          const struct application *ap, FILE *fp) {
    // A paint mark has a position but no length.
    const double zero[3] = {0, 0, 0};
    struct vldray v = make_record(start, zero, ap);
    set_angles(&v, norm);
    v.na = paint;
    if (fwrite(&v, sizeof(v), 1, fp) != 1) zu_log("Unable to write paint into ray file\n");
}

namespace {
constexpr size_t kBannerSize = 1024;

// Appends at the terminator, so buf must already hold a string and have kBannerSize bytes. Text
// that does not fit is cut off, still terminated.
template <typename... Args>
void append_bounded(char *buf, const char *fmt, Args... args) {
    const size_t used = strlen(buf);
    if (used + 1 >= kBannerSize) return;
    snprintf(buf + used, kBannerSize - used, fmt, args...);
}
}  // namespace

extern "C" const char *optical_version(void) {
    static char banner[kBannerSize];
    // A static initialiser runs once, even with concurrent first calls. Callers share the buffer
    // and must not free it.
    static const bool built = [] {
        banner[0] = '\0';
        append_bounded(banner, "Zarvik Release %s", SH_BUILD_VERSION);
        append_bounded(banner, "  %s\n", "The Zarvik Optical Shader Library");
        append_bounded(banner, "    %s, Compilation %d\n    %s@%s\n", __DATE__ " " __TIME__,
                       SH_BUILD_COUNT, SH_BUILD_USER, SH_BUILD_HOST);
        return true;
    }();
    (void)built;
    return banner;
}
