// The grass shader: an air region filled with grass plants that are never stored. The region's
// ground plane is cut into square cells, each cell is given a number of plants by noise, every
// plant is the prototype scaled and turned at random, and the ray walks from cell to cell meeting
// the blades of the plants around it. Far from the eye, where the ray's footprint is wider than the
// blades, a cell darkens and tints the ray by its coverage instead.

#include <fcntl.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tracer/walk.h>
#include <unistd.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/rand.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/struct.h>
#include <zv/plot3.h>

#include <atomic>

#include "shade_private.h"
#include "volume_private.h"

// Setup builds one prototype plant and the matrices between model and shader space. Render moves
// the ray into shader space and steps through the ground grid in order of distance, testing the
// cells around the ray. For a near cell isect_cell rebuilds its plants from noise and the random
// table, and isect_plant and isect_blade look for a blade close to the ray; a far cell only
// changes colour and transmission. The walk's state, including the occlusion that stops the loops
// at a hit, is kept in a grass_ray on render's stack, while the shared record is only read.
#define GRASS_MAGIC 0x1834u
#define PLANT_MAGIC 1022u
#define BLADE_MAGIC 1023u
#define LEAF_MAGIC 1024u
#define GRASSRAY_MAGIC 2048u

namespace {

constexpr int kBladeSegs = 4;
// Five leaning blades and, at the last index, the central stalk. Loops recognise the stalk by the
// index kBlades - 1.
constexpr int kBlades = 6;

// One straight piece of a blade. Pieces have no position of their own: each starts where the one
// before it ends, so a blade has to be followed from the root.
struct leaf {
    uint32_t magic;
    double blade_len;
    vect_t blade;  // unit direction of the segment
    vect_t N;      // unit normal of the blade at the segment
};

// tot_len must equal the sum of the pieces' lengths, because isect_blade uses it to taper the
// width towards the tip.
struct blade {
    uint32_t magic;
    double width;
    double tot_len;
    int segs;
    struct leaf leaf[kBladeSegs];
    point_t pmin, pmax;
};

// The array always has room for six blades, but only the first blades entries count. Directions
// are relative to the root, while the boxes are in shader space once make_bush has placed the
// plant.
struct plant {
    uint32_t magic;
    point_t root;
    int blades;
    struct blade b[kBlades];
    point_t pmin, pmax;
};

// Filled in by setup and read only while rendering. The distances, such as cell, t and
// blade_width, are lengths in shader space.
struct grass_specific {
    uint32_t magic;
    int debug;
    double cell[2];
    // A cell gets ppc plants plus up to ppcd more, depending on its noise: 5 to 8 with the
    // defaults.
    double ppc;
    double ppcd;
    double t;
    double blade_width;
    int nsegs;
    double seg_ratio;
    double lacunarity;
    double h_val;
    double octaves;
    double size;
    double vscale[3];       // fixed offset added to noise points
    double grass_color[3];  // colour of statistically shaded cells
    struct plant proto;
    mat_t m_to_sh;
    mat_t sh_to_m;
};

// The ray in shader space and the state of its walk, made anew for each call of grass_render.
struct grass_ray {
    uint32_t magic;
    // Either 0 or 1: the first blade hit sets it to 1, and the loops over blades, plants and cells
    // all stop on it.
    double occlusion;
    struct xray r;
    // Distance from the ray's start to the end of the partition; hits beyond it are ignored.
    double d_out;
    // One over each direction component, infinite where the component is 0, as the box test
    // expects.
    vect_t rev;
    double diverge;
    double radius;
    struct zn_tol tol;
    struct hit hit;
    // The open debug plot, or null. It is null unless tracing is on and the file could be created.
    FILE *fd;
};

#define GR_O(m) offsetof(grass_specific, m)

const struct zu_structparse grass_print_tab[] = {
    {"%g", 2, "cell", GR_O(cell), nullptr, nullptr, nullptr},
    {"%g", 1, "ppc", GR_O(ppc), nullptr, nullptr, nullptr},
    {"%g", 1, "ppcd", GR_O(ppcd), nullptr, nullptr, nullptr},
    {"%g", 1, "t", GR_O(t), nullptr, nullptr, nullptr},
    {"%g", 1, "width", GR_O(blade_width), nullptr, nullptr, nullptr},
    {"%g", 1, "lacunarity", GR_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", GR_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", GR_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "size", GR_O(size), nullptr, nullptr, nullptr},
    {"%d", 1, "nsegs", GR_O(nsegs), nullptr, nullptr, nullptr},
    {"%g", 1, "seg_ratio", GR_O(seg_ratio), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The first entry chains in the print table, so long and short names are both accepted; t and H
// have only the long form. Neither vscale nor grass_color is in a table, so both keep the values
// given in setup.
const struct zu_structparse grass_parse_tab[] = {
    {"%p", 1, "grass_print_tab", reinterpret_cast<size_t>(grass_print_tab), nullptr, nullptr,
     nullptr},
    {"%g", 2, "c", GR_O(cell), nullptr, nullptr, nullptr},
    {"%g", 1, "p", GR_O(ppc), nullptr, nullptr, nullptr},
    {"%g", 1, "pd", GR_O(ppcd), nullptr, nullptr, nullptr},
    {"%g", 1, "l", GR_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "o", GR_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "s", GR_O(size), nullptr, nullptr, nullptr},
    {"%g", 1, "w", GR_O(blade_width), nullptr, nullptr, nullptr},
    {"%d", 1, "n", GR_O(nsegs), nullptr, nullptr, nullptr},
    {"%g", 1, "r", GR_O(seg_ratio), nullptr, nullptr, nullptr},
    {"%d", 1, "d", GR_O(debug), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The central stalk's segment directions and normals (y and z; x is 0).
const double kStalk[kBladeSegs][4] = {
    {0.11043152607484655, 0.9938837346736189, -0.9938837346736188, 0.11043152607484655},
    {0.11043152607484655, 0.9938837346736189, -0.9938837346736188, 0.11043152607484655},
    {0.12403473458920844, 0.9922778767136675, -0.9922778767136675, 0.12403473458920844},
    {0.1643989873053573, 0.9863939238321437, -0.9863939238321437, 0.1643989873053573}};

// Shared by the render threads, so it is atomic; it makes plot names differ when the same pixel
// and cell are plotted again.
std::atomic<int> plot_counter{0};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

// Grows a box to take in p. The box must already hold a point, since nothing here starts an empty
// one.
void box_add(double *lo, double *hi, const double *p) {
    for (int k = 0; k < 3; k++) {
        if (p[k] < lo[k]) lo[k] = p[k];
        if (p[k] > hi[k]) hi[k] = p[k];
    }
}

void print_plant(const char *title, const struct plant *pl) {
    zu_log("%s: %d blades\n", title, pl->blades);
    zu_log(" root: %g %g %g\n", pl->root[0], pl->root[1], pl->root[2]);
    for (int i = 0; i < pl->blades; i++) {
        const struct blade *b = &pl->b[i];
        zu_log("  blade %d  segs:%d tot_len:%g\n", i, b->segs, b->tot_len);
        zu_log("    min:%g %g %g", b->pmin[0], b->pmin[1], b->pmin[2]);
        zu_log("    max:%g %g %g\n", b->pmax[0], b->pmax[1], b->pmax[2]);
        for (int j = 0; j < b->segs; j++) {
            zu_log("    leaf[%d](%g %g %g)", j, b->leaf[j].blade[0], b->leaf[j].blade[1],
                   b->leaf[j].blade[2]);
            zu_log(" %g\n", b->leaf[j].blade_len);
        }
    }
}

void make_proto(grass_specific *gs) {
    struct plant *pl = &gs->proto;
    // Zeroing also starts the boxes at the origin, which is the prototype's root.
    memset(pl, 0, sizeof(*pl));
    pl->magic = PLANT_MAGIC;
    pl->blades = kBlades;
    mat_t rot, step, tmp;
    // Each blade is turned 137 degrees further than the last, giving 137, 274, 51, 188 and 325
    // degrees, so no two of the five lie above each other.
    zn_mat_zrot(step, sin(137.0 * M_PI / 180.0), cos(137.0 * M_PI / 180.0));
    memcpy(rot, step, sizeof(mat_t));
    const double z_axis[3] = {0, 0, 1};
    for (int i = 0; i < kBlades - 1; i++) {
        struct blade *b = &pl->b[i];
        b->magic = BLADE_MAGIC;
        b->width = gs->blade_width;
        b->segs = kBladeSegs;
        // The starting slope falls from 85 degrees for the first blade to 61 for the fifth, so
        // later blades lean out further.
        const double base = 55.0 + 30.0 * (1.0 - i / 5.0);
        double end[3] = {0, 0, 0};
        b->tot_len = 0;
        for (int j = 0; j < kBladeSegs; j++) {
            struct leaf *lf = &b->leaf[j];
            lf->magic = LEAF_MAGIC;
            // Each piece is 21.75 degrees flatter than the one below it, which bends the blade
            // over: the first runs 85, 63.25, 41.5, 19.75, and the last piece of the fifth points
            // slightly down at -4.25.
            const double a = (base - 21.75 * j) * M_PI / 180.0;
            const double dir[3] = {cos(a), 0, sin(a)};
            // Pieces get longer towards the tip. With t at 300 they are 18.75, 51.56, 84.38 and
            // 117.19, together 271.875.
            lf->blade_len = (gs->t / 4.0) * (0.25 + 1.75 * j / 4.0);
            double n[3], nn[3];
            // The direction is never vertical, as 85 degrees is the steepest, so this product has
            // a length to normalise. It points sideways, and the second product is then at right
            // angles to the blade as well.
            shade::cross(n, dir, z_axis);
            shade::unitize(n);
            shade::cross(nn, n, dir);
            shade::unitize(nn);
            // The blade is designed in the XZ plane and only then turned to its place around the
            // stalk.
            MAT4X3VEC(lf->blade, rot, dir);
            MAT4X3VEC(lf->N, rot, nn);
            for (int k = 0; k < 3; k++) end[k] += lf->blade_len * lf->blade[k];
            box_add(b->pmin, b->pmax, end);
            b->tot_len += lf->blade_len;
        }
        zn_mat_mul(tmp, step, rot);
        memcpy(rot, tmp, sizeof(mat_t));
    }
    struct blade *stalk = &pl->b[kBlades - 1];
    stalk->magic = BLADE_MAGIC;
    stalk->width = gs->blade_width * 0.5;
    stalk->segs = kBladeSegs;
    stalk->tot_len = 0;
    for (int j = 0; j < kBladeSegs; j++) {
        struct leaf *lf = &stalk->leaf[j];
        lf->magic = LEAF_MAGIC;
        // Four equal pieces of 0.1875 t make the stalk three quarters of t tall along its length,
        // 225 for the default 300.
        lf->blade_len = gs->t * 0.1875;
        lf->blade[0] = 0;
        lf->blade[1] = kStalk[j][0];
        lf->blade[2] = kStalk[j][1];
        lf->N[0] = 0;
        lf->N[1] = kStalk[j][2];
        lf->N[2] = kStalk[j][3];
        stalk->tot_len += lf->blade_len;
    }
}

int grass_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (trace()) zu_log("grass_setup(%s)\n", rp->reg_name);

    auto *gs =
        static_cast<grass_specific *>(zu_calloc(1, sizeof(grass_specific), "grass_specific"));
    *dpp = gs;
    // The defaults come before the parse, so parameters that are not given keep these values.
    gs->magic = GRASS_MAGIC;
    gs->cell[0] = gs->cell[1] = 400.0;
    gs->ppc = 5.0;
    gs->ppcd = 3.0;
    gs->t = 300.0;
    gs->blade_width = 3.0;
    gs->nsegs = 4;
    gs->seg_ratio = 1.0;
    gs->lacunarity = 2.1753974;
    gs->h_val = 1.0;
    gs->octaves = 4.0;
    gs->size = 0.31415926535;
    gs->vscale[0] = 1001.6;
    gs->vscale[1] = 1020.5;
    gs->vscale[2] = 1300.4;
    gs->grass_color[0] = 0.7;
    gs->grass_color[1] = 0.6;
    gs->grass_color[2] = 0.3;
    MAT_IDN(gs->m_to_sh);
    MAT_IDN(gs->sh_to_m);

    if (rp->reg_aircode == 0) {
        zu_log("%s\n%s\n", "*** WARNING: grass shader applied to non-air region!!! ***",
               "Set air flag with 'edcodes' in kedra");
        // The grass stands in the space of the region, which the ray has to pass through as air,
        // so a solid region is refused outright.
        zu_bomb("grass shader applied improperly");
    }
    if (zu_struct_parse(matparm, grass_parse_tab, gs, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(gs, "grass_specific");
        *dpp = nullptr;
        return -1;
    }

    // Shader space is the region's own space, so the grass moves and turns with the region; its
    // ground is the plane z = 0 there.
    db_region_mat(gs->m_to_sh, rtip->rti_db, rp->reg_name);
    zn_mat_inv(gs->sh_to_m, gs->m_to_sh);
    if (trace()) {
        zu_struct_print(" Parameters:", grass_print_tab, gs);
        zn_mat_print("m_to_sh", gs->m_to_sh);
        zn_mat_print("sh_to_m", gs->sh_to_m);
    }
    // The prototype depends on t and blade_width, so it is built only after the parse.
    if (gs->proto.magic != PLANT_MAGIC) {
        make_proto(gs);
        if (trace()) print_plant("proto", &gs->proto);
    }
    return 1;
}

void grass_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, grass_print_tab, dp);
}

void grass_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "grass_specific");
}

// ---- Debug plots --------------------------------------------------------------------------------

void plot_box(FILE *fp, const double *lo, const double *hi) {
    // For each axis, draws the four edges parallel to it, the two low bits of i choosing the
    // corner: twelve edges in all.
    for (int a = 0; a < 3; a++) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int i = 0; i < 4; i++) {
            double p[3], q[3];
            p[a] = lo[a];
            q[a] = hi[a];
            p[b] = q[b] = (i & 1) ? hi[b] : lo[b];
            p[c] = q[c] = (i & 2) ? hi[c] : lo[c];
            plot3_pdv_3line(fp, p, q);
        }
    }
}

void close_plot(grass_ray *gr) {
    if (!gr->fd) return;
    // Plot files are opened, written and closed under the system call semaphore, as other render
    // threads may be doing the same.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    fflush(gr->fd);
    fclose(gr->fd);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    // Cleared so that a second call, from the next plot_cell or at the end of the render, does
    // nothing.
    gr->fd = nullptr;
}

// Starts the plot of one cell: the ray and the cell's outline. The file is created private to the
// user and a link in its place is not followed; one that cannot be created is skipped.
void plot_cell(grass_ray *gr, const struct application *ap, const struct shadework *swp,
               const grass_specific *gs, long x, long y, double d_in) {
    // Only one plot is open at a time, so the previous cell's file is closed before the pointer is
    // replaced.
    close_plot(gr);
    const double x0 = gs->cell[0] * x, y0 = gs->cell[1] * y;
    const double x1 = x0 + gs->cell[0], y1 = y0 + gs->cell[1];
    zu_log("plotting cell %ld, %ld (%g, %g) %g %g\n", x, y, x0, y0, x1, y1);
    char name[256];
    snprintf(name, sizeof(name), "g_ray%d, %d_%d_cell%ld, %ld_.plot3", ap->a_x, ap->a_y,
             plot_counter.fetch_add(1), x, y);
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!fp) {
        // If fdopen failed, the descriptor still belongs to this function and must be closed. The
        // semaphore is released on this path too, or the next thread to ask for it would wait
        // forever.
        if (fd >= 0) close(fd);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        zu_log("grass: cannot create plot file \"%s\", skipped\n", name);
        return;
    }
    gr->fd = fp;
    double a[3], b[3];
    for (int k = 0; k < 3; k++) {
        a[k] = gr->r.r_pt[k] + d_in * gr->r.r_dir[k];
        b[k] = gr->r.r_pt[k] + gr->d_out * gr->r.r_dir[k];
    }
    if (swp->sw_xmitonly)
        plot3_pl_color(fp, 255, 255, 55);
    else
        plot3_pl_color(fp, 255, 55, 55);
    plot3_pdv_3line(fp, a, b);
    plot3_pl_color(fp, 100, 100, 200);
    const double c0[3] = {x0, y0, 0}, c1[3] = {x1, y0, 0}, c2[3] = {x1, y1, 0}, c3[3] = {x0, y1, 0};
    plot3_pdv_3move(fp, c0);
    plot3_pdv_3cont(fp, c1);
    plot3_pdv_3cont(fp, c2);
    plot3_pdv_3cont(fp, c3);
    plot3_pdv_3cont(fp, c0);
    plot3_pl_color(fp, 255, 255, 255);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

void plot_plant(grass_ray *gr, const struct plant *pl) {
    if (!gr->fd) return;
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    plot3_pl_color(gr->fd, 150, 250, 150);
    for (int i = 0; i < pl->blades; i++) {
        // Follows the pieces from the root exactly as isect_blade does, so the plot shows the
        // geometry that is tested.
        double p[3] = {pl->root[0], pl->root[1], pl->root[2]};
        plot3_pdv_3move(gr->fd, p);
        for (int j = 0; j < pl->b[i].segs; j++) {
            for (int k = 0; k < 3; k++)
                p[k] += pl->b[i].leaf[j].blade_len * pl->b[i].leaf[j].blade[k];
            plot3_pdv_3cont(gr->fd, p);
        }
    }
    plot3_pl_color(gr->fd, 100, 200, 100);
    plot_box(gr->fd, pl->pmin, pl->pmax);
    plot3_pl_color(gr->fd, 255, 255, 255);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

// ---- The plants of a cell -----------------------------------------------------------------------

unsigned rand_index(double v) {
    // Converting a negative or oversized double to unsigned is undefined, so such values are dealt
    // with first: negative, zero and not a number give 0, and 2^32 or more wraps round.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967296.0) v = fmod(v, 4294967296.0);
    return (unsigned)v;
}

void make_bush(struct plant *pl, double seed, const double *cell_pos, const grass_specific *gs,
               double v) {
    if (trace()) zu_log("make_bush(%g, ... %g)\n", seed, v);
    // The shared prototype is copied, because the scaling and turning below change the plant in
    // place.
    memcpy(pl, &gs->proto, sizeof(*pl));
    // Everything random about the plant comes from the seed, never from a running generator. Any
    // ray that visits the cell therefore rebuilds the same plant, which is what allows plants not
    // to be stored.
    const unsigned r = rand_index(seed);
    // The mask keeps the index within 4096 entries, and r + n is unsigned, so it may wrap without
    // harm.
    auto R = [r](unsigned n) { return (double)zn_rand_table[(r + n) & 4095]; };

    pl->root[0] = cell_pos[0] + R(1) * gs->cell[0];
    pl->root[1] = cell_pos[1] + R(2) * gs->cell[1];
    pl->root[2] = 0.0;
    for (int k = 0; k < 3; k++) {
        // The prototype's plant box is still the single point at the origin, so this moves it to
        // the root; the blades are added to it further down.
        pl->pmin[k] += pl->root[k];
        pl->pmax[k] += pl->root[k];
    }

    if (trace()) zu_log("plant_scale(%g)\n", v);
    double s = 1.0 - v;
    if (s < 0.8) {
        // Shorter plants lose the stalk and perhaps more, as at most five blades stay: s = 0.79
        // gives 3.63, so 3; s = 0.5 gives 4.5, so 4; s = 0 gives 6, cut to 5.
        int n = (int)(6.0 * (1.0 - s / 2.0));
        if (n < 1) n = 1;
        if (n > 5) n = 5;
        pl->blades = n;
    }
    for (int i = 0; i < pl->blades; i++) {
        struct blade *b = &pl->b[i];
        ZU_CK_MAGIC(b, BLADE_MAGIC, "blade");
        // The stalk is the last blade, so changing s here affects no other. Its pieces shrink by s
        // squared, 0.81 for an s of 0.9, and its width is left as it was.
        if (i == kBlades - 1)
            s *= s;
        else
            b->width *= s;
        b->tot_len = 0;
        for (int j = 0; j < b->segs; j++) {
            b->leaf[j].blade_len *= s;
            b->tot_len += b->leaf[j].blade_len;
        }
    }

    mat_t m;
    // One turn about the vertical for the whole plant, so the arrangement of the blades to each
    // other is kept.
    const double angle = R(3) * M_PI * 2.0;
    zn_mat_zrot(m, sin(angle), cos(angle));
    for (int i = 0; i < pl->blades; i++) {
        struct blade *b = &pl->b[i];
        double end[3] = {pl->root[0], pl->root[1], pl->root[2]};
        // The box starts at the root rather than at zero, which would stretch it to the origin.
        for (int k = 0; k < 3; k++) b->pmin[k] = b->pmax[k] = pl->root[k];
        b->tot_len = 0;
        for (int j = 0; j < b->segs; j++) {
            struct leaf *lf = &b->leaf[j];
            ZU_CK_MAGIC(lf, LEAF_MAGIC, "leaf");
            double d[3], n[3];
            MAT4X3VEC(d, m, lf->blade);
            MAT4X3VEC(n, m, lf->N);
            for (int k = 0; k < 3; k++) {
                // Written through d and n because the product reads all three components of the
                // old vector.
                lf->blade[k] = d[k];
                lf->N[k] = n[k];
                end[k] += lf->blade_len * d[k];
            }
            // The pieces are straight, so the box of their end points and the root holds the
            // blade's whole centre line.
            box_add(b->pmin, b->pmax, end);
            b->tot_len += lf->blade_len;
        }
        box_add(pl->pmin, pl->pmax, b->pmin);
        box_add(pl->pmin, pl->pmax, b->pmax);
    }
}

void isect_blade(grass_ray *gr, const struct blade *b, const double *root, bool stalk) {
    if (trace()) zu_log("\t  isect_blade()\n");
    ZU_CK_MAGIC(b, BLADE_MAGIC, "blade");
    double p[3] = {root[0], root[1], root[2]};
    double walked = 0.0;
    const double w = stalk ? b->width * 0.5 : b->width;
    for (int j = 0; j < b->segs; j++) {
        const struct leaf *lf = &b->leaf[j];
        ZU_CK_MAGIC(lf, LEAF_MAGIC, "leaf");
        double dist[2] = {0, 0};
        // Gives the distances along both lines to the points where they are closest. Both
        // directions are unit vectors, so dist[0] and dist[1] are lengths that can be compared
        // with d_out and blade_len.
        const int code = zg_dist_line3_line3(dist, gr->r.r_pt, gr->r.r_dir, p, lf->blade, &gr->tol);
        if (trace()) {
            const char *what = code == -2   ? "lines parallel  "
                               : code == -1 ? "lines collinear "
                               : code == 0  ? "lines intersect "
                                            : "lines miss      ";
            zu_log("\t    %s", what);
            zu_log("d1:%d d2:%g %g\n", code, dist[0], dist[1]);
        }
        const double t = dist[0], s = dist[1];
        // The lines are endless, so the nearest points count only if they lie before the
        // partition's end on the ray and within this piece on the blade.
        if (t >= 0.0 && t < gr->d_out && s >= 0.0 && s <= lf->blade_len) {
            // The ray is treated as a cone: its radius at distance t is the starting radius plus t
            // times the divergence.
            const double rho = gr->radius + t * gr->diverge;
            // The width tapers evenly from w at the root to 0 at the tip. With w at 3, a point
            // halfway along the blade gets 1.5.
            const double half = (1.0 - (walked + s) / b->tot_len) * w;
            double pr[3], pb[3], d[3];
            for (int k = 0; k < 3; k++) {
                pr[k] = gr->r.r_pt[k] + t * gr->r.r_dir[k];
                pb[k] = p[k] + s * lf->blade[k];
            }
            VSUB2(d, pr, pb);
            const double delta = MAGNITUDE(d);
            if (delta < rho + half) {
                if (trace()) {
                    zu_log("\thit grass: %g < (%g + %g)\n", delta, rho, half);
                    zu_log("\t  hit_blade()\n");
                }
                // One touch counts as a complete hit, so the remaining pieces need not be tested.
                gr->occlusion = 1.0;
                return;
            }
            if (trace()) zu_log("\t    (missed aside)\n");
        }
        // The next piece starts at this one's end, so this must happen also when the piece was
        // missed.
        for (int k = 0; k < 3; k++) p[k] += lf->blade_len * lf->blade[k];
        walked += lf->blade_len;
    }
}

void isect_plant(grass_ray *gr, const struct plant *pl) {
    ZU_CK_MAGIC(pl, PLANT_MAGIC, "plant");
    if (trace()) {
        zu_log("isect_plant()\n");
        print_plant("plant", pl);
    }
    // The box test stores its entry and exit distances in the ray it is given, so it works on a
    // copy and the walk's ray stays unchanged.
    struct xray r = gr->r;
    // A cheap test that spares most plants the line by line work on their blades.
    if (!rt_in_rpp(&r, gr->rev, pl->pmin, pl->pmax)) {
        if (trace()) {
            zu_log("ray %g %g %g->%g %g %g misses:\n\trpp %g %g %g, %g %g %g\n", r.r_pt[0],
                   r.r_pt[1], r.r_pt[2], r.r_dir[0], r.r_dir[1], r.r_dir[2], pl->pmin[0],
                   pl->pmin[1], pl->pmin[2], pl->pmax[0], pl->pmax[1], pl->pmax[2]);
            zu_log("MISSED BBox\n");
        }
        return;
    }
    if (trace()) {
        zu_log("min:%g max:%g\n", r.r_min, r.r_max);
        zu_log("ray %g %g %g->%g %g %g hit:\n\trpp %g %g %g, %g %g %g\n", r.r_pt[0], r.r_pt[1],
               r.r_pt[2], r.r_dir[0], r.r_dir[1], r.r_dir[2], pl->pmin[0], pl->pmin[1], pl->pmin[2],
               pl->pmax[0], pl->pmax[1], pl->pmax[2]);
        double in[3], out[3];
        for (int k = 0; k < 3; k++) {
            in[k] = r.r_pt[k] + r.r_min * r.r_dir[k];
            out[k] = r.r_pt[k] + r.r_max * r.r_dir[k];
        }
        zu_log("\tin_pt %g %g %g\n", in[0], in[1], in[2]);
        zu_log("\tout_pt %g %g %g\n", out[0], out[1], out[2]);
        zu_log("HIT BBox\n");
    }
    // The last index is the stalk. It is reached only when make_bush kept all six blades.
    for (int i = 0; i < pl->blades && gr->occlusion < 1.0; i++)
        isect_blade(gr, &pl->b[i], pl->root, i == kBlades - 1);
}

void isect_cell(long x, long y, grass_ray *gr, struct application *ap, struct shadework *swp,
                const grass_specific *gs, double d_in) {
    if (trace()) {
        zu_log("isect_cell(%ld, %ld)\n", x, y);
        plot_cell(gr, ap, swp, gs, x, y, d_in);
    }
    const double corner[3] = {gs->cell[0] * x, gs->cell[1] * y, 0.0};
    double v[3];
    VSUB2(v, corner, gr->r.r_pt);
    // The distance to the cell's corner stands for the whole cell, so one footprint decides how
    // all of it is shaded.
    const double d_k = MAGNITUDE(v);
    const double rho = gr->radius + gr->diverge * d_k;
    if (trace())
        zu_log("footprint %g = %g + %g * %g  (32 x: %g)  cell %g %g\n", rho, gr->radius,
               gr->diverge, d_k, 32.0 * rho, gs->cell[0], gs->cell[1]);

    // With a blade width of 3, cells are shaded by coverage once the footprint exceeds 9. Single
    // blades are then too thin to be found reliably, and testing them would give noise.
    if (rho > 3.0 * gs->blade_width) {
        if (trace()) zu_log("statistical bailout\n");
        // The part of the footprint that a blade covers: width 3 in a footprint of 12 gives 0.25,
        // which is also what the cell takes from sw_transmit.
        const double f = gs->blade_width / rho;
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = gr->r.r_pt[k] + d_k * gr->r.r_dir[k];
        bool same = true;
        for (int k = 0; k < 3; k++)
            if (!(fabs(swp->sw_color[k] - swp->sw_basecolor[k]) < 1e-77)) same = false;
        // Equal colours are taken to mean that no cell has tinted the ray yet, so the first one
        // sets the colour and later ones add to it.
        if (same) {
            const double h = p[2] / 400.0;
            for (int k = 0; k < 3; k++)
                swp->sw_color[k] = f * ((1.0 - h) * swp->sw_basecolor[k] + h * gs->grass_color[k]);
        } else {
            for (int k = 0; k < 3; k++) swp->sw_color[k] += f * gs->grass_color[k];
        }
        swp->sw_transmit -= f;
        // Occlusion is left at 0, so the walk goes on and further cells can add their share.
        return;
    }

    // The noise point depends only on the cell's number, so a cell has the same density for every
    // ray that reaches it.
    const double q[3] = {gs->size * x + gs->vscale[0], gs->size * y + gs->vscale[1], gs->vscale[2]};
    double val =
        fabs(zn_noise_fbm(q, gs->h_val, gs->lacunarity, shade::noise_octaves(gs->octaves)));
    // Keeps make_bush's scale 1 - val from going below 0 and the plant count within ppc + ppcd.
    if (val > 1.0) val = 1.0;
    const double want = gs->ppc + gs->ppcd * val;
    // At most kMaxPlants, so that a degenerate count cannot stall the render.
    constexpr int kMaxPlants = 1 << 6;
    // The fraction is cut off: 5 + 3 * 0.5 = 6.5 gives 6 plants. Less than one, or not a number,
    // gives none, and the limit is applied before the cast to int.
    const int nplants = want >= 1.0 ? (want < kMaxPlants ? (int)want : kMaxPlants) : 0;
    if (trace()) {
        zu_log("cell pos(%g, %g .. %g, %g)\n", corner[0], corner[1], corner[0] + gs->cell[0],
               corner[1] + gs->cell[1]);
        zu_log("%d plants  ppc:%g v:%g\n", nplants, gs->ppc, val);
    }
    // The seed starts from the scaled cell number and grows by the lacunarity for each plant. For
    // cell 10, 20 with the defaults the seeds are 9.42, 20.5 and 44.6, so the plants start at
    // table entries 9, 20 and 44.
    double bx = gs->size * x, by = gs->size * y;
    struct plant pl;
    for (int k = 0; k < nplants; k++) {
        make_bush(&pl, bx + by, corner, gs, val);
        if (trace()) plot_plant(gr, &pl);
        isect_plant(gr, &pl);
        if (gr->occlusion >= 1.0) return;
        bx *= gs->lacunarity;
        by *= gs->lacunarity;
    }
}

void do_cells(long cx, long cy, int mask, grass_ray *gr, struct application *ap,
              struct shadework *swp, const grass_specific *gs, double d_in) {
    if (trace()) zu_log("do_cells(%ld, %ld)\n", cx, cy);
    // Neighbours are tested as well as the cell itself, because a plant rooted next door can lean
    // into the ray's path.
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            // Bit 0 is the cell at -1, -1, bit 4 the centre and bit 8 the cell at 1, 1; X changes
            // fastest.
            const int bit = 3 * (dy + 1) + (dx + 1);
            if (!(mask & (1 << bit))) continue;
            if (trace())
                zu_log("checking relative cell %2d, %2d at(%ld, %ld)\n", dx, dy, cx + dx, cy + dy);
            isect_cell(cx + dx, cy + dy, gr, ap, swp, gs, d_in);
            if (gr->occlusion >= 1.0) return;
        }
    }
}

// A cell number; the same floor as the position inside the cell, also below zero.
long cell_of(double pos, double cell) {
    constexpr double kFar = 4.0e18;  // leaves room for the walk's steps
    // The floor matters below zero: at -100 with cells of 400 the cell is -1, where a plain cast
    // would give 0 and make the cells on both sides of the axis share a number.
    const double c = floor(pos / cell);
    if (!(c > -kFar)) return c > 0 ? (long)kFar : -(long)kFar;  // also not a number
    if (c > kFar) return (long)kFar;
    return (long)c;
}

int grass_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                 void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, GRASS_MAGIC, "grass_specific");
    const auto *gs = static_cast<const grass_specific *>(dp);
    if (trace()) zu_struct_print("grass_render Parameters:", grass_print_tab, gs);

    // Set before the walk, since far cells subtract their coverage from it.
    swp->sw_transmit = 1.0;
    grass_ray gr;
    // Zeroing also makes the plot pointer null, which close_plot relies on when nothing was
    // opened.
    memset(&gr, 0, sizeof(gr));
    gr.magic = GRASSRAY_MAGIC;
    gr.occlusion = 0.0;
    gr.tol = ap->a_rt_i->rti_tol;
    gr.r.magic = RT_RAY_MAGIC;
    MAT4X3PNT(gr.r.r_pt, gs->m_to_sh, ap->a_ray.r_pt);
    MAT4X3VEC(gr.r.r_dir, gs->m_to_sh, ap->a_ray.r_dir);
    // The matrix may scale, so the direction is made a unit vector again. Hit distances measured
    // in model space do not apply after this, which is why d_in and d_out are worked out anew from
    // transformed points.
    shade::unitize(gr.r.r_dir);
    for (int k = 0; k < 3; k++) {
        // Tiny components are made exactly 0, so that the direction and its inverse agree and the
        // inverse does not overflow.
        if (fabs(gr.r.r_dir[k]) <= 1e-39) {
            gr.r.r_dir[k] = 0.0;
            gr.rev[k] = INFINITY;
        } else {
            gr.rev[k] = 1.0 / gr.r.r_dir[k];
        }
    }
    gr.diverge = ap->a_diverge;
    gr.radius = ap->a_rbeam;

    double in_pt[3], out_m[3], v[3];
    MAT4X3PNT(in_pt, gs->m_to_sh, swp->sw_hit.hit_point);
    VSUB2(v, in_pt, gr.r.r_pt);
    const double d_in = MAGNITUDE(v);
    for (int k = 0; k < 3; k++)
        out_m[k] = ap->a_ray.r_pt[k] + pp->pt_outhit->hit_dist * ap->a_ray.r_dir[k];
    MAT4X3PNT(gr.hit.hit_point, gs->m_to_sh, out_m);
    VSUB2(v, gr.hit.hit_point, gr.r.r_pt);
    gr.d_out = MAGNITUDE(v);
    gr.hit.hit_dist = gr.d_out;
    MAT4X3VEC(gr.hit.hit_normal, gs->m_to_sh, swp->sw_hit.hit_normal);
    const double d_out = gr.d_out;

    // The walk's start in each of X and Y.
    double t[2], t_d[2], t_first[2];
    long steps[2] = {0, 0};
    static const char *axis_name[2] = {"X", "Y"};
    for (int a = 0; a < 2; a++) {
        const double c = gs->cell[a], d = gr.r.r_dir[a];
        const double fl = floor(in_pt[a] / c);
        // The position within the cell, from 0 up to c also for negative coordinates, because the
        // floor was taken.
        const double frac = in_pt[a] - fl * c;
        if (trace())
            zu_log("t[%s]:%g = in_pt[%s]:%g - floor():%g * cell[%s]%g\n", axis_name[a], frac,
                   axis_name[a], in_pt[a], fl, axis_name[a], c);
        if (d < -1e-77) {
            // Distance along the ray between two grid lines of this axis; the sign makes it
            // positive when the ray runs backwards.
            t_d[a] = -c / d;
            t[a] = d_in - frac / d;
        } else if (d > 1e-77) {
            t_d[a] = c / d;
            // With cells of 400, an entry at 500 and a direction of 0.5, frac is 100: the first
            // line is 300 / 0.5 = 600 beyond d_in and the next ones 800 apart. Running the other
            // way it would be 100 / 0.5 = 200.
            t[a] = d_in + (c - frac) / d;
        } else {
            // The ray runs along the grid lines of this axis and never crosses one; the huge value
            // makes the other axis win each comparison.
            t_d[a] = t[a] = 1e73;
        }
        // A crossing past the end is moved to d_out, so stepping to it makes dist equal d_out and
        // ends the loop.
        if (t[a] > d_out) t[a] = d_out;
        t_first[a] = t[a];
    }
    // Uses the same floor as frac above; if the two disagreed, the distances would belong to a
    // different cell.
    long cx = cell_of(in_pt[0], gs->cell[0]), cy = cell_of(in_pt[1], gs->cell[1]);
    if (trace()) {
        zu_log("t[X]:%g tD[X]:%g\n", t[0], t_d[0]);
        zu_log("t[Y]:%g tD[Y]:%g\n\n", t[1], t_d[1]);
    }

    double dist = d_in;
    // All nine bits are set, because none of the cells around the first one has been tested yet.
    int mask = 511;
    // At most kMaxCells steps, so that a degenerate cell size cannot stall the render.
    constexpr long kMaxCells = 1 << 12;
    for (long walked = 0; dist < d_out && walked <= kMaxCells; walked++) {
        do_cells(cx, cy, mask, &gr, ap, swp, gs, d_in);
        if (gr.occlusion >= 1.0) {
            // Every way out of the walk has to close the plot, as the pointer to it is gone when
            // gr is.
            close_plot(&gr);
            // A blade stops the ray, so rr_render is not called for what lies behind.
            return 1;
        }
        // Whichever grid line is nearer is crossed first. On a tie Y goes first and X follows at
        // the same distance, so a ray through a corner still takes both steps.
        if (t[0] < t[1]) {
            dist = t[0];
            if (trace()) zu_log("stepping X %le\n", dist);
            const bool back = gr.r.r_dir[0] < 0;
            cx += back ? -1 : 1;
            // Only the column ahead is new after a step in X: 73 is bits 0, 3 and 6, the cells at
            // dx = -1, and 292 is bits 2, 5 and 8, those at dx = 1. No cell is tested twice, which
            // matters because a far cell would otherwise tint the ray again.
            mask = back ? 73 : 292;
            steps[0]++;
            // Computed from the first crossing and the step count instead of by repeated addition,
            // so rounding errors do not build up over a long walk.
            t[0] = t_first[0] + steps[0] * t_d[0];
            if (t[0] > d_out) t[0] = d_out;
        } else {
            dist = t[1];
            if (trace()) zu_log("stepping Y %le\n", dist);
            const bool back = gr.r.r_dir[1] < 0;
            cy += back ? -1 : 1;
            // The same for rows: 7 is bits 0 to 2, the cells at dy = -1, and 448 is bits 6 to 8,
            // those at dy = 1.
            mask = back ? 7 : 448;
            steps[1]++;
            t[1] = t_first[1] + steps[1] * t_d[1];
            if (t[1] > d_out) t[1] = d_out;
        }
    }
    close_plot(&gr);

    if (trace()) zu_log("Missed grass blades\n");
    if (gs->debug == 0 || swp->sw_xmitonly) {
        // White lets the light from behind through without tint, so only sw_transmit, lowered by
        // far cells, weakens it.
        for (int k = 0; k < 3; k++) swp->sw_basecolor[k] = 1.0;
    } else {
        const double q[3] = {gs->size * cx + gs->vscale[0], gs->size * cy + gs->vscale[1],
                             gs->vscale[2]};
        double n =
            fabs(zn_noise_fbm(q, gs->h_val, gs->lacunarity, shade::noise_octaves(gs->octaves)));
        if (n > 1.0) n = 1.0;
        // In debug mode the cell where the walk ended tints the ray, with the noise as brightness:
        // n = 0.4 gives g = 0.8 and h = 0.56.
        const double g = 0.7 + 0.25 * n, h = 0.7 * g;
        // The parity of the cell numbers makes a chequerboard, bluish on even cells and reddish on
        // odd ones, which shows the grid.
        if (((cx + cy) & 1) == 0) {
            swp->sw_basecolor[0] = h;
            swp->sw_basecolor[1] = h;
            swp->sw_basecolor[2] = g;
        } else {
            swp->sw_basecolor[0] = g;
            swp->sw_basecolor[1] = h;
            swp->sw_basecolor[2] = h;
        }
    }
    rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
// The record with magic 0 and a null name ends the table.
struct mfuncs grass_mfuncs[] = {
    {MF_MAGIC, "grass", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, MF_FLAG_PROCEDURAL, grass_setup,
     grass_render, grass_print, grass_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
