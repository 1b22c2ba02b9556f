// Fuzz target: the image and data-file shaders (bbd, spm, points, prj, brick, mbound, rbound,
// toyota, tglass, tthrm) set up from parameters and a data file taken from the input, then shading
// a few rays. Byte 0 picks the shader, bytes 1 to 16 give its parameters (sizes, thresholds,
// placements, flags), bytes 17 and 18 the beam radius and a ray offset; the rest is the data file
// (an image of any length, a points file, a slice file, a reflectance and absorption file or a
// thermal file), written as "d" (and "d.0" ...) in a private folder that the target works in. The
// parameters name only that file, so that every fatal path left is one the data can reach; such
// an end comes back here through the bomb recovery, and the region is released.

#include <dbwrite/wdb.h>
#include <math.h>
#include <setjmp.h>
#include <shade/shade.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include <string>

#include "fuzz_input.h"
#include "fuzz_shade_scene.h"

namespace {

struct Scene {
    struct rt_i *rtip = nullptr;
    struct resource res;
    struct mfuncs *shaders = nullptr;
    struct region *cyl = nullptr, *box = nullptr, *leaf = nullptr;
};

using fuzz_shade::find_region;

// A cylinder (radius 50, height 100) at the origin, a box (-100, -100, 200)-(100, 100, 300) above
// it, three particles p_0 to p_2 along x at z = 500, and a lamp.
Scene &scene() {
    static Scene s;
    static bool built = [] {
        fuzz::silence_log();
        char db[] = "/tmp/fuzz_shade_files-XXXXXX";
        const int fd = mkstemp(db);
        if (fd < 0) return false;
        close(fd);
        remove(db);
        struct rt_wdb *wdbp = wdb_fopen(db);
        mk_id(wdbp, "fuzz");
        const point_t v = {0, 0, 0}, lo = {-100, -100, 200}, hi = {100, 100, 300},
                      lamp = {0, -400, 800};
        const vect_t h = {0, 0, 100}, a = {50, 0, 0}, b = {0, 50, 0}, ph = {0, 0, 10};
        mk_tgc(wdbp, "cyl.s", v, h, a, b, a, b);
        mk_rpp(wdbp, "box.s", lo, hi);
        mk_sph(wdbp, "lamp.s", lamp, 10);
        struct zu_list cyl, box, leaf, all;
        ZU_LIST_INIT(&cyl);
        ZU_LIST_INIT(&box);
        ZU_LIST_INIT(&leaf);
        ZU_LIST_INIT(&all);
        for (int k = 0; k < 3; k++) {
            const point_t pv = {100.0 * k, 0, 500};
            const std::string name = "p_" + std::to_string(k);
            mk_particle(wdbp, name.c_str(), pv, ph, 5, 5);
            mk_addmember(name.c_str(), &leaf, nullptr, 'u');
        }
        mk_addmember("cyl.s", &cyl, nullptr, 'u');
        mk_addmember("box.s", &box, nullptr, 'u');
        mk_comb(wdbp, "cyl.r", &cyl, 1, "plastic", nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        mk_comb(wdbp, "box.r", &box, 1, "plastic", nullptr, nullptr, 1001, 0, 0, 0, 0, 0, 0);
        mk_comb(wdbp, "leaf.r", &leaf, 1, "plastic", nullptr, nullptr, 1002, 0, 0, 0, 0, 0, 0);
        mk_region1(wdbp, "lamp.r", "lamp.s", "light", "shadows=0", nullptr);
        for (const char *r : {"cyl.r", "box.r", "leaf.r", "lamp.r"})
            mk_addmember(r, &all, nullptr, 'u');
        mk_comb(wdbp, "scene", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(wdbp);
        s.rtip = rt_dirbuild(db, nullptr, 0);
        remove(db);
        if (!s.rtip || rt_gettree(s.rtip, "scene") < 0) return false;
        rt_prep_parallel(s.rtip, 1);
        memset(&s.res, 0, sizeof(s.res));
        rt_init_resource(&s.res, 0, s.rtip);
        optical_shader_init(&s.shaders);
        for (struct zu_list *lp = s.rtip->rti_regions.forw; lp != &s.rtip->rti_regions;
             lp = lp->forw)
            mlib_setup(&s.shaders, reinterpret_cast<struct region *>(lp), s.rtip);
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = s.rtip;
        s.rtip->rti_light_count = light_init(&ap);
        s.cyl = find_region(s.rtip, "cyl.r");
        s.box = find_region(s.rtip, "box.r");
        s.leaf = find_region(s.rtip, "leaf.r");
        return s.cyl && s.box && s.leaf;
    }();
    if (!built) abort();
    return s;
}

// Shades the hit; a render that ends the process (a particle that fits no thermal segment, a
// reflectance table without a lobe) comes back here, inside the ray's own call, which then goes
// on. False after such an end.
bool guarded_viewshade(struct application *ap, const struct partition *pp, struct shadework *swp) {
    const int w = zu_parallel_id();
    jmp_buf outer;
    memcpy(outer, zu_jmpbuf[w], sizeof(jmp_buf));
    const int was_valid = zu_setjmp_valid[w];
    zu_setjmp_valid[w] = 1;
    bool shaded = false;
    if (setjmp(zu_jmpbuf[w]) == 0) {
        viewshade(ap, pp, swp);
        shaded = true;
    }
    zu_setjmp_valid[w] = was_valid;
    memcpy(zu_jmpbuf[w], outer, sizeof(jmp_buf));
    return shaded;
}

int hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist >= 0.0) break;
    if (pp == PartHeadp) return 0;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_seg_list = segs;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    const bool shaded = guarded_viewshade(ap, pp, &sw);
    for (int k = 0; k < 3; k++) ap->a_color[k] = shaded ? sw.sw_color[k] : 0.0;
    ap->a_user = shaded;
    return shaded;
}

using fuzz_shade::miss;

void write_file(const char *name, const uint8_t *data, size_t size) {
    if (FILE *fp = fopen(name, "wb")) {
        if (size) fwrite(data, 1, size, fp);
        fclose(fp);
    }
}

uint16_t u16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
std::string num(double v) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.9g", v);
    return buf;
}

// The parameters of shader `which` from the sixteen parameter bytes p.
std::string parameters(int which, const uint8_t *p, struct region **rpp) {
    Scene &s = scene();
    *rpp = s.box;
    switch (which) {
        case 0: {  // bbd: up to four images of the data file
            *rpp = s.cyl;
            std::string text = "t=" + std::to_string((int16_t)u16(p + 4) % 800);
            const int images = 1 + p[6] % 4;
            for (int i = 0; i < images; i++)
                text += " w=" + std::to_string(u16(p) >> (i * 2)) +
                        " n=" + std::to_string(u16(p + 2) >> i) + " f=d";
            if (p[7] & 1) text += " h=" + num(p[8]);
            return "bbd " + text;
        }
        case 1:
            return "spm file=d w=" + std::to_string((p[0] % 65) * 4 - (p[1] & 1 ? 3 : 0));
        case 2:
            return "points file=d size=" + std::to_string((p[0] % 65) * 4);
        case 3: {  // prj: one or two images, sometimes through a parameter file
            std::string text;
            const int images = 1 + (p[12] & 1);
            for (int i = 0; i < images; i++) {
                text += std::string(p[13] & 2 ? "image" : "file") +
                        "=d w=" + std::to_string(u16(p) % 4096) +
                        " n=" + std::to_string(u16(p + 2) % 4096) + " viewsize=" + num(p[4] * 2.0) +
                        " eye_pt=" + num((int8_t)p[5]) + "," + num((int8_t)p[6]) + "," +
                        num(p[7] * 4.0) + " through=" + (p[13] & 4 ? "1" : "0") +
                        " behind=" + (p[13] & 8 ? "1" : "0") +
                        " antialias=" + (p[13] & 16 ? "0" : "1") +
                        " orientation=" + num((int8_t)p[8] / 127.0) + "," +
                        num((int8_t)p[9] / 127.0) + "," + num((int8_t)p[10] / 127.0) + "," +
                        num((int8_t)(p[11] + i) / 127.0) + " ";
            }
            if (p[13] & 32) {
                write_file("params", reinterpret_cast<const uint8_t *>(text.data()), text.size());
                return "prj params";
            }
            return "prj " + text;
        }
        case 4:
        case 5:
        case 6: {  // solid textures over up to three slices of the data
            static const char *const names[] = {"brick", "mbound", "rbound"};
            return std::string(names[which - 4]) + " file=d w=" + std::to_string(p[0] % 33) +
                   " n=" + std::to_string(p[1] % 33) + " d=" + std::to_string(1 + p[2] % 3) +
                   " fw=" + std::to_string(p[3] % 40) + (p[4] & 1 ? " transp=1" : "");
        }
        case 7:
        case 8: {  // toyota, the material file named as glass or not
            const char *material = p[5] & 1 ? "glassd" : "d";
            return std::string(which == 7 ? "toyota" : "tglass") + " material=" + material +
                   " weather=" + std::to_string(p[0] % 3) + " alpha=" + num(p[1] / 100.0) +
                   " beta=" + num(p[2] / 100.0) + " index_refrac=" + num(1 + p[3] / 64.0) +
                   (p[4] & 1 ? " Zenith=0,0.6,0.8" : "") +
                   " glass=" + std::to_string(p[5] >> 1 & 1);
        }
        default: {  // tthrm over the particles
            *rpp = s.leaf;
            std::string text = "tthrm file=d";
            if (p[0] & 1) text += " l=" + num((int16_t)u16(p + 1));
            if (p[0] & 2) text += " h=" + num((int16_t)u16(p + 3));
            return text;
        }
    }
}

void shoot(Scene &s, struct region *rp, double beam, double offset) {
    const double top[3] = {offset, offset / 2, 1000}, down[3] = {0, 0, -1};
    const double side[3] = {-1000, offset, 50}, along_x[3] = {1, 0, 0};
    const double leaf[3] = {offset > 0 ? 100.0 : 0.0, -1000, 505}, along_y[3] = {0, 1, 0};
    const double *rays[3][2] = {{top, down}, {side, along_x}, {leaf, along_y}};
    const int first = rp == s.cyl ? 1 : rp == s.leaf ? 2 : 0;
    for (int r = 0; r < 3; r++) {
        if (r != first && r != 0) continue;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = s.rtip;
        ap.a_resource = &s.res;
        ap.a_hit = hit;
        ap.a_miss = miss;
        ap.a_onehit = 1;
        ap.a_refrac_index = 1.0;
        ap.a_rbeam = beam;
        ap.a_diverge = beam * 1e-3;
        ap.a_ray.magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = rays[r][0][k];
            ap.a_ray.r_dir[k] = rays[r][1][k];
        }
        rt_shootray(&ap);
    }
}

// The shader's setup called as mlib_setup calls it, then the rays; an end that the data reach (a
// thermal file of infinite nodes, a reflectance file without a count) comes back here with the
// record in the region, which the caller releases.
void guarded_setup_and_shoot(Scene &s, struct region *rp, struct mfuncs *mfp, struct zu_vls *param,
                             double beam, double offset) {
    rp->reg_mfuncs = mfp;
    rp->reg_udata = nullptr;
    const int w = zu_parallel_id();
    zu_setjmp_valid[w] = 1;
    if (setjmp(zu_jmpbuf[w]) == 0) {
        if (mfp->mf_setup(rp, param, &rp->reg_udata, mfp, s.rtip) >= 0)
            shoot(s, rp, beam, offset);
        else
            rp->reg_mfuncs = nullptr;
    }
    zu_setjmp_valid[w] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Scene &s = scene();
    if (size < 19) return 0;
    static const std::string &dir = fuzz::private_folder("fuzz_shade_files");
    fuzz::InFolder in(dir);
    if (!in.entered()) return 0;

    const int which = data[0] % 10;
    // bbd ends the program on an image it cannot map, as an empty file is; that end, taken in the
    // middle of its parameter parse, leaves the parse's own memory behind, so it is not fuzzed.
    if (which == 0 && size == 19) return 0;
    const uint8_t *p = data + 1;
    const double beam = data[17] / 4.0, offset = (int8_t)data[18];
    const uint8_t *file = data + 19;
    const size_t file_size = size - 19;
    write_file("d", file, file_size);
    // The slices share the data: slice k starts k bytes in.
    for (int k = 0; k < 3; k++) {
        const std::string name = "d." + std::to_string(k);
        const size_t skip = file_size > (size_t)k ? (size_t)k : file_size;
        write_file(name.c_str(), file + skip, file_size - skip);
    }
    write_file("glassd", file, file_size);

    struct region *rp = nullptr;
    const std::string text = parameters(which, p, &rp);
    const size_t blank = text.find(' ');
    const std::string name = text.substr(0, blank);
    struct mfuncs *mfp = s.shaders;
    while (mfp && mfp->mf_name && name != mfp->mf_name) mfp = mfp->mf_next;
    if (!mfp || !mfp->mf_name) abort();
    if (rp->reg_mfuncs) mlib_free(rp);

    static struct zu_vls param = ZU_VLS_EMPTY;
    zu_vls_strcpy(&param, blank == std::string::npos ? "" : text.c_str() + blank + 1);
    guarded_setup_and_shoot(s, rp, mfp, &param, beam, offset);
    if (rp->reg_mfuncs) mlib_free(rp);
    // Bind the plain shader again, so that the next input finds the region as it was.
    mlib_setup(&s.shaders, rp, s.rtip);
    s.rtip->rti_prism_trace = 0;
    return 0;
}
