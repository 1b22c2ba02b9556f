// Fuzz target: the surface shaders on the ball of the small shading scene. The input's first byte
// picks the shader, the next two (little-endian) the length of a texture image, the next four
// floats (taken as they are: NaN, infinities and negative values included) u, v and the
// footprint du, dv; then the image's bytes (any length, also none), then the parameter text up to
// a NUL, and after it the text of the extern shader's file. The image is written to a file beside
// the scene's database, which the texture shaders are pointed at ("file=NAME" before the
// parameters; the input's own keywords may change it). The ball is bound to the shader, its
// render runs on the ball's hit at the input's u, v and footprint, the hit is shaded once more
// through viewshade, and the ball is released.

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include <shade/surface.h>
#include <zu/log.h>
#include <zu/mapped_file.h>

#include "fuzz_shade_scene.h"

namespace {

const char *const kShaders[] = {"texture", "bwtexture", "bump",     "checker",  "testmap", "fakestar", "envmap",
                                "stack",   "extern",    "gravel",   "fbmbump",  "turbump", "fbmcolor", "turcolor",
                                "grunge",  "turcombo",  "fbmcombo", "flash",    "cook",    "cmirror",  "cglass",
                                "null",    "invisible", "flat",     "camo",     "marble",  "wood",     "w",
                                "brdf",    "cloud",     "leaf",     "toon"};

// Words that name shaders which end the program on purpose on this scene: the air shaders on a
// region that is no air region, extern with a file that is missing, and the image and data-file
// shaders, whose faults of region, image, reflectance and thermal data are fatal (they have a
// target of their own).
bool names_fatal_shader(const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && !isalnum((unsigned char)text[at])) at++;
        size_t end = at;
        while (end < text.size() && isalnum((unsigned char)text[end])) end++;
        const std::string word = text.substr(at, end - at);
        for (const char *fatal :
             {"airtest", "air", "fog", "emist", "tmist", "gauss", "grass", "scloud", "tsplat", "extern", "bbd",
              "prj", "toyota", "tmirror", "tglass", "tthrm"})
            if (word == fatal) return true;
        at = end;
    }
    return false;
}

bool is_noise(const char *name) {
    for (const char *n : {"gravel", "fbmbump", "turbump", "fbmcolor", "turcolor", "grunge", "turcombo", "fbmcombo", "flash"})
        if (!strcmp(name, n)) return true;
    return false;
}

// Whether one shader's record asks for work that grows without bound with its parameters (huge
// image footprints, turbulence steps or octaves): such inputs are set up and released only.
bool too_slow(const struct mfuncs *mfp, const void *dp) {
    if (!mfp || !dp) return false;
    const char *name = mfp->mf_name;
    if (!strcmp(name, "texture") || !strcmp(name, "bwtexture") || !strcmp(name, "bump")) {
        const auto *tp = static_cast<const struct txt_specific *>(dp);
        return (double)tp->tx_w * (double)tp->tx_n > 1048576.0;
    }
    if (!strcmp(name, "wood") || !strcmp(name, "w")) return static_cast<const struct wood_specific *>(dp)->ns > 4096;
    if (is_noise(name)) return !(static_cast<const struct noise_specific *>(dp)->octaves <= 64);
    if (!strcmp(name, "camo") || !strcmp(name, "marble")) return !(static_cast<const struct camo_specific *>(dp)->octaves <= 64);
    if (!strcmp(name, "leaf")) return !(static_cast<const struct leaf_specific *>(dp)->octaves <= 64);
    if (!strcmp(name, "stack")) {
        const auto *sp = static_cast<const struct stk_specific *>(dp);
        for (int i = 0; i < STK_MAX_LEVELS && sp->mfuncs[i]; i++)
            if (too_slow(sp->mfuncs[i], sp->udata[i])) return true;
    }
    return false;
}

float g_uv[4];

// The ball's hit: its render at the input's coordinates, then viewshade as a program does it.
int surface_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist >= 0.0) break;
    if (pp == PartHeadp) return 0;
    struct region *rp = pp->pt_regionp;
    auto *mfp = static_cast<struct mfuncs *>(rp->reg_mfuncs);
    if (ap->a_level == 0 && mfp && mfp->mf_render) {
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_seg_list = segs;
        for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
        sw.sw_hit = *pp->pt_inhit;
        shade_inputs(ap, pp, &sw, mfp->mf_inputs | MFI_HIT | MFI_NORMAL);
        for (int k = 0; k < 4; k++) sw.sw_uv[k] = g_uv[k];
        sw.sw_inputs |= MFI_UV;
        (void)mfp->mf_render(ap, pp, &sw, rp->reg_udata);
    }
    return fuzz_shade::hit(ap, PartHeadp, segs);
}

bool write_file(const std::string &path, const uint8_t *data, size_t n) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool ok = fwrite(data, 1, n, fp) == n;
    return fclose(fp) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = [] {
        zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
        return true;
    }();
    (void)quiet;
    fuzz_shade::Scene &s = fuzz_shade::scene();
    if (size < 3 + 16) return 0;
    const char *shader = kShaders[data[0] % (sizeof(kShaders) / sizeof(kShaders[0]))];
    size_t image_len = (size_t)data[1] | ((size_t)data[2] << 8);
    memcpy(g_uv, data + 3, sizeof(g_uv));
    data += 3 + 16;
    size -= 3 + 16;
    if (image_len > size) image_len = size;
    const uint8_t *image = data;
    data += image_len;
    size -= image_len;
    const std::string rest(reinterpret_cast<const char *>(data), size > 4096 ? 4096 : size);
    const std::string params = rest.substr(0, strlen(rest.c_str()));
    const std::string ext_text = params.size() < rest.size() ? rest.substr(params.size() + 1) : std::string();
    if (names_fatal_shader(params) || names_fatal_shader(ext_text)) return 0;
    // extern ends the program on a file it cannot open, and an empty file does not open.
    if (!strcmp(shader, "extern") && ext_text.empty()) return 0;

    // The image and the extern file lie beside the database (in /tmp), under names of this run.
    static unsigned serial = 0;
    const std::string stem = "fuzz_surfaces-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const std::string image_path = "/tmp/" + stem + ".pix", ext_path = "/tmp/" + stem + ".ext";
    if (!write_file(image_path, image, image_len) ||
        !write_file(ext_path, reinterpret_cast<const uint8_t *>(ext_text.data()), ext_text.size())) {
        remove(image_path.c_str());
        remove(ext_path.c_str());
        return 0;
    }

    std::string text = shader;
    if (!strcmp(shader, "extern"))
        text += " " + ext_path;
    else if (!strcmp(shader, "texture") || !strcmp(shader, "bwtexture") || !strcmp(shader, "bump"))
        text += " file=" + stem + ".pix " + params;
    else
        text += " " + params;

    struct region *rp = fuzz_shade::find_region(s.rtip, "ball.r");
    char *saved = rp->reg_mater.ma_shader;
    rp->reg_mater.ma_shader = text.data();
    if (rp->reg_mfuncs) mlib_free(rp);
    const int bound = mlib_setup(&s.shaders, rp, s.rtip);
    rp->reg_mater.ma_shader = saved;

    if (bound >= 0 && !too_slow(static_cast<struct mfuncs *>(rp->reg_mfuncs), rp->reg_udata)) {
        const double from[3] = {30, -500, 40}, dir[3] = {0, 1, 0};
        struct application init = fuzz_shade::app(s, from, dir);
        s.rtip->rti_light_count = light_init(&init);
        struct application ap = fuzz_shade::app(s, from, dir);
        ap.a_hit = surface_hit;
        rt_shootray(&ap);
        light_cleanup();
    }
    if (rp->reg_mfuncs) mlib_free(rp);
    remove(image_path.c_str());
    remove(ext_path.c_str());
    zu_free_mapped_files(0);
    return 0;
}
