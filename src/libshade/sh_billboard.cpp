// The bbd shader: a region of one right circular cylinder drawn as a set of image billboards,
// pictures standing in planes through the cylinder's axis, spread evenly around it. The region is
// transparent; where the ray crosses a picture, the pixels under the ray's footprint add their
// colour and take away transmission, and what is left continues the ray behind the region.

#include <fcntl.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <unistd.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/sort.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include <atomic>
#include <utility>

#include "shade_private.h"

#define BBD_MAGIC 0x62626400u
#define BBD_IMG_MAGIC 0x62626469u
// Sizes the fixed array of crossings in bbd_render and is the limit tested in bbd_setup, so 64
// images are accepted and 65 are not.
#define BBD_MAX_IMAGES 64

// One picture of a billboard region.
struct bbd_img {
    // The link has to stay the first member: the list is walked through zu_list pointers that are
    // cast straight to bbd_img.
    struct zu_list l;
    // new_image_hook leaves the placement fields from here to img_ylen at zero; bbd_setup fills
    // them in once all images are known.
    plane_t img_plane;   // unit normal and distance from the origin
    point_t img_origin;  // lower-left corner
    vect_t img_x;        // unit vector along the rows
    double img_xlen;     // width in model units
    vect_t img_y;        // unit vector up the columns
    double img_ylen;     // height in model units
    uint64_t img_width;  // pixels per row
    uint64_t img_height;
    // Opened by new_image_hook and held until bbd_free closes it, since rendering reads the pixels
    // straight from its buffer.
    struct zu_mapped_file *img_mf;
};

// The billboards of one region.
struct bbd_specific {
    uint32_t magic;
    // Unlike the width and height, this is read at render time, so one value applies to all
    // pictures of the region, wherever it stands in the parameter string.
    int img_threshold;    // a pixel counts when red + green + blue exceeds it
    uint64_t img_width;   // width of the next image named
    uint64_t img_height;  // height of the next image named
    double img_scale;     // h: parsed and printed only
    struct zu_vls img_filename;
    uint64_t img_count;
    struct zu_list imgs;
    struct rt_i *rtip;  // its database gives the search path of image files
};

namespace {

#define BBD_O(m) offsetof(bbd_specific, m)

// w and n are read as "%d" into the low half of their 64-bit fields; the hook widens the value
// (sign included) to the whole field.
void widen_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    // The offset comes from the table row, so one hook serves both w and n. A written -1 becomes
    // the largest 64-bit value, a huge pixel count that the file size limits in do_ray_image.
    auto *field = reinterpret_cast<uint64_t *>(static_cast<char *>(base) + sdp->offset);
    int32_t low;
    memcpy(&low, field, sizeof(low));
    *field = (uint64_t)(int64_t)low;
}

void new_image_hook(const struct zu_structparse *, const char *, void *base, const char *, void *);

const struct zu_structparse bbd_print_tab[] = {
    {"%d", 1, "w", BBD_O(img_width), widen_hook, nullptr, nullptr},
    {"%d", 1, "n", BBD_O(img_height), widen_hook, nullptr, nullptr},
    {"%d", 1, "t", BBD_O(img_threshold), nullptr, nullptr, nullptr},
    {"%g", 1, "h", BBD_O(img_scale), nullptr, nullptr, nullptr},
    {"%V", 1, "f", BBD_O(img_filename), new_image_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The single row carries the address of bbd_print_tab in its offset slot, so parsing reaches the
// same parameters that bbd_print shows.
const struct zu_structparse bbd_parse_tab[] = {
    {"%p", 1, "bbd_print_tab", reinterpret_cast<size_t>(bbd_print_tab), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

// Runs when an "f" parameter is parsed and turns the name into a list entry. Width and height are
// copied at that moment, so w and n must come before the f they belong to: "w=256 f=a w=128 f=b"
// gives a 256 and b 128 pixels per row.
void new_image_hook(const struct zu_structparse *, const char *, void *base, const char *, void *) {
    auto *bbd_sp = static_cast<bbd_specific *>(base);
    auto *bi = static_cast<bbd_img *>(zu_calloc(1, sizeof(bbd_img), "bbd_img"));
    const char *name = zu_vls_addr(&bbd_sp->img_filename);
    char *const *path =
        bbd_sp->rtip && bbd_sp->rtip->rti_db ? bbd_sp->rtip->rti_db->dbi_filepath : nullptr;
    // Without a database the search path is a list that holds just its null terminator, so the
    // open call still gets a valid array.
    static char *const no_path[] = {nullptr};
    bi->img_mf = zu_open_mapped_file_with_path(path ? path : no_path, name, nullptr);
    if (!bi->img_mf) {
        zu_log("error opening image %s\n", name);
        zu_bomb("");
    }
    bi->l.magic = BBD_IMG_MAGIC;
    bi->img_width = bbd_sp->img_width;
    bi->img_height = bbd_sp->img_height;
    zu_list_append(&bbd_sp->imgs, &bi->l);
    bbd_sp->img_count++;
}

void print_vec(const char *title, const double *v, int n = 3) {
    zu_log("%s", title);
    for (int k = 0; k < n; k++) zu_log(" %g", v[k]);
    zu_log("\n");
}

void bbd_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, bbd_print_tab, dp);
}

// Also used by bbd_setup after a failed parse, so it has to cope with a record that holds no
// images or only some of them.
void bbd_free(void *cp) {
    if (!cp) return;
    auto *bbd_sp = static_cast<bbd_specific *>(cp);
    // Only a list that was initialised is walked; in a zeroed record the links are null.
    if (bbd_sp->imgs.magic == ZU_LIST_HEAD_MAGIC) {
        while (bbd_sp->imgs.forw && bbd_sp->imgs.forw != &bbd_sp->imgs) {
            struct zu_list *lp = bbd_sp->imgs.forw;
            // The link lies inside the bbd_img, so the entry must leave the list before its memory
            // is freed.
            zu_list_dequeue(lp);
            auto *bi = reinterpret_cast<bbd_img *>(lp);
            if (bi->img_mf) zu_close_mapped_file(bi->img_mf);
            zu_free(bi, "bbd_img");
        }
    }
    zu_vls_free(&bbd_sp->img_filename);
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "bbd_specific");
}

}  // namespace

// Checks that the region is a single cylinder, parses the parameters, which opens the images, and
// then computes where each picture stands. Returns 1, or -1 with *dpp null after a parse error.
extern "C" SH_EXPORT int bbd_setup(struct region *rp, struct zu_vls *matparm, void **dpp,
                                   const struct mfuncs *mfp, struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (trace()) zu_log("bbd_setup(%s)\n", rp->reg_name);

    // The tree must be one solid leaf, because the pictures are placed from the vectors of one
    // cylinder and a boolean tree has no single axis to offer.
    const union tree *tp = rp->reg_treetop;
    if (!tp || tp->tr_op != OP_SOLID) {
        zu_log("--- Warning: Region %s shader %s", rp->reg_name, mfp->mf_name);
        zu_bomb("Shader should be used on region of single (rec/rcc) primitive\n");
    }
    struct soltab *stp = tp->tr_a.tu_stp;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "soltab");
    if (stp->st_id != ID_REC) {
        zu_log("--- Warning: Region %s shader %s", rp->reg_name, mfp->mf_name);
        zu_log("Shader should be used on region of single REC/RCC primitive %d\n", stp->st_id);
        zu_bomb("oops\n");
    }

    auto *bbd_sp = static_cast<bbd_specific *>(zu_calloc(1, sizeof(bbd_specific), "bbd_specific"));
    bbd_sp->magic = BBD_MAGIC;
    // Defaults, the empty list and rtip must all be in place before the parse: the hook that runs
    // during it reads the size and the search path and appends to the list.
    bbd_sp->img_threshold = 10;
    bbd_sp->img_width = 512;
    bbd_sp->img_height = 512;
    bbd_sp->img_scale = 100.0;
    zu_vls_init(&bbd_sp->img_filename);
    bbd_sp->img_count = 0;
    ZU_LIST_INIT(&bbd_sp->imgs);
    bbd_sp->rtip = rtip;
    *dpp = bbd_sp;

    if (zu_struct_parse(matparm, bbd_parse_tab, bbd_sp, nullptr) < 0) {
        bbd_free(bbd_sp);
        *dpp = nullptr;
        return -1;
    }
    // Can be tested only now, because the count grows during the parse.
    if (bbd_sp->img_count > BBD_MAX_IMAGES) {
        zu_log("too many images (%zu) in shader for %s sb < %d\n", (size_t)bbd_sp->img_count,
               rp->reg_name, BBD_MAX_IMAGES);
        zu_bomb("excessive image count\n");
    }

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    const int s = rt_db_get_internal(&intern, stp->st_dp, rtip->rti_db, zn_mat_identity);
    if (s < 0) {
        zu_log("%s:%d didn't get internal", __FILE__, __LINE__);
        zu_bomb("");
    }
    if (intern.idb_type != ID_TGC && intern.idb_type != ID_REC)
        zu_log("What did I get? %d\n", intern.idb_type);
    auto *tgc = static_cast<struct rt_tgc_internal *>(intern.idb_ptr);
    ZU_CK_MAGIC(tgc, RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal");

    // A normalised copy, as the length of tgc->H is still needed below for the picture height.
    double h_unit[3] = {tgc->H[0], tgc->H[1], tgc->H[2]};
    shade::unitize(h_unit);
    const point_t origin = {0, 0, 0};
    size_t j = 0;
    for (struct zu_list *lp = bbd_sp->imgs.forw; lp != &bbd_sp->imgs; lp = lp->forw, j++) {
        auto *bi = reinterpret_cast<bbd_img *>(lp);
        mat_t mat;
        // Turns picture j by j / count of a half circle about the axis, in the order the images
        // were named: three pictures stand at 0, 60 and 120 degrees. Half a turn is enough because
        // each picture reaches across the axis to both sides.
        zn_mat_arb_rot(mat, origin, h_unit, (double)j * M_PI / (double)bbd_sp->img_count);
        double vtmp[3];
        // The rotated A vector is the plane's normal. Taking the distance from V puts the base
        // centre in the plane, and since A is perpendicular to H in a right cylinder, the whole
        // axis lies in it too.
        MAT4X3VEC(bi->img_plane, mat, tgc->A);
        shade::unitize(bi->img_plane);
        bi->img_plane[3] = VDOT(bi->img_plane, tgc->V);
        // The rotated B vector reaches from the axis to the picture's edge. The corner is
        // therefore V + B', the rows run back along -B', and the width is twice its length: a
        // radius of 50 gives a picture 100 wide.
        MAT4X3VEC(vtmp, mat, tgc->B);
        VADD2(bi->img_origin, tgc->V, vtmp);
        VSCALE(bi->img_x, vtmp, -1.0);
        shade::unitize(bi->img_x);
        bi->img_xlen = MAGNITUDE(vtmp) * 2.0;
        VMOVE(bi->img_y, h_unit);
        bi->img_ylen = MAGNITUDE(tgc->H);
        if (trace()) {
            print_vec("\nimg_plane", bi->img_plane, 4);
            print_vec("vtmp", vtmp);
            print_vec("img_origin", bi->img_origin);
            zu_log("img_xlen:%g  ", bi->img_xlen);
            print_vec("img_x", bi->img_x);
            zu_log("img_ylen:%g  ", bi->img_ylen);
            print_vec("img_y", bi->img_y);
        }
    }
    // tgc points into intern, so this has to wait until the last picture has been placed.
    rt_db_free_internal(&intern);
    if (trace()) zu_struct_print(" Parameters:", bbd_print_tab, bbd_sp);
    return 1;
}

namespace {

// One picture's crossing with the current ray. bbd_render builds these on its stack, so the shared
// image list is never reordered.
struct imgdist {
    int status;
    double dist;
    const bbd_img *bi;
};

int imgdist_compare(const void *a, const void *b, void *) {
    const double d = static_cast<const imgdist *>(a)->dist - static_cast<const imgdist *>(b)->dist;
    // A difference outside the int range must not reach the cast below, which would be undefined.
    // It is reduced to its sign, and NaN compares as equal.
    if (!(d > -2147483648.0 && d < 2147483648.0)) return d > 0 ? 1 : d < 0 ? -1 : 0;
    return (int)d;
}

// Atomic, so that crossings plotted at the same time from several threads get different file
// names.
std::atomic<int> plot_num{0};

// Writes the debug plot of one crossing: the ray to the entry, on to the crossing, and from there
// to the picture's corner.
void plot_ray_img(const struct application *ap, const struct partition *pp, double dist,
                  const bbd_img *bi) {
    char name[64];
    snprintf(name, sizeof(name), "bbd_%d.plot3", plot_num.fetch_add(1));
    zu_log("plotting %s\n", name);
    // The counter starts at 0 in each run, so O_TRUNC replaces the plots of an earlier one.
    // O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *pfd = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!pfd) {
        // When fdopen fails the descriptor is still open and has to be closed here; after success
        // fclose takes care of both.
        if (fd >= 0) close(fd);
        zu_bomb("can't open plot3 file\n");
    }
    const double *start = ap->a_ray.r_pt, *dir = ap->a_ray.r_dir;
    // This points into the partition's hit record, so the entry point computed next is stored
    // there and not only in this method.
    double *entry = pp->pt_inhit->hit_point;
    VJOIN1(entry, start, pp->pt_inhit->hit_dist, dir);
    // If the ray starts almost at the entry point, the first segment would be too short to see. A
    // line from 5 units behind the start is drawn instead, in another colour.
    if (fabs(start[0] - entry[0]) <= 0.125 && fabs(start[1] - entry[1]) <= 0.125 &&
        fabs(start[2] - entry[2]) <= 0.125) {
        double back[3];
        VJOIN1(back, start, -5.0, dir);
        plot3_pl_color(pfd, 255, 0, 128);
        plot3_pdv_3line(pfd, back, entry);
    } else {
        plot3_pl_color(pfd, 255, 0, 0);
        plot3_pdv_3line(pfd, start, entry);
    }
    double cross[3];
    VJOIN1(cross, start, dist, dir);
    plot3_pl_color(pfd, 255, 255, 0);
    plot3_pdv_3line(pfd, entry, cross);
    plot3_pl_color(pfd, 0, 255, 0);
    plot3_pdv_3line(pfd, cross, bi->img_origin);
    fclose(pfd);
}

// A pixel index from a position along a side: value / len x (count - 1), truncated; NaN is 0.
uint64_t pixel_index(double value, double len, uint64_t count) {
    // With len 100 and count 512, value 50 gives 255.5 and so index 255, and value 100 gives 511,
    // the last pixel. A count of 0 wraps to a huge number here; do_ray_image tests for it before
    // it touches a pixel.
    const double f = value / len * (double)(count - 1);
    if (!(f > 0)) return 0;
    // The bound lies just under 2^64, about 1.845e19. Converting a larger double to uint64_t would
    // be undefined.
    if (f >= 1.8e19) return UINT64_MAX;
    return (uint64_t)f;
}

// Adds the picture's share under the footprint at (x, y) to the colour; transmission goes down.
void do_ray_image(const struct application *ap, double dist, double x, double y,
                  struct shadework *swp, const bbd_specific *bbd_sp, const bbd_img *bi) {
    if (trace()) zu_log("do_ray_image\n");
    // The beam widens with distance: a_rbeam 0.5 and a_diverge 0.001 give a radius of 1.5 at
    // distance 1000. The footprint is treated as a square with this half side.
    const double radius = ap->a_rbeam + dist * ap->a_diverge;
    auto clampv = [](double v, double hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    const double xlo = clampv(x - radius, bi->img_xlen), xhi = clampv(x + radius, bi->img_xlen);
    const double ylo = clampv(y - radius, bi->img_ylen), yhi = clampv(y + radius, bi->img_ylen);
    uint64_t umin = pixel_index(xlo, bi->img_xlen, bi->img_width),
             umax = pixel_index(xhi, bi->img_xlen, bi->img_width);
    uint64_t vmin = pixel_index(ylo, bi->img_ylen, bi->img_height),
             vmax = pixel_index(yhi, bi->img_ylen, bi->img_height);
    if (umin > umax) std::swap(umin, umax);
    if (vmin > vmax) std::swap(vmin, vmax);
    if (trace()) zu_log("u:%d..%d  v:%d..%d\n", (int)umin, (int)umax, (int)vmin, (int)vmax);

    // Only pixels inside both the picture and its file contribute: an image of width or height
    // 0 never does, nor do pixels past the end of a short file.
    const auto *pixels = static_cast<const unsigned char *>(bi->img_mf->buf);
    // Three bytes make a pixel, and the division drops an incomplete one at the end of the file.
    const uint64_t file_pixels = bi->img_mf->buflen / 3;
    const uint64_t w = bi->img_width, h = bi->img_height;
    double cum[3] = {0, 0, 0};
    uint64_t color_count = 0;
    if (w > 0 && h > 0 && umin < w && vmin < h) {
        const uint64_t u_end = umax < w ? umax : w - 1;
        const uint64_t v_end = vmax < h ? vmax : h - 1;
        for (uint64_t row = vmin; row <= v_end; row++) {
            // Testing by division before the multiplication keeps row * w from overflowing and
            // row_start from passing file_pixels, so the subtraction in the column test can't
            // wrap. With 1000 pixels and w = 300, row 3 starts at 900 and offers columns 0 to 99,
            // while row 4 ends the loop.
            if (row > file_pixels / w) break;
            const uint64_t row_start = row * w;
            for (uint64_t col = umin; col <= u_end; col++) {
                if (col >= file_pixels - row_start) break;
                // Row 0 of the file lies at the bottom of the picture, because y is measured
                // upwards from img_origin.
                const unsigned char *p = pixels + 3 * (row_start + col);
                // Dark pixels are see-through. At the default threshold of 10 a pixel of 4, 3, 3
                // is skipped and one of 4, 4, 3 counts.
                if (p[0] + p[1] + p[2] > bbd_sp->img_threshold) {
                    color_count++;
                    for (int k = 0; k < 3; k++) cum[k] += p[k] / 256.0;
                    if (trace()) {
                        zu_log("%d %d %d\n", p[0], p[1], p[2]);
                        print_vec("cum_color", cum);
                    }
                }
            }
        }
    }
    // Counts the whole index range, including dark pixels and those past the end of the file, so
    // these lower the coverage. Columns 4 to 6 and rows 10 to 11 give 6. Doubles are used because
    // the product could overflow 64 bits.
    const double tot = ((double)(umax - umin) + 1.0) * ((double)(vmax - vmin) + 1.0);
    if (trace()) zu_log("tot:%d color_count: %d\n", (int)tot, (int)color_count);
    // Returning here leaves colour and transmission alone and keeps the average below from
    // dividing by zero.
    if (color_count == 0) {
        if (trace())
            zu_log("no color contribution, leaving color as %g %g %g\n", swp->sw_color[0],
                   swp->sw_color[1], swp->sw_color[2]);
        return;
    }
    double avg[3];
    for (int k = 0; k < 3; k++) avg[k] = cum[k] / (double)color_count;
    if (trace())
        zu_log("average color: %d %d %d\n", (int)(avg[0] * 256), (int)(avg[1] * 256),
               (int)(avg[2] * 256));
    // If 3 of 6 pixels count, coverage is 0.5; at full transmission an average of 0.8 adds 0.4 to
    // the colour, and 0.5 of the light is left. The colour must be added first, as it depends on
    // the transmission before this picture.
    const double coverage = (double)color_count / tot;
    for (int k = 0; k < 3; k++) swp->sw_color[k] += coverage * swp->sw_transmit * avg[k];
    swp->sw_transmit -= coverage;
    // Coverages of several pictures can add up to more than 1. Exactly 0 also ends the loop over
    // the pictures in bbd_render.
    if (swp->sw_transmit < 0) swp->sw_transmit = 0;
}

}  // namespace

// Intersects the ray with every picture plane, sorts the crossings by distance, lets each picture
// that is really hit add its share, and then sends what is left on through rr_render.
extern "C" SH_EXPORT int bbd_render(struct application *ap, const struct partition *pp,
                                    struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, BBD_MAGIC, "bbd_specific");
    const auto *bbd_sp = static_cast<const bbd_specific *>(dp);
    const struct region *rp = pp->pt_regionp;
    if (trace()) {
        zu_struct_print("bbd_render Parameters:", bbd_print_tab, bbd_sp);
        zu_log("pixel %d %d\n", ap->a_x, ap->a_y);
        zu_log("bbd region: %s\n", rp->reg_name);
    }
    if (!rp->reg_treetop || rp->reg_treetop->tr_op != OP_SOLID) {
        zu_log("%s:%d region %s rendering bbd should have found OP_SOLID, not %d\n", __FILE__,
               __LINE__, rp->reg_name, rp->reg_treetop ? rp->reg_treetop->tr_op : -1);
        zu_bomb("\n");
    }

    // The region starts out clear and black, because do_ray_image only adds to the colour and
    // lowers the transmission.
    swp->sw_transmit = 1.0;
    VSETALL(swp->sw_color, 0.0);
    VSETALL(swp->sw_basecolor, 1.0);

    imgdist id[BBD_MAX_IMAGES];
    size_t n = 0;
    for (const struct zu_list *lp = bbd_sp->imgs.forw; lp != &bbd_sp->imgs && n < BBD_MAX_IMAGES;
         lp = lp->forw, n++) {
        const auto *bi = reinterpret_cast<const bbd_img *>(lp);
        fastf_t t = 0;
        id[n].status = zg_isect_line3_plane(&t, ap->a_ray.r_pt, ap->a_ray.r_dir, bi->img_plane,
                                            &ap->a_rt_i->rti_tol);
        id[n].dist = t;
        id[n].bi = bi;
    }
    // Order matters: each picture's colour is weighted by the transmission that the ones handled
    // before it have left.
    zu_sort(id, n, sizeof(id[0]), imgdist_compare, nullptr);

    for (size_t i = 0; i < n && swp->sw_transmit > 0.0; i++) {
        // A status below 1 marks a plane without a usable crossing. It is dropped here, after the
        // sort, so its distance still took part in the ordering.
        if (id[i].status < 1) continue;
        const bbd_img *bi = id[i].bi;
        if (trace()) plot_ray_img(ap, pp, id[i].dist, bi);
        double pt[3], d[3];
        VJOIN1(pt, ap->a_ray.r_pt, id[i].dist, ap->a_ray.r_dir);
        VSUB2(d, pt, bi->img_origin);
        const double x = VDOT(d, bi->img_x), y = VDOT(d, bi->img_y);
        // The plane is endless, so the crossing must also fall within the picture's sides, edges
        // included. Written as a negated test, it rejects NaN coordinates as well.
        if (!(x >= 0.0 && x <= bi->img_xlen && y >= 0.0 && y <= bi->img_ylen)) {
            if (trace())
                zu_log("hit outside bounds, leaving color %g %g %g\n", swp->sw_color[0],
                       swp->sw_color[1], swp->sw_color[2]);
            continue;
        }
        do_ray_image(ap, id[i].dist, x, y, swp, bbd_sp, bi);
    }
    if (trace()) zu_log("color %g %g %g\n", swp->sw_color[0], swp->sw_color[1], swp->sw_color[2]);

    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) {
        // The level is saved and put back after the call, so the caller finds ap->a_level
        // unchanged.
        const int level = ap->a_level;
        ap->a_level = 0;  // the continuation is not a bounce
        (void)rr_render(ap, pp, swp);
        ap->a_level = level;
    }
    if (trace()) zu_log("color %g %g %g\n", swp->sw_color[0], swp->sw_color[1], swp->sw_color[2]);
    return 1;
}

extern "C" {
// The MFI flags name the hit data the shader asks for, here the hit point, UV and normal. The row
// with a zero magic and null name ends the table.
struct mfuncs bbd_mfuncs[] = {{MF_MAGIC, "bbd", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0,
                               bbd_setup, bbd_render, bbd_print, bbd_free},
                              {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
