// Shading with the optical shader library: writes a small scene with the database writing
// library, binds every region to its shader, prepares the lights and shades one orthographic ray
// per pixel through viewshade on every core, then writes the picture as a PNG file.
//
//   shade_demo [-S scene] [-s size] [-o picture.png]
//
// Scenes:
//   plastic  a red plastic sphere of radius 100 at the origin, lit by a light sphere of radius 10
//            at (0, -500, 500) with the parameters "shadows=0".
//   volumes  a red box (-150, 0, -150)-(150, 100, 150) under full ambient light and no lamp, so
//            that it shows flat, behind a grey air slab (-150, -200, -150)-(0, -100, 150) shaded
//            "fog dpm=10"; the instance keeps air regions. Written to shade_volumes.png unless -o
//            names another file.
//   surfaces spheres of radius 40 at x = -100, 0 and 100 shaded "flat color=255,128,0", "checker"
//            and "texture file=wal.pix w=250" (a 250 x 250 raw RGB image in the working folder,
//            such as `convert wal67ar_small.jpg rgb:wal.pix` makes). Written to
//            shade_surfaces.png unless -o names another file.
//   projection  the photograph wal67ar_small.jpg of the Asset Importer test models, as raw RGB
//            bytes in wal.pix of the working folder (made with ImageMagick's convert when it is
//            not there), projected with "prj file=wal.pix w=250 n=250 viewsize=200
//            eye_pt=0,0,500 orientation=0,0,0,1" onto the top of a box (-100, -100, 0)-(100, 100,
//            100), seen from above. Written to shade_projection.png unless -o names another file.
//
// Pixel (i, j) of an s x s picture shoots along +y from y = -1000 through x = (i - s/2) 300/s,
// z = (s/2 - j) 300/s (the projection scene: down -z from z = 1000 through x = (i - s/2) 300/s,
// y = (s/2 - j) 300/s); channels are clamped to [0, 1], scaled by 255 and rounded.

#include <png.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zu/parallel.h>

namespace {

struct Job {
    struct rt_i *rtip = nullptr;
    int size = 256;
    bool from_above = false;  // rays down -z instead of along +y
    std::vector<unsigned char> pixels;
    std::vector<struct resource> resources;
};

// The colour of the first partition in front of the ray, shaded by its region's shader; user
// word 1 tells recursive rays that they found something.
int hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist >= 0.0) break;
    if (pp == PartHeadp) {
        for (int k = 0; k < 3; k++) ap->a_color[k] = background[k];
        ap->a_user = 0;
        return 0;
    }
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_seg_list = segs;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    viewshade(ap, pp, &sw);
    for (int k = 0; k < 3; k++) ap->a_color[k] = sw.sw_color[k];
    ap->a_user = 1;
    return 1;
}

int miss(struct application *ap) {
    for (int k = 0; k < 3; k++) ap->a_color[k] = background[k];
    ap->a_user = 0;
    return 0;
}

void render_rows(int worker, void *arg) {
    auto *job = static_cast<Job *>(arg);
    const int cpu = worker > 0 ? worker - 1 : 0;
    const int ncpu = (int)job->resources.size();
    const int s = job->size;
    for (int j = cpu; j < s; j += ncpu) {
        for (int i = 0; i < s; i++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = job->rtip;
            ap.a_resource = &job->resources[cpu];
            ap.a_hit = hit;
            ap.a_miss = miss;
            ap.a_onehit = 1;
            ap.a_refrac_index = 1.0;
            ap.a_x = i;
            ap.a_y = j;
            ap.a_ray.magic = RT_RAY_MAGIC;
            ap.a_ray.r_pt[0] = (i - s / 2.0) * 300.0 / s;
            ap.a_ray.r_pt[1] = -1000;
            ap.a_ray.r_pt[2] = (s / 2.0 - j) * 300.0 / s;
            ap.a_ray.r_dir[0] = 0;
            ap.a_ray.r_dir[1] = 1;
            ap.a_ray.r_dir[2] = 0;
            if (job->from_above) {
                ap.a_ray.r_pt[1] = (s / 2.0 - j) * 300.0 / s;
                ap.a_ray.r_pt[2] = 1000;
                ap.a_ray.r_dir[1] = 0;
                ap.a_ray.r_dir[2] = -1;
            }
            rt_shootray(&ap);
            unsigned char *px = &job->pixels[3 * ((size_t)j * s + i)];
            for (int k = 0; k < 3; k++) {
                const double c = ap.a_color[k] < 0 ? 0 : ap.a_color[k] > 1 ? 1 : ap.a_color[k];
                px[k] = (unsigned char)std::lround(c * 255);
            }
        }
    }
}

bool write_plastic_scene(struct rt_wdb *wdbp) {
    const point_t origin = {0, 0, 0}, lamp = {0, -500, 500};
    const unsigned char red[3] = {255, 0, 0};
    struct zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("ball.r", &members, nullptr, 'u');
    mk_addmember("lamp.r", &members, nullptr, 'u');
    return mk_id(wdbp, "shade_demo plastic") == 0 && mk_sph(wdbp, "ball.s", origin, 100) == 0 &&
           mk_sph(wdbp, "lamp.s", lamp, 10) == 0 &&
           mk_region1(wdbp, "ball.r", "ball.s", "plastic", nullptr, red) == 0 &&
           mk_region1(wdbp, "lamp.r", "lamp.s", "light", "shadows=0", nullptr) == 0 &&
           mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0) == 0;
}

bool write_volumes_scene(struct rt_wdb *wdbp) {
    const point_t box_lo = {-150, 0, -150}, box_hi = {150, 100, 150};
    const point_t slab_lo = {-150, -200, -150}, slab_hi = {0, -100, 150};
    const unsigned char red[3] = {255, 0, 0}, grey[3] = {128, 128, 128};
    struct zu_list box, slab, members;
    ZU_LIST_INIT(&box);
    ZU_LIST_INIT(&slab);
    ZU_LIST_INIT(&members);
    mk_addmember("box.s", &box, nullptr, 'u');
    mk_addmember("slab.s", &slab, nullptr, 'u');
    mk_addmember("box.r", &members, nullptr, 'u');
    mk_addmember("fog.r", &members, nullptr, 'u');
    return mk_id(wdbp, "shade_demo volumes") == 0 && mk_rpp(wdbp, "box.s", box_lo, box_hi) == 0 &&
           mk_rpp(wdbp, "slab.s", slab_lo, slab_hi) == 0 &&
           mk_comb(wdbp, "box.r", &box, 1, "plastic", nullptr, red, 1000, 0, 0, 0, 0, 0, 0) == 0 &&
           mk_comb(wdbp, "fog.r", &slab, 1, "fog", "dpm=10", grey, 1001, 1, 0, 0, 0, 0, 0) == 0 &&
           mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0) == 0;
}

bool write_surfaces_scene(struct rt_wdb *wdbp) {
    const point_t left = {-100, 0, 0}, middle = {0, 0, 0}, right = {100, 0, 0};
    struct zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("flat.r", &members, nullptr, 'u');
    mk_addmember("checker.r", &members, nullptr, 'u');
    mk_addmember("texture.r", &members, nullptr, 'u');
    return mk_id(wdbp, "shade_demo surfaces") == 0 && mk_sph(wdbp, "flat.s", left, 40) == 0 &&
           mk_sph(wdbp, "checker.s", middle, 40) == 0 && mk_sph(wdbp, "texture.s", right, 40) == 0 &&
           mk_region1(wdbp, "flat.r", "flat.s", "flat", "color=255,128,0", nullptr) == 0 &&
           mk_region1(wdbp, "checker.r", "checker.s", "checker", nullptr, nullptr) == 0 &&
           mk_region1(wdbp, "texture.r", "texture.s", "texture", "file=wal.pix w=250", nullptr) == 0 &&
           mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0) == 0;
}

// The projected photograph as raw RGB in the working folder, converted from the test model's JPEG
// by ImageMagick when it is not there yet.
bool make_wal_pix() {
    if (access("wal.pix", R_OK) == 0) return true;
    const char *jpeg = "/usr/share/assimp/models/OBJ/wal67ar_small.jpg";
    if (access(jpeg, R_OK) != 0) {
        fprintf(stderr, "shade_demo: no wal.pix and no %s (package assimp-testmodels)\n", jpeg);
        return false;
    }
    char *const argv[] = {const_cast<char *>("convert"), const_cast<char *>(jpeg),
                          const_cast<char *>("-depth"), const_cast<char *>("8"),
                          const_cast<char *>("rgb:wal.pix"), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "shade_demo: ImageMagick's convert could not make wal.pix\n");
        return false;
    }
    return true;
}

bool write_projection_scene(struct rt_wdb *wdbp) {
    const point_t lo = {-100, -100, 0}, hi = {100, 100, 100};
    struct zu_list box, members;
    ZU_LIST_INIT(&box);
    ZU_LIST_INIT(&members);
    mk_addmember("box.s", &box, nullptr, 'u');
    mk_addmember("box.r", &members, nullptr, 'u');
    return mk_id(wdbp, "shade_demo projection") == 0 && mk_rpp(wdbp, "box.s", lo, hi) == 0 &&
           mk_comb(wdbp, "box.r", &box, 1, "prj",
                   "file=wal.pix w=250 n=250 viewsize=200 eye_pt=0,0,500 orientation=0,0,0,1",
                   nullptr, 1000, 0, 0, 0, 0, 0, 0) == 0 &&
           mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0) == 0;
}

bool write_png(const char *path, const std::vector<unsigned char> &pixels, int size) {
    FILE *fp = fopen(path, "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < size; row++)
        png_write_row(png, const_cast<png_bytep>(&pixels[3 * (size_t)row * size]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string scene = "plastic", out;
    int size = 256;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "-S")) scene = argv[i + 1];
        else if (!strcmp(argv[i], "-s")) size = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "-o")) out = argv[i + 1];
    }
    if (size < 1 || size > 8192) {
        fprintf(stderr, "shade_demo: size must be 1 to 8192\n");
        return 1;
    }
    if (scene != "plastic" && scene != "volumes" && scene != "surfaces" && scene != "projection") {
        fprintf(stderr, "shade_demo: unknown scene \"%s\" (scenes: plastic, volumes, surfaces, projection)\n",
                scene.c_str());
        return 1;
    }
    const bool volumes = scene == "volumes";
    const bool surfaces = scene == "surfaces";
    const bool projection = scene == "projection";
    if (out.empty()) out = volumes ? "shade_volumes.png" : surfaces ? "shade_surfaces.png" : "shade_demo.png";
    if (projection && out == "shade_demo.png") out = "shade_projection.png";
    if (projection && !make_wal_pix()) return 1;

    char db[] = "/tmp/shade_demo-XXXXXX";
    const int fd = mkstemp(db);
    if (fd < 0) {
        fprintf(stderr, "shade_demo: cannot create a scratch database\n");
        return 1;
    }
    close(fd);
    remove(db);
    struct rt_wdb *wdbp = wdb_fopen(db);
    const bool written = wdbp && (projection ? write_projection_scene(wdbp)
                                  : volumes  ? write_volumes_scene(wdbp)
                                  : surfaces ? write_surfaces_scene(wdbp)
                                             : write_plastic_scene(wdbp));
    if (wdbp) wdb_close(wdbp);
    char title[128];
    struct rt_i *rtip = written ? rt_dirbuild(db, title, sizeof(title)) : nullptr;
    if (rtip && volumes) rtip->rti_use_air = 1;  // the fog is an air region
    if (!rtip || rt_gettree(rtip, "scene") < 0) {
        fprintf(stderr, "shade_demo: cannot write or load the %s scene\n", scene.c_str());
        remove(db);
        return 1;
    }
    rt_prep_parallel(rtip, 1);

    // Bind the regions, then prepare the lights for the frame.
    struct mfuncs *shaders = nullptr;
    optical_shader_init(&shaders);
    for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw)
        mlib_setup(&shaders, reinterpret_cast<struct region *>(lp), rtip);
    struct application init_ap;
    memset(&init_ap, 0, sizeof(init_ap));
    init_ap.a_magic = RT_APPLICATION_MAGIC;
    init_ap.a_rt_i = rtip;
    rtip->rti_light_count = light_init(&init_ap);
    if (volumes) AmbientIntensity = 1.0;

    Job job;
    job.rtip = rtip;
    job.size = size;
    job.from_above = projection;
    if (projection) printf("shade_demo: prism tracing %d\n", rtip->rti_prism_trace);
    job.pixels.assign(3 * (size_t)size * size, 0);
    const int ncpu = zu_avail_cpus() > 0 ? zu_avail_cpus() : 1;
    job.resources.resize(ncpu);
    for (int cpu = 0; cpu < ncpu; cpu++) {
        memset(&job.resources[cpu], 0, sizeof(struct resource));
        rt_init_resource(&job.resources[cpu], cpu, rtip);
    }
    zu_parallel(render_rows, ncpu, &job);

    const bool ok = write_png(out.c_str(), job.pixels, size);
    for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw)
        mlib_free(reinterpret_cast<struct region *>(lp));
    light_cleanup();
    rt_free_rti(rtip);
    for (int cpu = 0; cpu < ncpu; cpu++) rt_clean_resource_basic(nullptr, &job.resources[cpu]);
    remove(db);
    if (!ok) {
        fprintf(stderr, "shade_demo: cannot write %s\n", out.c_str());
        return 1;
    }
    printf("shade_demo: %dx%d picture of the %s scene written to %s\n", size, size, scene.c_str(),
           out.c_str());
    return 0;
}
