// The tree shader: any region drawn as the crown of a tree without stored leaves. The shader
// marches along the ray through a grid of cells, scatters candidate leaves in each cell with an
// integer hash, keeps those that a crown profile and a set of branches make likely, and meets the
// ray with the kept leaves (flat, tapered blades). The nearest leaf becomes the hit and is coloured
// from base, vein and mottle colours with fractal noise; a ray that meets none passes through.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include "shade_private.h"
#include "volume_private.h"

// Setup builds one record per region: defaults, then the region's colour, then the given keywords,
// then range fixes, generated branches and matrices. Render only reads that record. It moves the
// ray into region space, steps from entry to exit and tests the candidate leaves of the cells
// around each step, keeping the nearest in a leaf_hit. Leaves are never stored: seed, cell and
// leaf number give the same leaf again for each step and each ray. The winning leaf goes back to
// model space, where hit point, distance, normal and colour are written.
#define TREE_MAGIC 0x7e3eu

namespace {

// The parse table needs one b keyword for each of these slots, b0 to b47, so the two change
// together.
constexpr int kMaxBranches = 48;

// Setup fills this by memcpy from kDefaults into raw memory, so it must stay trivially copyable.
// The magic comes first because render checks it through the untyped pointer.
struct tree_specific {
    uint32_t magic;
    fastf_t base[3];
    fastf_t vein[3];
    fastf_t mottle[3];
    // Edge of a cubic grid cell in region units; render steps by about half of it.
    double cell;
    double density;
    double length;
    double width;
    double jitter;
    // Added to the upward part of the leaf normal in styles 0 and 3 only; larger values turn the
    // leaves flatter.
    double normal_bias;
    fastf_t origin[3];
    double height;
    double spread;
    // Height at which the crown starts, as a fraction of height: 0.36 of 3000 is 1080 above the
    // origin.
    double crown_base;
    // Share of a leaf's likelihood that comes from nearness to a branch, against an even scatter;
    // read by styles 0 and 1.
    double branch_bias;
    double branch_radius;
    double edge_density;
    double layer_strength;
    double mottle_strength;
    double vein_strength;
    double lacunarity;
    double h_val;
    double octaves;
    // Region-space length of one unit of noise space; larger values give broader mottling.
    double size;
    int seed;
    int style;
    int leaves;
    int branches;
    // Zero makes setup generate the branches; anything else keeps those from the b keywords. A
    // counted branch that was not given stays all zero and acts as a single point at the
    // region-space origin.
    int branch_data;
    fastf_t branch[kMaxBranches][9];  // base, middle and tip of each branch
    // Model to region space and back. Cells, branches and leaves live in region space, so the tree
    // follows its region when that is moved.
    mat_t m_to_r;
    mat_t r_to_m;
    mat_t m_to_noise;
};

// The initialiser is positional: a field added to or moved in tree_specific needs the same change
// here. The positive sizes are repeated in fix_ranges as fallbacks.
const tree_specific kDefaults = {TREE_MAGIC,
                                 {0.188, 0.463, 0.243},
                                 {0.42, 0.65, 0.27},
                                 {0.09, 0.28, 0.11},
                                 170.0,
                                 0.72,
                                 90.0,
                                 35.0,
                                 0.88,
                                 0.4,
                                 {0, 0, 0},
                                 3000.0,
                                 900.0,
                                 0.36,
                                 0.72,
                                 190.0,
                                 0.36,
                                 0.62,
                                 0.22,
                                 0.28,
                                 2.1753974,
                                 1.0,
                                 4.0,
                                 320.0,
                                 1,
                                 0,
                                 4,
                                 18,
                                 0,
                                 {{0}},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Colours given as 0 to 255 (any value outside 0..1) are scaled to 0..1; then each is clamped.
void color_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    // The hook serves several keywords, so it finds its colour through the offset of the table
    // entry.
    auto *c = reinterpret_cast<fastf_t *>(static_cast<char *>(base) + sdp->offset);
    const size_t n = sdp->sp_count;
    bool bytes = false;
    // One component out of range scales all three, so that the hue is kept: 48 118 62 becomes
    // about 0.188 0.463 0.243, while 1 1 1 stays white.
    for (size_t i = 0; i < n; i++)
        if (c[i] < 0.0 || c[i] > 1.0) bytes = true;
    for (size_t i = 0; i < n; i++) {
        if (bytes) c[i] /= 255.0;
        // The negated test also turns a NaN into 0.
        if (!(c[i] >= 0.0)) c[i] = 0.0;
        if (c[i] > 1.0) c[i] = 1.0;
    }
}

#define TR_O(m) offsetof(tree_specific, m)
#define TR_B(i) \
    { "%f", 9, "b" #i, TR_O(branch) + (i)*9 * sizeof(fastf_t), nullptr, nullptr, nullptr }

// The keywords base and rgb write the same field. The b keywords take effect only with a non-zero
// branch_data, since setup otherwise overwrites the branches.
const struct zu_structparse tree_parse[] = {
    {"%f", 3, "base", TR_O(base), color_hook, nullptr, nullptr},
    {"%f", 3, "rgb", TR_O(base), color_hook, nullptr, nullptr},
    {"%f", 3, "vein", TR_O(vein), color_hook, nullptr, nullptr},
    {"%f", 3, "mottle", TR_O(mottle), color_hook, nullptr, nullptr},
    {"%g", 1, "cell", TR_O(cell), nullptr, nullptr, nullptr},
    {"%g", 1, "density", TR_O(density), nullptr, nullptr, nullptr},
    {"%g", 1, "length", TR_O(length), nullptr, nullptr, nullptr},
    {"%g", 1, "width", TR_O(width), nullptr, nullptr, nullptr},
    {"%g", 1, "jitter", TR_O(jitter), nullptr, nullptr, nullptr},
    {"%g", 1, "normal_bias", TR_O(normal_bias), nullptr, nullptr, nullptr},
    {"%f", 3, "origin", TR_O(origin), nullptr, nullptr, nullptr},
    {"%g", 1, "height", TR_O(height), nullptr, nullptr, nullptr},
    {"%g", 1, "spread", TR_O(spread), nullptr, nullptr, nullptr},
    {"%g", 1, "crown_base", TR_O(crown_base), nullptr, nullptr, nullptr},
    {"%g", 1, "branch_bias", TR_O(branch_bias), nullptr, nullptr, nullptr},
    {"%g", 1, "branch_radius", TR_O(branch_radius), nullptr, nullptr, nullptr},
    {"%g", 1, "edge_density", TR_O(edge_density), nullptr, nullptr, nullptr},
    {"%g", 1, "layer_strength", TR_O(layer_strength), nullptr, nullptr, nullptr},
    {"%g", 1, "mottle_strength", TR_O(mottle_strength), nullptr, nullptr, nullptr},
    {"%g", 1, "vein_strength", TR_O(vein_strength), nullptr, nullptr, nullptr},
    {"%g", 1, "lacunarity", TR_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", TR_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", TR_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "size", TR_O(size), nullptr, nullptr, nullptr},
    {"%d", 1, "seed", TR_O(seed), nullptr, nullptr, nullptr},
    {"%d", 1, "style", TR_O(style), nullptr, nullptr, nullptr},
    {"%d", 1, "leaves", TR_O(leaves), nullptr, nullptr, nullptr},
    {"%d", 1, "branches", TR_O(branches), nullptr, nullptr, nullptr},
    {"%d", 1, "branch_data", TR_O(branch_data), nullptr, nullptr, nullptr},
    TR_B(0),
    TR_B(1),
    TR_B(2),
    TR_B(3),
    TR_B(4),
    TR_B(5),
    TR_B(6),
    TR_B(7),
    TR_B(8),
    TR_B(9),
    TR_B(10),
    TR_B(11),
    TR_B(12),
    TR_B(13),
    TR_B(14),
    TR_B(15),
    TR_B(16),
    TR_B(17),
    TR_B(18),
    TR_B(19),
    TR_B(20),
    TR_B(21),
    TR_B(22),
    TR_B(23),
    TR_B(24),
    TR_B(25),
    TR_B(26),
    TR_B(27),
    TR_B(28),
    TR_B(29),
    TR_B(30),
    TR_B(31),
    TR_B(32),
    TR_B(33),
    TR_B(34),
    TR_B(35),
    TR_B(36),
    TR_B(37),
    TR_B(38),
    TR_B(39),
    TR_B(40),
    TR_B(41),
    TR_B(42),
    TR_B(43),
    TR_B(44),
    TR_B(45),
    TR_B(46),
    TR_B(47),
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// ---- The integer hash ---------------------------------------------------------------------------

constexpr uint32_t kGolden = 0x9e3779b9u;

// Unsigned arithmetic wraps by definition, so the result is the same on every platform. Zero maps
// to zero, which is why draw adds a constant first.
inline uint32_t hash_p(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x;
}
inline uint32_t hash_m(uint32_t x) {
    x = hash_p(x);
    return x ^ (x >> 16);
}
// The low 24 bits over 2 to the 24th give a value from 0 up to, but not including, 1; a double
// holds it exactly.
inline double unit24(uint32_t x) {
    return (double)(x & 0xffffffu) / 16777216.0;
}
// Advances the caller's state and returns the next number. Each value depends on the draws before
// it, so adding, removing or reordering a draw changes every later property of the leaf or branch.
inline double draw(uint32_t &h) {
    h = hash_m(h + kGolden);
    return unit24(h);
}

inline double clampd(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;  // also not a number
    return x > hi ? hi : x;
}

// ---- Setup --------------------------------------------------------------------------------------

void fix_ranges(tree_specific *ts) {
    // These sizes all end up in divisors during render, so zero, negative and NaN values fall back
    // to the default.
    auto positive = [](double &v, double def) {
        if (!(v > 1e-77)) v = def;
    };
    positive(ts->cell, 170.0);
    positive(ts->length, 90.0);
    positive(ts->width, 35.0);
    positive(ts->height, 3000.0);
    positive(ts->spread, 900.0);
    positive(ts->branch_radius, 190.0);
    positive(ts->size, 320.0);
    ts->density = clampd(ts->density, 0, 1);
    ts->jitter = clampd(ts->jitter, 0, 1);
    ts->normal_bias = clampd(ts->normal_bias, 0, 1);
    // The upper limit leaves at least a twentieth of the height for the crown, and keeps the
    // limits of the height clamp in make_branches in order: 0.82 * 0.95 is 0.779, below 0.88.
    ts->crown_base = clampd(ts->crown_base, 0, 0.95);
    ts->branch_bias = clampd(ts->branch_bias, 0, 1);
    ts->edge_density = clampd(ts->edge_density, 0, 1);
    ts->layer_strength = clampd(ts->layer_strength, 0, 1);
    ts->mottle_strength = clampd(ts->mottle_strength, 0, 1);
    ts->vein_strength = clampd(ts->vein_strength, 0, 1);
    if (ts->style < 0 || ts->style > 3) ts->style = 0;
    if (ts->leaves < 1) ts->leaves = 1;
    // Leaves multiply the cost directly: each step tests 27 cells, so 8 leaves mean 216 candidates
    // and the default 4 mean 108.
    if (ts->leaves > 8) ts->leaves = 8;
    if (ts->branches < 1) ts->branches = 1;
    if (ts->branches > kMaxBranches) ts->branches = kMaxBranches;
}

// Lays out the branches from low to high around the trunk axis, each as two segments. It needs the
// ranges fixed first, as it divides by the branch count and scales by height and spread.
void make_branches(tree_specific *ts) {
    const double *o = ts->origin;
    for (int i = 0; i < ts->branches; i++) {
        const double t = (double)i / ts->branches;
        // Each branch starts its own random sequence from the seed and its number, so the draws of
        // one do not shift those of the next.
        uint32_t h = hash_m((uint32_t)ts->seed ^ ((uint32_t)i * 0x045d9f3bu));
        const double u1 = draw(h);
        const double a = ts->crown_base + (0.5 - ts->crown_base) * 0.22 * u1;
        const double p = pow(t, 0.82);
        const double u2 = draw(h);
        const double A = 0.48 * p + 0.06 * u2;
        const double u3 = draw(h);
        // The angle advances by 5.236 turns over the whole set: with 18 branches about 105 degrees
        // from one to the next, plus up to 61 degrees of random turn.
        const double theta = 2.0 * M_PI * (5.236067977 * t + 0.17 * u3);
        const double u4 = draw(h);
        const double R = (1.08 - 0.38 * A) * ts->spread * (0.46 + 0.58 * u4);
        const double u5 = draw(h);
        const double rise = (1.0 - 0.3 * t) * ts->height * (0.08 + 0.22 * u5);
        const double u6 = draw(h);
        const double droop = clampd(t - 0.25, 0, 1) * ts->height * (0.08 + 0.08 * u6);
        // Example with the defaults, branch 9 of 18 and draws of 0.5: t is 0.5, A about 0.302 and
        // a about 0.375, so the branch leaves the trunk about 2032 above the origin.
        const double zb = o[2] + ts->height * clampd(a + A, 0.82 * ts->crown_base, 0.88);
        fastf_t *b = ts->branch[i];
        b[0] = o[0];
        b[1] = o[1];
        b[2] = zb;
        // The tip is written before the middle, because the middle's height is taken from b[8].
        b[6] = o[0] + R * cos(theta);
        b[7] = o[1] + R * sin(theta);
        b[8] = zb + rise - droop;
        // The middle lies 52 percent of the way out but gets 60 percent of the rise plus a fixed
        // lift, so the branch bows upward.
        b[3] = o[0] + 0.52 * R * cos(theta);
        b[4] = o[1] + 0.52 * R * sin(theta);
        b[5] = zb + 0.6 * (b[8] - zb) + 0.045 * ts->height;
    }
}

int tree_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
               struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    auto *ts = static_cast<tree_specific *>(zu_malloc(sizeof(tree_specific), "tree_specific"));
    memcpy(ts, &kDefaults, sizeof(tree_specific));
    *dpp = ts;
    // The region's own colour replaces the default base before parsing, so a base or rgb keyword
    // still overrides it.
    if (rp->reg_mater.ma_color_valid)
        for (int k = 0; k < 3; k++) ts->base[k] = rp->reg_mater.ma_color[k];
    if (zu_struct_parse(matparm, tree_parse, ts, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(ts, "tree_specific");
        *dpp = nullptr;
        return -1;
    }
    // The order matters: make_branches relies on the fixed ranges, and its test of branch_data on
    // the parsed value.
    fix_ranges(ts);
    if (ts->branch_data == 0) make_branches(ts);

    db_region_mat(ts->m_to_r, rtip->rti_db, rp->reg_name);
    zn_mat_inv(ts->r_to_m, ts->m_to_r);
    mat_t scale;
    MAT_IDN(scale);
    // The indices 0, 5 and 10 are the diagonal of the 4 by 4 matrix. Noise space is region space
    // divided by size, so the mottling stays attached to the tree.
    for (int k = 0; k < 3; k++) scale[5 * k] = 1.0 / ts->size;
    zn_mat_mul(ts->m_to_noise, scale, ts->m_to_r);
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print(rp->reg_name, tree_parse, ts);
    return 1;
}

void tree_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, tree_parse, dp);
}

void tree_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "tree_specific");
}

// ---- Render -------------------------------------------------------------------------------------

double profile_of(int style, double hc) {
    switch (style) {
        case 1:
            return 0.08 + 0.92 * (1.0 - hc);
        case 2:
            return 0.22 + 0.72 * (hc < 0.72 ? hc : 0.72);
        case 3:
            return 0.46 + 0.46 * sin(M_PI * (0.92 * hc < 1.0 ? 0.92 * hc : 1.0));
        default:
            return 0.34 + 0.62 * sin(M_PI * hc);
    }
}

// Turns a fraction of the tree height into one of the crown height: with a crown base of 0.36, zf
// 0.68 gives 0.32 / 0.64 = 0.5. Heights outside the crown take the nearer end.
double crown_hc(const tree_specific *ts, double zf) {
    const double span = 1.0 - ts->crown_base;
    return clampd((zf - ts->crown_base) / (span > 0.05 ? span : 0.05), 0, 1);
}

// Nearest point of segment a-b to p: the squared distance and the segment parameter.
double seg_dist2(const fastf_t *a, const fastf_t *b, const double *p, double *s_out) {
    double ab[3], ap[3];
    VSUB2(ab, b, a);
    VSUB2(ap, p, a);
    const double len2 = shade::dot(ab, ab);
    double s = 0.0;
    // A segment of no length keeps s at 0 and measures to point a, which avoids a division by
    // zero.
    if (len2 > 1e-77) s = clampd(shade::dot(ap, ab) / len2, 0, 1);
    double d[3];
    for (int k = 0; k < 3; k++) d[k] = ap[k] - s * ab[k];
    *s_out = s;
    return shade::dot(d, d);
}

// How strongly the branches favour a leaf at L, 0 to 1. The best branch counts, not the sum, so
// crossing branches do not pile up.
double branch_factor(const tree_specific *ts, const double *L, double zf, double r) {
    if (zf > 1.06 || zf < ts->crown_base - 0.08) return 0.0;
    const bool s1 = ts->style == 1;
    // Other styles than 1 keep a small floor away from the branches, which fades to zero between
    // zf 0.84 and 1.06.
    double b = s1 ? 0.0 : 0.08 * (((1.06 - zf) / 0.22) < 1.0 ? (1.06 - zf) / 0.22 : 1.0);
    for (int i = 0; i < ts->branches; i++) {
        const fastf_t *br = ts->branch[i];
        double sa, sb;
        const double da = seg_dist2(br, br + 3, L, &sa);
        const double db = seg_dist2(br + 3, br + 6, L, &sb);
        double d, u;
        if (db < da) {
            d = sqrt(db);
            // u runs over the whole branch: 0 to 0.5 on the inner segment, 0.5 to 1 on the outer
            // one.
            u = 0.5 + sb / 2.0;
        } else {
            d = sqrt(da);
            u = sa / 2.0;
        }
        double v;
        if (s1) {
            const double f = clampd(1.0 - d / (ts->branch_radius * (0.58 + 0.98 * u)), 0, 1);
            v = f * (0.55 + 0.45 * pow(u, 0.58));
        } else {
            // Reach and weight grow towards the tip. With a branch radius of 190 the reach goes
            // from about 137 at the trunk to 361 at the tip, and the peak weight from 0.35 to 1.
            const double f = clampd(1.0 - d / (ts->branch_radius * (0.72 + 1.18 * u)), 0, 1);
            v = f * (0.35 + 0.65 * pow(u, 0.72));
        }
        if (v > b) b = v;
    }
    // Thins the leaves around the trunk: with a spread of 900, a leaf 45 from the axis keeps half
    // its factor, and none falls below a quarter.
    if (zf < 0.72 && r < 0.1 * ts->spread) b *= clampd(r / (0.1 * ts->spread), 0.25, 1.0);
    return clampd(b, 0, 1);
}

// Nearest leaf so far along one ray. The caller must set best to the exit distance first; q and
// normal hold values only once found is true.
struct leaf_hit {
    bool found = false;
    double best;
    double q[3];
    double normal[3];
    double edge = 0.0;
    int count = 0;
};

// Makes v a unit vector, using the given direction where v is too short to have one of its own.
void unit_or(double *v, double x, double y, double z) {
    if (shade::dot(v, v) <= 1e-77) {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    shade::unitize(v);
}

// Rebuilds leaf k of a cell from the hash, drops it if its place in the crown is unlikely, then
// meets the ray with its blade and updates lh. The tests that need no orientation come first,
// since most of the later work is wasted on a dropped leaf.
void candidate(const tree_specific *ts, long cx, long cy, long cz, int k, const double *O,
               const double *D, leaf_hit *lh) {
    // Negative cell numbers wrap to unsigned values, which is well defined, so cells on both sides
    // of the origin hash alike.
    const uint32_t hx = hash_p((uint32_t)cx * 0x8da6b343u), hy = hash_p((uint32_t)cy * 0xd8163841u),
                   hz = hash_p((uint32_t)cz * 0xcb1ab31fu), hk = hash_p((uint32_t)k * 0x165667b1u);
    const uint32_t a = hx ^ hy ^ hz ^ hk;
    uint32_t h = hash_m((uint32_t)ts->seed ^ a ^ (a >> 16));

    double L[3];
    const long c[3] = {cx, cy, cz};
    for (int i = 0; i < 3; i++) {
        const double u = draw(h);
        // With jitter at most 1 the leaf centre stays inside its own cell; at 0.88 it lies between
        // 0.06 and 0.94 of the cell's edge.
        L[i] = ts->cell * ((double)c[i] + 0.5 + ts->jitter * (u - 0.5));
    }
    const double *o = ts->origin;
    const double zf = (L[2] - o[2]) / ts->height;
    const double dx = L[0] - o[0], dy = L[1] - o[1];
    const double r = sqrt(dx * dx + dy * dy);

    const double bf = branch_factor(ts, L, zf, r);
    const double hc = crown_hc(ts, zf);
    const double rc = ts->spread * profile_of(ts->style, hc);
    const double lobe = ts->style == 1 ? 0.34 : 0.52;
    const double lobe_w = lobe * rc > ts->branch_radius ? lobe * rc : ts->branch_radius;
    // 1 on the crown's surface, falling to 0 at a distance of lobe_w inside or outside it. Default
    // style at mid-crown: rc is 864 and lobe_w about 449, so a leaf at radius 639 gets about 0.5.
    const double shell = clampd(1.0 - fabs(r - rc) / lobe_w, 0, 1);

    double p;
    switch (ts->style) {
        case 1:
            p = ts->density * clampd((1.02 - (zf < 1.0 ? zf : 1.0)) / 0.82, 0.1, 1.0) *
                ((0.09 * shell + 0.88 * bf) * ts->branch_bias + 0.12 * (1.0 - ts->branch_bias));
            break;
        case 2:
            p = ts->density * (0.08 + 0.86 * bf + 0.22 * shell);
            break;
        case 3:
            p = ts->density * (0.26 + 0.58 * bf + 0.3 * shell);
            break;
        default:
            // With the defaults a leaf on a branch tip and on the crown's surface gets about 0.65,
            // one far from both about 0.06.
            p = ts->density * (bf * ts->branch_bias + 0.3 * (1.0 - ts->branch_bias)) +
                0.28 * ts->density * ts->edge_density * shell;
    }
    if (draw(h) > clampd(p, 0, 1)) return;

    double out[3] = {dx, dy, 0.22 * ts->spread};
    unit_or(out, 0, 0, 1);
    // Separate declarators are evaluated in order. Putting several draws in one expression would
    // leave their order to the compiler.
    const double s1 = 2.0 * draw(h) - 1.0, s2 = 2.0 * draw(h) - 1.0, s3 = 2.0 * draw(h) - 1.0;
    double n[3];
    switch (ts->style) {
        case 1:
            n[0] = 0.24 * s1 + 0.64 * out[0];
            n[1] = 0.24 * s2 + 0.64 * out[1];
            n[2] = 0.28 * s3 + 0.18;
            break;
        case 2:
            n[0] = 0.18 * s1 + 0.3 * out[0];
            n[1] = 0.18 * s2 + 0.3 * out[1];
            n[2] = 0.18 * s3 + 0.76;
            break;
        default: {
            const double q = 0.42 + 0.3 * shell;
            n[0] = 0.42 * s1 + q * out[0];
            n[1] = 0.42 * s2 + q * out[1];
            n[2] = 0.34 * s3 + 0.34 * out[2] + ts->normal_bias;
        }
    }
    unit_or(n, 0, 0, 1);

    double tg[3], zscale;
    if (dx * dx + dy * dy <= 1e-77) {
        tg[0] = 2.0 * draw(h) - 1.0;
        tg[1] = 2.0 * draw(h) - 1.0;
        zscale = 0.15;
    } else {
        double flat[3] = {dx, dy, 0};
        shade::unitize(flat);
        tg[0] = flat[0] + 0.35 * (2.0 * draw(h) - 1.0);
        tg[1] = flat[1] + 0.35 * (2.0 * draw(h) - 1.0);
        zscale = 0.22;
    }
    tg[2] = zscale * (2.0 * draw(h) - 1.0);
    double cr[3], ln[3];
    // cr runs across the blade and ln along it, both in the leaf's plane. tg is only a rough
    // outward direction; the two cross products remove its part along n.
    shade::cross(cr, n, tg);
    if (shade::dot(cr, cr) <= 1e-77) {
        const double x_axis[3] = {1, 0, 0};
        shade::cross(cr, n, x_axis);
    }
    shade::unitize(cr);
    shade::cross(ln, cr, n);
    shade::unitize(ln);

    const double den = shade::dot(D, n);
    // A blade seen edge-on has no usable crossing with the ray; the negated test drops NaN as
    // well.
    if (!(fabs(den) > 1e-7)) return;
    double lo[3];
    VSUB2(lo, L, O);
    const double tl = shade::dot(lo, n) / den;
    if (!(tl > 1e-77)) return;
    double Q[3], v[3];
    for (int i = 0; i < 3; i++) Q[i] = O[i] + D[i] * tl;
    VSUB2(v, Q, L);
    const double e1 = draw(h), e2 = draw(h);
    double lf, wf;
    switch (ts->style) {
        case 1:
            lf = 0.54 + 0.34 * e1;
            wf = 0.22 + 0.16 * e2;
            break;
        case 2:
            lf = 0.58 + 0.3 * e1;
            wf = 0.2 + 0.16 * e2;
            break;
        default:
            lf = 0.36 + 0.22 * e1;
            wf = 0.34 + 0.2 * e2;
    }
    const double half_len = ts->length * lf;
    // The absolute value makes the blade symmetric about its centre, so it tapers towards both
    // ends.
    const double along = fabs(shade::dot(v, ln));
    if (!(along <= half_len)) return;
    const double q = along / half_len;
    double taper;
    switch (ts->style) {
        case 1:
            taper = 0.48 + 0.52 * (1.0 - q);
            break;
        case 2:
            taper = 1.0 - pow(q, 2.6);
            break;
        default:
            taper = 1.0 - pow(q, 1.7);
    }
    const double half_w = ts->width * wf * taper;
    const double across = shade::dot(v, cr);
    // Where the taper reaches 0 the half width is 0 too, and the division for edge below would be
    // 0 / 0.
    if (!(taper > 0.0) || !(fabs(across) <= half_w)) return;
    // Counts crossings, not distinct leaves: it includes blades behind the nearest one, and the
    // same leaf again when neighbouring steps revisit its cell.
    lh->count = lh->count + 1 < 24 ? lh->count + 1 : 24;
    if (tl < lh->best) {
        lh->found = true;
        lh->best = tl;
        for (int i = 0; i < 3; i++) {
            lh->q[i] = Q[i];
            // Turns the normal against the ray, whichever side of the blade is met.
            lh->normal[i] = den > 0 ? -n[i] : n[i];
        }
        lh->edge = across / half_w;
    }
}

long cell_index(double v) {
    constexpr double kFar = 4.0e18;
    // Limits the value before the cast, because converting a double out of long's range is
    // undefined. NaN fails the comparison and takes the low limit.
    if (!(v > -kFar)) return v > 0 ? (long)kFar : -(long)kFar;
    if (v > kFar) return (long)kFar;
    // For negative values this can be one above the true cell: -1.5 gives -1 where the point lies
    // in cell -2. The search from -1 to 1 around the index still takes that cell in.
    return (long)v;  // toward zero
}

// Treats the region as fully clear and white so that rr_render carries the ray on; returns 0,
// where a leaf hit returns 1.
int pass_through(struct application *ap, const struct partition *pp, struct shadework *swp) {
    swp->sw_transmit = 1.0;
    for (int k = 0; k < 3; k++) swp->sw_basecolor[k] = 1.0;
    rr_render(ap, pp, swp);
    return 0;
}

int tree_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, TREE_MAGIC, "tree_specific");
    const auto *ts = static_cast<const tree_specific *>(dp);

    double O[3], D[3], E[3], X[3], m_out[3], v[3];
    MAT4X3PNT(O, ts->m_to_r, ap->a_ray.r_pt);
    MAT4X3VEC(D, ts->m_to_r, ap->a_ray.r_dir);
    // With a unit direction, t is a plain region-space distance and compares directly with t0, t1
    // and the leaf distances.
    shade::unitize(D);
    // The entry point must be read here, since a leaf hit later overwrites hit_point.
    MAT4X3PNT(E, ts->m_to_r, swp->sw_hit.hit_point);
    for (int k = 0; k < 3; k++)
        m_out[k] = ap->a_ray.r_pt[k] + ap->a_ray.r_dir[k] * pp->pt_outhit->hit_dist;
    MAT4X3PNT(X, ts->m_to_r, m_out);
    VSUB2(v, E, O);
    const double t0 = MAGNITUDE(v);
    VSUB2(v, X, O);
    const double t1 = MAGNITUDE(v);
    // Also catches NaN distances, so the march below always has a real interval.
    if (!(t1 > t0)) return pass_through(ap, pp, swp);

    // With the defaults this is 81.6, under half a cell of 170, so the neighbourhoods of
    // successive steps overlap.
    const double step = ts->width > 0.48 * ts->cell ? ts->width : 0.48 * ts->cell;
    leaf_hit lh;
    // Starting at the exit distance keeps leaves beyond the region from being chosen.
    lh.best = t1;
    // Counted steps, so that a step too small to move t still ends, and at most kMaxSteps of them
    // so that a degenerate cell size cannot stall the render.
    constexpr long kMaxSteps = 1 << 12;
    for (long i = 0; i <= kMaxSteps; i++) {
        const double t = t0 + (double)i * step;
        if (!(t <= t1)) break;
        long ic[3];
        for (int k = 0; k < 3; k++) ic[k] = cell_index((O[k] + D[k] * t) / ts->cell);
        for (int dz = -1; dz <= 1; dz++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    for (int k = 0; k < ts->leaves; k++)
                        candidate(ts, ic[0] + dx, ic[1] + dy, ic[2] + dz, k, O, D, &lh);
    }
    if (!lh.found) return pass_through(ap, pp, swp);

    double P[3], N[3];
    MAT4X3PNT(P, ts->r_to_m, lh.q);
    MAT4X3VEC(N, ts->r_to_m, lh.normal);
    shade::unitize(N);
    if (shade::dot(ap->a_ray.r_dir, N) > 0)
        for (int k = 0; k < 3; k++) N[k] = -N[k];
    VSUB2(v, P, ap->a_ray.r_pt);
    // The distance is measured again along the model-space ray, because lh.best is in region units
    // and the matrix may scale.
    const double along = shade::dot(ap->a_ray.r_dir, v);
    swp->sw_hit.hit_dist = along > 0 ? along : 0;
    for (int k = 0; k < 3; k++) {
        swp->sw_hit.hit_point[k] = P[k];
        swp->sw_hit.hit_normal[k] = N[k];
    }
    swp->sw_inputs |= MFI_HIT | MFI_NORMAL;

    double pn[3];
    MAT4X3PNT(pn, ts->m_to_noise, P);
    // Brings the signed noise to 0 to 1 around 0.5; the clamp takes sums that go beyond that.
    const double m = clampd(
        0.5 + 0.5 * zn_noise_fbm(pn, ts->h_val, ts->lacunarity, shade::noise_octaves(ts->octaves)),
        0, 1);
    const double edge = fabs(lh.edge) < 1.0 ? fabs(lh.edge) : 1.0;
    // The ninth power keeps the vein to a thin line along the middle: at a tenth of the half width
    // it is down to 39 percent of its strength.
    double vw = ts->vein_strength * pow(1.0 - edge, 9);
    if (ts->style == 2)
        vw *= 0.55;
    else if (ts->style == 1)
        vw *= 0.18;
    const double *o = ts->origin;
    const double zh = clampd((P[2] - o[2]) / ts->height, 0, 1);
    const double df = (lh.best - t0) / (t1 - t0 > 1e-77 ? t1 - t0 : 1e-77);
    const double layer =
        clampd(lh.count / 12.0, 0, 1) * ts->layer_strength + 0.55 * (1.0 - (df < 1 ? df : 1));
    // Between 1.04 for layer 0 and 0.62 for layer 1 or more. A leaf at the exit after 6 counted
    // crossings has layer 0.5 * 0.62 = 0.31 and gets about 0.91.
    const double shade_v = 1.04 - 0.42 * (layer < 1 ? layer : 1);
    const double hc = crown_hc(ts, (lh.q[2] - o[2]) / ts->height);
    const double rc = ts->spread * profile_of(ts->style, hc);
    const double lobe = ts->style == 1 ? 0.34 : 0.52;
    const double qr =
        sqrt((lh.q[0] - o[0]) * (lh.q[0] - o[0]) + (lh.q[1] - o[1]) * (lh.q[1] - o[1]));
    // The divisor cannot be zero: spread is positive and the profile never falls below 0.08.
    const double shell = clampd(1.0 - fabs(qr - rc) / (lobe * rc), 0, 1);
    const double bright = clampd(shade_v + 0.12 * shell + 0.1 * zh, 0.48, 1.18);
    const double mix = m * ts->mottle_strength;
    for (int k = 0; k < 3; k++) {
        const double leaf = ts->base[k] * (1.0 - mix) + ts->mottle[k] * mix;
        // The vein is laid over the mottled leaf colour by its weight vw, and brightness scales
        // the result.
        const double c = (ts->vein[k] * vw + leaf * (1.0 - vw)) * bright;
        swp->sw_basecolor[k] = swp->sw_color[k] = c;
    }
    // A leaf is opaque, so this path does not call rr_render.
    swp->sw_transmit = 0.0;
    return 1;
}

}  // namespace

extern "C" {
// Render depends on the hit input for the entry point and replaces both inputs when a leaf is
// found. The zero entry ends the table.
struct mfuncs tree_mfuncs[] = {{MF_MAGIC, "tree", nullptr, MFI_HIT | MFI_NORMAL, MF_FLAG_PROCEDURAL,
                                tree_setup, tree_render, tree_print, tree_free},
                               {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
