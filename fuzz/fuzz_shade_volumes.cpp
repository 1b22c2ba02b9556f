// Fuzz target: the volume and vegetation shaders on an air box and on an air cloud of two
// ellipsoids and a box, in an instance that keeps air regions. The input's first byte picks the
// shader, the second the animation frame and whether only the transmission is asked for, the next
// seven little-endian floats the ray's start, direction (zero and tiny components kept; a zero
// direction becomes +y) and beam radius; the rest, up to a NUL, is the parameter string. The region
// is bound to the shader, one ray is shaded through viewshade, and the region is released.

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/log.h>

#include <cmath>
#include <string>

#include "fuzz_shade_scene.h"

namespace {

struct Scene {
    struct rt_i *rtip = nullptr;
    struct resource res;
    struct mfuncs *shaders = nullptr;
    struct region *box = nullptr, *cloud = nullptr;
};

using fuzz_shade::find_region;

Scene &scene() {
    static Scene s;
    static bool built = [] {
        zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
        char db[] = "/tmp/fuzz_volumes-XXXXXX";
        const int fd = mkstemp(db);
        if (fd < 0) return false;
        close(fd);
        remove(db);
        struct rt_wdb *wdbp = wdb_fopen(db);
        mk_id(wdbp, "fuzz");
        const point_t lo = {-500, -500, 0}, hi = {500, 500, 600};
        const point_t c1 = {1000, 0, 200}, c2 = {1100, 50, 250};
        const point_t blo = {900, -50, 100}, bhi = {950, 50, 300};
        mk_rpp(wdbp, "box.s", lo, hi);
        mk_sph(wdbp, "e1.s", c1, 120);
        mk_sph(wdbp, "e2.s", c2, 80);
        mk_rpp(wdbp, "b.s", blo, bhi);
        const unsigned char green[3] = {40, 200, 60};
        struct zu_list box, cloud, all;
        ZU_LIST_INIT(&box);
        ZU_LIST_INIT(&cloud);
        ZU_LIST_INIT(&all);
        mk_addmember("box.s", &box, nullptr, 'u');
        mk_addmember("e1.s", &cloud, nullptr, 'u');
        mk_addmember("e2.s", &cloud, nullptr, 'u');
        mk_addmember("b.s", &cloud, nullptr, '-');
        mk_comb(wdbp, "box.r", &box, 1, "air", nullptr, green, 1000, 1, 0, 0, 0, 0, 0);
        mk_comb(wdbp, "cloud.r", &cloud, 1, "gauss", nullptr, green, 1001, 2, 0, 0, 0, 0, 0);
        mk_addmember("box.r", &all, nullptr, 'u');
        mk_addmember("cloud.r", &all, nullptr, 'u');
        mk_comb(wdbp, "scene", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(wdbp);
        s.rtip = rt_dirbuild(db, nullptr, 0);
        remove(db);
        if (!s.rtip) return false;
        s.rtip->rti_use_air = 1;
        if (rt_gettree(s.rtip, "scene") < 0) return false;
        rt_prep_parallel(s.rtip, 1);
        memset(&s.res, 0, sizeof(s.res));
        rt_init_resource(&s.res, 0, s.rtip);
        optical_shader_init(&s.shaders);
        s.box = find_region(s.rtip, "box.r");
        s.cloud = find_region(s.rtip, "cloud.r");
        return s.box && s.cloud;
    }();
    if (!built) abort();
    return s;
}

int g_frame = 0, g_xmitonly = 0;

int volume_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist >= 0.0) break;
    if (pp == PartHeadp) return 0;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_seg_list = segs;
    sw.sw_frame_no = g_frame;
    sw.sw_xmitonly = ap->a_level == 0 ? g_xmitonly : 0;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    viewshade(ap, pp, &sw);
    for (int k = 0; k < 3; k++) ap->a_color[k] = sw.sw_color[k];
    ap->a_user = 1;
    return 1;
}

int volume_miss(struct application *ap) {
    ap->a_user = 0;
    return 0;
}

const char *const kShaders[] = {"airtest", "air",   "fog",    "emist",  "tmist",  "fire",
                                "gauss",   "grass", "rtrans", "scloud", "tsplat", "tree"};

float take_float(const uint8_t *&data, size_t &size, float fallback) {
    if (size < 4) return fallback;
    float f;
    memcpy(&f, data, 4);
    data += 4;
    size -= 4;
    return std::isfinite(f) ? f : fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Scene &s = scene();
    if (size < 2) return 0;
    const char *shader = kShaders[data[0] % (sizeof(kShaders) / sizeof(kShaders[0]))];
    g_frame = (int8_t)data[1] * 7;
    g_xmitonly = data[1] & 1;
    data += 2;
    size -= 2;
    double from[3], dir[3];
    from[0] = take_float(data, size, 0);
    from[1] = take_float(data, size, -2000);
    from[2] = take_float(data, size, 200);
    dir[0] = take_float(data, size, 0);
    dir[1] = take_float(data, size, 1);
    dir[2] = take_float(data, size, 0);
    const double beam = std::fabs(take_float(data, size, 0));
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(len > 1e-30) || !std::isfinite(len)) {
        dir[0] = dir[2] = 0;
        dir[1] = 1;
    } else {
        for (double &d : dir) d /= len;
    }
    std::string params(reinterpret_cast<const char *>(data), size > 1024 ? 1024 : size);
    params = params.substr(0, strlen(params.c_str()));

    // The gauss shader reads the cloud of ellipsoids; every other shader the box.
    struct region *rp = !strcmp(shader, "gauss") ? s.cloud : s.box;
    std::string text = std::string(shader) + " " + params;
    if (rp->reg_mfuncs) mlib_free(rp);  // bound as the other region by an earlier input
    char *saved = rp->reg_mater.ma_shader;
    rp->reg_mater.ma_shader = text.data();
    const int bound = mlib_setup(&s.shaders, rp, s.rtip);
    rp->reg_mater.ma_shader = saved;

    if (bound >= 0) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = s.rtip;
        ap.a_resource = &s.res;
        ap.a_hit = volume_hit;
        ap.a_miss = volume_miss;
        ap.a_onehit = 1;
        ap.a_refrac_index = 1.0;
        ap.a_rbeam = beam;
        ap.a_diverge = beam * 1e-3;
        ap.a_ray.magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = from[k];
            ap.a_ray.r_dir[k] = dir[k];
        }
        // Only the region under test is bound; the other one is passed by.
        struct region *other = rp == s.box ? s.cloud : s.box;
        if (!other->reg_mfuncs) {
            char *o = other->reg_mater.ma_shader;
            static char airtest[] = "airtest";
            other->reg_mater.ma_shader = airtest;
            mlib_setup(&s.shaders, other, s.rtip);
            other->reg_mater.ma_shader = o;
        }
        rt_shootray(&ap);
    }
    mlib_free(rp);
    return 0;
}
