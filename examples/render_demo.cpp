// A first look at the ray tracer: writes a small database with the library's own calls, loads it
// for ray tracing, shoots one ray per pixel of a square view on every core and writes a shaded
// picture (region colour times |cos| of the angle between ray and surface) as a PNG file.
//
//   render_demo [-s size] [-o picture.png] [-g database.g]
//
// The database holds "cube.s", a closed triangle mesh from (0,0,0) to (10,10,10); "hole.s", a box
// from (4,4,-1) to (6,6,11); "plate.s", a box from (20,0,0) to (21,10,10); the regions "part.r"
// (cube.s minus hole.s) and "plate.r"; and the group "all" over both regions.

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/vls.h>

namespace {

// ---- Writing the database ----

int put_box(struct rt_wdb *wdbp, const char *name, const double lo[3], const double hi[3]) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb->pt[i][k] = corner[i][k] ? hi[k] : lo[k];
    return wdb_export(wdbp, name, arb, ID_ARB8, 1.0);
}

// A closed cube of twelve counter-clockwise (outward) triangles.
int put_mesh_cube(struct rt_wdb *wdbp, const char *name, double size) {
    static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                     {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                     {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 8;
    bot->vertices = static_cast<fastf_t *>(zu_calloc(24, sizeof(fastf_t), "bot vertices"));
    for (int i = 0; i < 8; i++) {
        bot->vertices[3 * i + 0] = ((i == 1 || i == 2 || i == 5 || i == 6) ? size : 0);
        bot->vertices[3 * i + 1] = ((i == 2 || i == 3 || i == 6 || i == 7) ? size : 0);
        bot->vertices[3 * i + 2] = (i >= 4 ? size : 0);
    }
    bot->num_faces = 12;
    bot->faces = static_cast<int *>(zu_calloc(36, sizeof(int), "bot faces"));
    memcpy(bot->faces, faces, sizeof(faces));
    return wdb_export(wdbp, name, bot, ID_BOT, 1.0);
}

// A combination whose tree is given in list form; regions carry an identifier and a colour.
int put_comb(struct db_i *dbip, const char *name, const char *tree, int region_id,
             const unsigned char *rgb) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    comb->tree = db_tree_parse(&msg, tree);
    zu_vls_free(&msg);
    comb->region_flag = region_id > 0;
    comb->region_id = region_id;
    if (rgb) {
        comb->rgb_set = 1;
        memcpy(comb->rgb, rgb, 3);
    }
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    int ret = rt_db_cvt_to_ext5(&ext, name, &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    if (ret == 0)
        ret = wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK), &ext, name,
                                  RT_DIR_COMB | (region_id > 0 ? RT_DIR_REGION : 0),
                                  ID_COMBINATION);
    zu_free_external(&ext);
    return ret;
}

bool write_database(const char *path) {
    remove(path);
    struct db_i *dbip = db_create(path, 5);
    if (!dbip) return false;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    const double hole_lo[3] = {4, 4, -1}, hole_hi[3] = {6, 6, 11};
    const double plate_lo[3] = {20, 0, 0}, plate_hi[3] = {21, 10, 10};
    const unsigned char orange[3] = {230, 140, 40}, blue[3] = {70, 130, 230};
    bool ok = put_mesh_cube(wdbp, "cube.s", 10.0) == 0 && put_box(wdbp, "hole.s", hole_lo, hole_hi) == 0 &&
              put_box(wdbp, "plate.s", plate_lo, plate_hi) == 0 &&
              put_comb(dbip, "part.r", "- {l cube.s} {l hole.s}", 1000, orange) == 0 &&
              put_comb(dbip, "plate.r", "l plate.s", 1001, blue) == 0 &&
              put_comb(dbip, "all", "u {l part.r} {l plate.r}", 0, nullptr) == 0;
    db_close(dbip);
    return ok;
}

// ---- Shooting ----

struct View {
    int size = 512;
    point_t eye_centre;  // centre of the view plane, outside the model
    vect_t dir;          // viewing direction
    vect_t right, up;    // unit axes of the view plane
    double half_width = 0;
};

struct Job {
    struct rt_i *rtip = nullptr;
    View view;
    std::vector<unsigned char> pixels;  // RGB rows, top row first
    std::vector<struct resource> resources;
};

// Colour of the first partition's region, shaded by the angle between ray and surface.
int hit(struct application *ap, struct partition *phead, struct seg *) {
    struct partition *pp = phead->pt_forw;
    if (pp == phead || !pp->pt_regionp) return 0;
    struct hit *hitp = pp->pt_inhit;
    rt_obj_norm(hitp, pp->pt_inseg->seg_stp, &ap->a_ray);
    double cosine = 0;
    for (int k = 0; k < 3; k++) cosine += hitp->hit_normal[k] * ap->a_ray.r_dir[k];
    const float *rgb = pp->pt_regionp->reg_mater.ma_color;
    const bool coloured = pp->pt_regionp->reg_mater.ma_color_valid;
    for (int k = 0; k < 3; k++) ap->a_color[k] = (coloured ? rgb[k] : 0.8) * std::fabs(cosine);
    return 1;
}

int miss(struct application *ap) {
    ap->a_color[0] = 0.12;
    ap->a_color[1] = 0.12;
    ap->a_color[2] = 0.16;
    return 0;
}

// Worker `worker` (1 to ncpu; 0 when run inline) takes every ncpu-th row.
void render_rows(int worker, void *arg) {
    auto *job = static_cast<Job *>(arg);
    const int cpu = worker > 0 ? worker - 1 : 0;
    const View &v = job->view;
    const int ncpu = (int)job->resources.size();
    struct resource *resp = &job->resources[cpu];
    for (int row = cpu; row < v.size; row += ncpu) {
        for (int col = 0; col < v.size; col++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = job->rtip;
            ap.a_resource = resp;
            ap.a_hit = hit;
            ap.a_miss = miss;
            ap.a_onehit = 1;
            ap.a_x = col;
            ap.a_y = row;
            const double u = ((col + 0.5) / v.size * 2 - 1) * v.half_width;
            const double w = (1 - (row + 0.5) / v.size * 2) * v.half_width;
            ap.a_ray.magic = RT_RAY_MAGIC;
            for (int k = 0; k < 3; k++) {
                ap.a_ray.r_pt[k] = v.eye_centre[k] + u * v.right[k] + w * v.up[k];
                ap.a_ray.r_dir[k] = v.dir[k];
            }
            rt_shootray(&ap);
            unsigned char *px = &job->pixels[3 * ((size_t)row * v.size + col)];
            for (int k = 0; k < 3; k++) {
                const double c = ap.a_color[k] < 0 ? 0 : ap.a_color[k] > 1 ? 1 : ap.a_color[k];
                px[k] = (unsigned char)std::lround(c * 255);
            }
        }
    }
}

void unitize(vect_t v) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++) v[k] /= len;
}

// A view of the whole model box seen from the front, left and above.
View make_view(const struct rt_i *rtip, int size) {
    View v;
    v.size = size;
    point_t centre;
    double radius = 0;
    for (int k = 0; k < 3; k++) {
        centre[k] = 0.5 * (rtip->rti_model_min[k] + rtip->rti_model_max[k]);
        const double half = 0.5 * (rtip->rti_model_max[k] - rtip->rti_model_min[k]);
        radius += half * half;
    }
    radius = std::sqrt(radius);
    v.dir[0] = 0.55;
    v.dir[1] = 0.75;
    v.dir[2] = -0.45;
    unitize(v.dir);
    // right = dir x z, up = right x dir
    v.right[0] = v.dir[1];
    v.right[1] = -v.dir[0];
    v.right[2] = 0;
    unitize(v.right);
    v.up[0] = v.right[1] * v.dir[2] - v.right[2] * v.dir[1];
    v.up[1] = v.right[2] * v.dir[0] - v.right[0] * v.dir[2];
    v.up[2] = v.right[0] * v.dir[1] - v.right[1] * v.dir[0];
    for (int k = 0; k < 3; k++) v.eye_centre[k] = centre[k] - 2 * radius * v.dir[k];
    v.half_width = radius * 1.05;
    return v;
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
    int size = 512;
    std::string out = "render_demo.png", db = "render_demo.g";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "-s")) size = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "-o")) out = argv[i + 1];
        else if (!strcmp(argv[i], "-g")) db = argv[i + 1];
    }
    if (size < 1 || size > 8192) {
        fprintf(stderr, "render_demo: size must be 1 to 8192\n");
        return 1;
    }
    if (!write_database(db.c_str())) {
        fprintf(stderr, "render_demo: cannot write %s\n", db.c_str());
        return 1;
    }

    // Open the file read-only, load the group and prepare it.
    char title[128];
    struct rt_i *rtip = rt_dirbuild(db.c_str(), title, sizeof(title));
    if (!rtip || rt_gettree(rtip, "all") < 0) {
        fprintf(stderr, "render_demo: cannot load \"all\" from %s\n", db.c_str());
        return 1;
    }
    rt_prep_parallel(rtip, 1);

    Job job;
    job.rtip = rtip;
    job.view = make_view(rtip, size);
    job.pixels.assign(3 * (size_t)size * size, 0);
    const int ncpu = zu_avail_cpus() > 0 ? zu_avail_cpus() : 1;
    job.resources.resize(ncpu);
    for (int cpu = 0; cpu < ncpu; cpu++) {
        memset(&job.resources[cpu], 0, sizeof(struct resource));
        rt_init_resource(&job.resources[cpu], cpu, rtip);
    }
    zu_parallel(render_rows, ncpu, &job);

    const bool ok = write_png(out.c_str(), job.pixels, size);
    // Freeing the instance cleans the resources registered with it; then release them.
    rt_free_rti(rtip);
    for (int cpu = 0; cpu < ncpu; cpu++) rt_clean_resource_basic(nullptr, &job.resources[cpu]);
    if (!ok) {
        fprintf(stderr, "render_demo: cannot write %s\n", out.c_str());
        return 1;
    }
    printf("render_demo: %dx%d picture of %s written to %s\n", size, size, db.c_str(), out.c_str());
    return 0;
}
