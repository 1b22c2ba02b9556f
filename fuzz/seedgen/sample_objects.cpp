// Sample objects: each is as small as its kind allows while taking its reader's main paths
// (every curve, segment and table kind of the record filled in).

#include "sample_objects.h"

#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/part.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tor.h>
#include <tracer/prim/joint.h>
#include <tracer/prim/script.h>
#include <tracer/prim/submodel.h>
#include <zu/external.h>
#include <tracer/tree.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cstring>

namespace fuzz {
namespace {

// Builds one in-memory database object for each entry of a fixed table of name, object id and
// variant. make_sample picks a maker by id, and the maker initialises the caller's rt_db_internal
// and hangs a filled record on it. Records come about in three ways: zeroed memory filled field by
// field, the kind's own ft_make slot followed by changes, or a serialized body passed through
// ft_import5. Some samples refer to others by name, so the names in the table and the strings in
// the makers belong together.
enum Variant { kPlain = 0, kSecond = 1 };

template <typename T>
T *record(struct rt_db_internal *ip, int id, uint32_t magic) {
    // Sets up ip as an object of kind `id` and gives it a zeroed T. The id is also the index into
    // OBJ, so type, function table and T must all belong to the same kind. Fields that a maker
    // leaves alone stay 0 or null.
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_type = id;
    ip->idb_functab = &OBJ[id];
    auto *r = static_cast<T *>(zu_calloc(1, sizeof(T), "sample record"));
    // Writes the magic over the first four bytes, which requires T to begin with its 32-bit magic
    // number.
    std::memcpy(r, &magic, sizeof(magic));
    ip->idb_ptr = r;
    return r;
}

// A box from (0,0,0) to (2,3,4); the second variant folds the top onto a ridge (an arb6).
void make_arb(struct rt_db_internal *ip, int variant) {
    auto *arb = record<rt_arb_internal>(ip, ID_ARB8, RT_ARB_INTERNAL_MAGIC);
    // Corners 0 to 3 go round the face at z 0, and 4 to 7 stand above them in the same order at z
    // 4.
    const double c[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0},
                            {0, 0, 4}, {2, 0, 4}, {2, 3, 4}, {0, 3, 4}};
    for (int i = 0; i < 8; i++) VMOVE(arb->pt[i], c[i]);
    if (variant == kSecond) {
        VSET(arb->pt[5], 2, 1.5, 4);
        VMOVE(arb->pt[4], arb->pt[5]);
        VSET(arb->pt[6], 0, 1.5, 4);
        VMOVE(arb->pt[7], arb->pt[6]);
    }
}

// An ellipsoid; the second variant has three equal axes (a sphere stored as an ellipsoid).
void make_ell(struct rt_db_internal *ip, int id, int variant) {
    auto *ell = record<rt_ell_internal>(ip, id, RT_ELL_INTERNAL_MAGIC);
    VSET(ell->V, 1, 2, 3);
    // ID_SPH takes the equal axes whatever the variant, so "sph" and "round" hold the same numbers
    // and differ only in the id they are stored under.
    if (variant == kSecond || id == ID_SPH) {
        VSET(ell->A, 2, 0, 0);
        VSET(ell->B, 0, 2, 0);
        VSET(ell->C, 0, 0, 2);
    } else {
        VSET(ell->A, 3, 0, 0);
        VSET(ell->B, 0, 2, 0);
        VSET(ell->C, 0, 0, 1);
    }
}

// Three waterlines of four points rising in z; enough points for two granules per curve in the
// older record form when the variant asks for nine.
void make_ars(struct rt_db_internal *ip, int variant) {
    auto *ars = record<rt_ars_internal>(ip, ID_ARS, RT_ARS_INTERNAL_MAGIC);
    const size_t ppc = variant == kSecond ? 9 : 4;
    ars->ncurves = 3;
    ars->pts_per_curve = ppc;
    // One pointer more than there are curves; the fourth stays null from zu_calloc.
    ars->curves = static_cast<fastf_t **>(zu_calloc(4, sizeof(fastf_t *), "ars curve ptrs"));
    for (size_t i = 0; i < 3; i++) {
        ars->curves[i] =
            static_cast<fastf_t *>(zu_calloc((ppc + 1) * 3, sizeof(fastf_t), "ars curve"));
        // Runs one step past the last point, and k wraps to 0 there, so each curve ends on a copy
        // of its first point. With ppc 4 that is five points, or 15 numbers, which is why the
        // allocation above uses ppc + 1.
        for (size_t j = 0; j <= ppc; j++) {
            const size_t k = j % ppc;
            // The middle curve is twice as wide as the other two, and z is the curve's index: 0,
            // 1, 2.
            const double r = i == 1 ? 2.0 : 1.0;
            VSET(&ars->curves[i][3 * j], r * (k % 2 ? 1.0 : -1.0), r * (k / 2 % 2 ? 1.0 : -1.0),
                 (double)i);
        }
    }
}

void make_part(struct rt_db_internal *ip) {
    auto *p = record<rt_part_internal>(ip, ID_PARTICLE, RT_PART_INTERNAL_MAGIC);
    VSET(p->part_V, 0, 0, 0);
    VSET(p->part_H, 0, 0, 5);
    // The two radii differ, so a reader or writer that swapped them would produce a different
    // record.
    p->part_vrad = 1;
    p->part_hrad = 0.5;
}

void make_hyp(struct rt_db_internal *ip) {
    auto *h = record<rt_hyp_internal>(ip, ID_HYP, RT_HYP_INTERNAL_MAGIC);
    VSET(h->V, 0, 0, 0);
    // H and A are at right angles, along z and x.
    VSET(h->H, 0, 0, 4);
    VSET(h->A, 2, 0, 0);
    h->b = 1;
    h->bnr = 0.5;
}

// A copy of `src` in memory of the library's allocator, as the kind's free slot releases it.
template <typename T, size_t N>
T *copy_of(const T (&src)[N], const char *label) {
    // The parameter is a reference to an array, so sizeof(src) covers all N elements; with a
    // pointer parameter it would be the size of the pointer. The copy is bytewise, so T must be
    // trivially copyable.
    auto *out = static_cast<T *>(zu_malloc(sizeof(src), label));
    std::memcpy(out, src, sizeof(src));
    return out;
}

// A tetrahedron; the second variant is a plate of given face thicknesses, some appended to the
// hit point, with vertex normals and texture coordinates.
void make_bot(struct rt_db_internal *ip, int variant) {
    auto *bot = record<rt_bot_internal>(ip, ID_BOT, RT_BOT_INTERNAL_MAGIC);
    const fastf_t v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Three vertex indexes per face, wound counter-clockwise seen from outside to agree with
    // RT_BOT_CCW. Face 0, 2, 1 lies in the plane z 0 and its normal points down, away from vertex
    // 3. Changing the order of one face would turn it inside out.
    const int f[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 4;
    bot->vertices = copy_of(v, "bot vertices");
    bot->num_faces = 4;
    bot->faces = copy_of(f, "bot faces");
    // The solid stops here, and its thickness, face_mode, normal and texture pointers stay null
    // with counts of 0.
    if (variant != kSecond) {
        bot->bot_mode = RT_BOT_SOLID;
        return;
    }
    bot->bot_mode = RT_BOT_PLATE;
    const fastf_t thickness[4] = {0.1, 0.2, 0.3, 0.4};
    bot->thickness = copy_of(thickness, "bot thickness");
    // One bit for each face, in the order of the thickness array: bits 1 and 3 pick the faces of
    // thickness 0.2 and 0.4.
    bot->face_mode = zu_bitv_new(4);
    zu_bitv_set(bot->face_mode, 1);
    zu_bitv_set(bot->face_mode, 3);
    // The flags announce the normal and texture arrays filled in below, so flags and arrays have
    // to change together.
    bot->bot_flags = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS | RT_BOT_HAS_TEXTURE_UVS |
                     RT_BOT_USE_FLOATS;
    const fastf_t normals[12] = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    bot->num_normals = 4;
    bot->normals = copy_of(normals, "bot normals");
    // Counts faces, not indexes: f holds 12 indexes, three for each of 4 faces. Reusing f works
    // because there are also four normals and four texture coordinates, so indexes 0 to 3 are in
    // range for both.
    bot->num_face_normals = 4;
    bot->face_normals = copy_of(f, "bot face normals");
    bot->num_uvs = 4;
    bot->uvs = copy_of(v, "bot uvs");
    bot->num_face_uvs = 4;
    bot->face_uvs = copy_of(f, "bot face uvs");
}

template <typename T>
T *segment(uint32_t magic) {
    // Each segment is a zeroed allocation of its own. The curve keeps it as a void pointer, so the
    // magic is what tells a reader which struct it points to. The sketch uses this helper as well.
    auto *s = static_cast<T *>(zu_calloc(1, sizeof(T), "annot segment"));
    s->magic = magic;
    return s;
}

// A label with a leader line and an arc.
void make_annot(struct rt_db_internal *ip) {
    auto *a = record<rt_annot_internal>(ip, ID_ANNOT, RT_ANNOT_INTERNAL_MAGIC);
    VSET(a->V, 1, 1, 1);
    a->vert_count = 3;
    a->verts = static_cast<point2d_t *>(zu_calloc(3, sizeof(point2d_t), "annot verts"));
    // Vertex 0 is left at (0,0) by zu_calloc. The line then runs from (0,0) to (4,0), the arc from
    // there to (4,2), and the text refers to that last vertex.
    V2SET(a->verts[1], 4, 0);
    V2SET(a->verts[2], 4, 2);
    a->ant.count = 3;
    // The reverse and segments arrays run in parallel and both need ant.count entries.
    a->ant.reverse = static_cast<int *>(zu_calloc(3, sizeof(int), "annot reverse"));
    a->ant.segments = static_cast<void **>(zu_calloc(3, sizeof(void *), "annot segments"));
    auto *line = segment<line_seg>(CURVE_LSEG_MAGIC);
    line->start = 0;
    line->end = 1;
    auto *arc = segment<carc_seg>(CURVE_CARC_MAGIC);
    arc->start = 1;
    arc->end = 2;
    // Must be at least half the distance between the ends, or no arc joins them; here they are 2
    // apart, so 1 is the least.
    arc->radius = 2;
    arc->center_is_left = 1;
    auto *text = segment<txt_seg>(ANN_TSEG_MAGIC);
    text->ref_pt = 2;
    text->rel_pos = RT_TXT_POS_BL;
    // The label is a zu_vls inside the segment and has to be initialised before a string is copied
    // into it.
    zu_vls_init(&text->label);
    zu_vls_strcpy(&text->label, "sample");
    text->txt_size = 1;
    a->ant.segments[0] = line;
    a->ant.segments[1] = arc;
    a->ant.segments[2] = text;
    a->ant.reverse[1] = 1;
}

// A unit square of lines with a full circle inside, an arc, a cubic Bezier and a rational NURBS
// curve over its corners.
void make_sketch(struct rt_db_internal *ip) {
    auto *sk = record<rt_sketch_internal>(ip, ID_SKETCH, RT_SKETCH_INTERNAL_MAGIC);
    VSET(sk->V, 1, 2, 3);
    VSET(sk->u_vec, 1, 0, 0);
    VSET(sk->v_vec, 0, 1, 0);
    // Entries 0 to 3 are the corners in order round the square; 4 is its centre and 5 a point one
    // unit to the right of it. The segments below refer to vertices by these indexes.
    const double v[6][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {3, 2}};
    sk->vert_count = 6;
    sk->verts = static_cast<point2d_t *>(zu_calloc(6, sizeof(point2d_t), "sketch verts"));
    for (int i = 0; i < 6; i++) V2MOVE(sk->verts[i], v[i]);
    // Has to equal the number of slots filled below, 0 to 7; a slot left out would stay null while
    // still being counted.
    const size_t n = 8;
    sk->curve.count = n;
    sk->curve.reverse = static_cast<int *>(zu_calloc(n, sizeof(int), "sketch reverse"));
    sk->curve.segment = static_cast<void **>(zu_calloc(n, sizeof(void *), "sketch segments"));
    for (int i = 0; i < 4; i++) {
        auto *line = segment<line_seg>(CURVE_LSEG_MAGIC);
        line->start = i;
        line->end = (i + 1) % 4;
        sk->curve.segment[i] = line;
    }
    auto *circle = segment<carc_seg>(CURVE_CARC_MAGIC);
    circle->start = 5;
    circle->end = 4;
    // A negative radius marks a full circle instead of an arc. The end index then names the
    // centre, vertex 4, and the start index a point on the circle, vertex 5, so the real radius is
    // their distance, 1.
    circle->radius = -1;
    auto *arc = segment<carc_seg>(CURVE_CARC_MAGIC);
    arc->start = 1;
    arc->end = 2;
    // The ends, (4,0) and (4,4), are 4 apart, so 2 is the smallest radius that reaches both and
    // the arc is a half circle.
    arc->radius = 2;
    arc->orientation = 1;
    auto *bez = segment<bezier_seg>(CURVE_BEZIER_MAGIC);
    bez->degree = 3;
    // A curve of degree 3 has four control points, here the four corners.
    bez->ctl_points = static_cast<int *>(zu_calloc(4, sizeof(int), "sketch bezier"));
    for (int i = 0; i < 4; i++) bez->ctl_points[i] = i;
    auto *nurb = segment<nurb_seg>(CURVE_NURB_MAGIC);
    nurb->order = 3;
    nurb->pt_type = 1;
    nurb->c_size = 3;
    // The knot count is the order plus the number of control points, 3 + 3. Change one and the
    // knots have to follow.
    nurb->k.k_size = 6;
    nurb->k.knots = static_cast<fastf_t *>(zu_calloc(6, sizeof(fastf_t), "sketch knots"));
    // The first three knots are 0 from zu_calloc, which gives 0 0 0 1 1 1: a single span that
    // starts on the first control point and ends on the last.
    for (int i = 3; i < 6; i++) nurb->k.knots[i] = 1;
    nurb->ctl_points = static_cast<int *>(zu_calloc(3, sizeof(int), "sketch nurb"));
    nurb->weights = static_cast<fastf_t *>(zu_calloc(3, sizeof(fastf_t), "sketch weights"));
    for (int i = 0; i < 3; i++) {
        // Control points are vertices 2, 3 and 4. The middle weight of 0.5 differs from the
        // others, which makes the curve truly rational.
        nurb->ctl_points[i] = 2 + i;
        nurb->weights[i] = i == 1 ? 0.5 : 1;
    }
    sk->curve.segment[4] = circle;
    sk->curve.segment[5] = arc;
    sk->curve.segment[6] = bez;
    sk->curve.segment[7] = nurb;
    // Slot 5 is the arc, the one segment that is traversed backwards.
    sk->curve.reverse[5] = 1;
}

// A region over the samples with a subtraction, an intersection and a matrix, and every region
// property set.
void make_region(struct rt_db_internal *ip) {
    RT_DB_INTERNAL_INIT(ip);
    rt_comb_make(&OBJ[ID_COMBINATION], ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip->idb_ptr);
    struct zu_vls msg = ZU_VLS_EMPTY;
    // Reads as (box intersected with ell) minus (sph united with tetra). The leaves are names from
    // sample_kinds. The sixteen numbers after sph are a matrix by rows, whose fourth number moves
    // it 5 along x.
    c->tree = db_tree_parse(&msg,
                            "- {+ {l box} {l ell}} {u {l sph {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}} "
                            "{l tetra}}");
    zu_vls_free(&msg);
    // A null tree means the text above did not parse, and the run stops there instead of going on
    // with an empty region.
    if (!c->tree) zu_bomb("sample region: tree does not parse\n");
    c->region_flag = 1;
    c->region_id = 1000;
    c->aircode = 0;
    c->DUVOmater = 8;
    c->los = 50;
    c->rgb_set = 1;
    c->rgb[0] = 200;
    c->rgb[1] = 100;
    c->rgb[2] = 50;
    c->inherit = 1;
    zu_vls_strcpy(&c->shader, "plastic {sh 4 di 0.6}");
    zu_vls_strcpy(&c->material, "steel");
}

// A ring torus tilted off the axes; the second variant is a spindle torus.
void make_tor(struct rt_db_internal *ip, int variant) {
    auto *tor = record<rt_tor_internal>(ip, ID_TOR, RT_TOR_INTERNAL_MAGIC);
    VSET(tor->v, 1, 2, 3);
    // Already of unit length, since 0.36 + 0.64 is 1.
    VSET(tor->h, 0, 0.6, 0.8);
    // With 5 and 1 the tube stays clear of the axis and leaves a hole; with 2 and 3 the tube is
    // wider than its distance from the axis and crosses it, which makes the spindle.
    tor->r_a = variant == kSecond ? 2 : 5;
    tor->r_h = variant == kSecond ? 3 : 1;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Passes the record through the identity matrix in place, so the shape stays as set. The call
    // works from the fields assigned above and therefore comes last.
    rt_tor_mat(ip, idn, ip);
}

// A heart of unequal axes at an offset.
void make_with_slot(struct rt_db_internal *ip, int id);

void make_hrt(struct rt_db_internal *ip) {
    auto *hrt = record<rt_hrt_internal>(ip, ID_HRT, RT_HRT_INTERNAL_MAGIC);
    VSET(hrt->V, 1, 2, 3);
    // The three axes are at right angles and have different lengths, 2, 1.5 and 2.5, so a mix-up
    // between them would change the record.
    VSET(hrt->X, 2, 0, 0);
    VSET(hrt->Y, 0, 1.5, 0);
    VSET(hrt->Z, 0, 0, 2.5);
    hrt->d = 1;
}

// A superellipsoid of unequal axes at an offset; the second variant has exponents above 2.
void make_superell(struct rt_db_internal *ip, int variant) {
    auto *se = record<rt_superell_internal>(ip, ID_SUPERELL, RT_SUPERELL_INTERNAL_MAGIC);
    VSET(se->V, 1, 2, 3);
    VSET(se->A, 2, 0, 0);
    VSET(se->B, 0, 1.5, 0);
    VSET(se->C, 0, 0, 2.5);
    se->n = variant == kSecond ? 3.0 : 0.5;
    se->e = variant == kSecond ? 2.5 : 1.0;
}

// Three isopotential points in a row; the second variant is a blob of two points.
void make_metaball(struct rt_db_internal *ip, int variant) {
    RT_DB_INTERNAL_INIT(ip);
    // The kind's own slot allocates the record, so idb_ptr can be read only after this call.
    OBJ[ID_METABALL].ft_make(&OBJ[ID_METABALL], ip, 0.0);
    auto *mb = static_cast<rt_metaball_internal *>(ip->idb_ptr);
    mb->method = variant == kSecond ? METABALL_BLOB : METABALL_ISOPOTENTIAL;
    mb->threshold = 1.0;
    const int count = variant == kSecond ? 2 : 3;
    for (int i = 0; i < count; i++) {
        // Puts the points at x 0, 3 and 6 with y 1 and z 2; the value passed after the position
        // grows with them, 2, 3, 4.
        const point_t at = {3.0 * i, 1, 2};
        rt_metaball_add_point(mb, &at, 2.0 + i, 1.5);
    }
}

// An extrusion of the sketch sample with unequal axes, swept obliquely.
void make_extrude(struct rt_db_internal *ip) {
    make_with_slot(ip, ID_EXTRUDE);
    auto *ex = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    VSET(ex->V, 1, 2, 3);
    // Leans 0.5 along x over a rise of 4, so the sweep is not perpendicular to the sketch plane.
    VSET(ex->H, 0.5, 0, 4);
    VSET(ex->u_vec, 2, 0, 0);
    VSET(ex->v_vec, 0, 1, 0);
    // The slot has already put an allocated name here; it is released before the pointer is
    // replaced. The new name comes from zu_strdup so that it can be released in the same way, and
    // it names the "sketch" entry of sample_kinds.
    zu_free(ex->sketch_name, "sketch name");
    ex->sketch_name = zu_strdup("sketch");
}

// A revolution of the sketch sample through three quarters of a turn.
void make_revolve(struct rt_db_internal *ip) {
    make_with_slot(ip, ID_REVOLVE);
    auto *rev = static_cast<rt_revolve_internal *>(ip->idb_ptr);
    VSET(rev->V, 0, 0, 1);
    VSET(rev->axis, 0, 0, 1);
    VSET(rev->R, 1, 0, 0);
    // In radians: 1.5 pi is 270 degrees.
    rev->ang = 1.5 * M_PI;
    // Here the name is a zu_vls, so it is overwritten in place, unlike the plain pointer in
    // make_extrude.
    zu_vls_strcpy(&rev->sk_name, "sketch");
}

// A bored pipe with two bends.
void make_pipe(struct rt_db_internal *ip) {
    RT_DB_INTERNAL_INIT(ip);
    OBJ[ID_PIPE].ft_make(&OBJ[ID_PIPE], ip, 0.0);
    zu_vls msg;
    zu_vls_init(&msg);
    // Twelve pairs of attribute name and value. The four points run 20 along x, then 20 along y,
    // then 20 along z, which gives a right-angled bend at V1 and another at V2.
    const char *argv[] = {"V0", "0 0 0", "V1", "20 0 0", "V2", "20 20 0", "V3", "20 20 20",
                          "O0", "4",     "O1", "4",      "O2", "3",       "O3", "3",
                          "R1", "5",     "R2", "5",      "I3", "1",       "R0", "5"};
    // 24 is the number of strings in argv, names and values together, and has to follow any change
    // to the list.
    OBJ[ID_PIPE].ft_adjust(&msg, ip, 24, argv);
    zu_vls_free(&msg);
}

// A record of kind `id` read from a v5 body: `prefix`, then the doubles.
void from_doubles(struct rt_db_internal *ip, int id, const std::vector<double> &vals,
                  const std::vector<unsigned char> &prefix = {}) {
    RT_DB_INTERNAL_INIT(ip);
    std::vector<unsigned char> body(prefix);
    for (double v : vals) {
        unsigned char b[8];
        // Each number becomes eight bytes in network order, so the body is the prefix plus 8 bytes
        // per value: the half-space's four values make 32 bytes.
        zu_cv_htond(b, &v, 1);
        body.insert(body.end(), b, b + 8);
    }
    // Only borrows the vector's memory, so body has to outlive the import and is released by the
    // vector, not through ext.
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), body.data()};
    // The number and order of the values have to match what the kind's import expects; a refused
    // body ends the run.
    if (OBJ[id].ft_import5(ip, &ext, nullptr, nullptr) != 0) zu_bomb("seedgen: bad sample body\n");
}

// Clines, half-spaces, point clouds, grips and datum sets from their stored values; submodels,
// joints and scripts made and filled in.
void make_special(struct rt_db_internal *ip, int id, int variant) {
    switch (id) {
        case ID_CLINE:
            // The variants differ only in the first value, 0.25 for "plate_cline" and 0 for
            // "cline".
            from_doubles(ip, id, {variant == kSecond ? 0.25 : 0.0, 1, 0, 0, 0, 0, 0, 10});
            break;
        case ID_HALF:
            // The plane z = 5, as a unit normal and a distance.
            from_doubles(ip, id, {0, 0, 1, 5});
            break;
        case ID_GRIP:
            from_doubles(ip, id, {1, 2, 3, 0, 0, 1, 4});
            break;
        case ID_PNTS: {
            // Kind 7, two points: scale, kind and count, then the points.
            const std::vector<unsigned char> head = {0, 7, 0, 0, 0, 2};
            std::vector<unsigned char> scale(8);
            const double s = 0.5;
            zu_cv_htond(scale.data(), &s, 1);
            // From here on the vector holds the whole prefix: 8 bytes of scale, then 2 of kind and
            // 4 of count, 14 in all.
            scale.insert(scale.end(), head.begin(), head.end());
            // Ten values for each of the two points, so the body is 14 + 160 = 174 bytes. The
            // count word in head has to change along with the points.
            from_doubles(ip, id, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 3, 0, 0, 0, 1, 0, 0.5, 1, 0, 0},
                         scale);
            break;
        }
        case ID_DATUM: {
            // A point, a line and a plane, with their count words.
            RT_DB_INTERNAL_INIT(ip);
            // Starts with the number of elements, 3, as a big-endian word.
            std::vector<unsigned char> body = {0, 0, 0, 3};
            const std::vector<std::vector<double>> elems = {
                {1, 2, 3}, {0, 0, 0, 0, 0, 10}, {5, 5, 5, 0, 0, 1, 2}};
            for (const auto &e : elems) {
                // Each element has its own count word in front, here 3, 6 and 7. These words stand
                // between the doubles, which is why from_doubles, with its single prefix, does not
                // fit. Only the low byte is filled, so an element can have at most 255 values.
                body.insert(body.end(), {0, 0, 0, (unsigned char)e.size()});
                for (double v : e) {
                    unsigned char b[8];
                    zu_cv_htond(b, &v, 1);
                    body.insert(body.end(), b, b + 8);
                }
            }
            struct zu_external ext = {ZU_EXTERNAL_MAGIC, body.size(), body.data()};
            if (OBJ[id].ft_import5(ip, &ext, nullptr, nullptr) != 0)
                zu_bomb("seedgen: bad datum body\n");
            break;
        }
        case ID_SUBMODEL:
            make_with_slot(ip, id);
            // Refers to the "region" entry of sample_kinds by name, as the joint below does.
            zu_vls_strcpy(&static_cast<rt_submodel_internal *>(ip->idb_ptr)->treetop, "region");
            break;
        case ID_JOINT:
            make_with_slot(ip, id);
            zu_vls_strcpy(&static_cast<rt_joint_internal *>(ip->idb_ptr)->RP1, "region");
            break;
        // Treats whatever arrives as a script record. ID_SCRIPT is the only id that make_sample
        // sends here without a case of its own; another one added to that group needs its own
        // case, or its record would be cast to the wrong type.
        default:
            make_with_slot(ip, id);
            zu_vls_strcpy(&static_cast<rt_script_internal *>(ip->idb_ptr)->s_type, "tcl");
            break;
    }
}

void make_with_slot(struct rt_db_internal *ip, int id) {
    RT_DB_INTERNAL_INIT(ip);
    // Lets the kind allocate and fill its own default record; callers then cast idb_ptr to the
    // matching type and change what they need.
    OBJ[id].ft_make(&OBJ[id], ip, 0.0);
}

}  // namespace

const std::vector<SampleKind> &sample_kinds() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The names box, ell, sph, tetra, sketch and region also occur as strings in the
    // makers above, so renaming one means changing both places.
    static const std::vector<SampleKind> kinds = {
        {"box", ID_ARB8, kPlain},          {"wedge", ID_ARB8, kSecond},
        {"ell", ID_ELL, kPlain},           {"round", ID_ELL, kSecond},
        {"sph", ID_SPH, kPlain},           {"ars", ID_ARS, kPlain},
        {"ars9", ID_ARS, kSecond},         {"arbn", ID_ARBN, kPlain},
        {"part", ID_PARTICLE, kPlain},     {"epa", ID_EPA, kPlain},
        {"ehy", ID_EHY, kPlain},           {"tetra", ID_BOT, kPlain},
        {"plate", ID_BOT, kSecond},        {"hyp", ID_HYP, kPlain},
        {"label", ID_ANNOT, kPlain},       {"sketch", ID_SKETCH, kPlain},
        {"region", ID_COMBINATION, kPlain},
        {"limits", ID_CONSTRAINT, kPlain}, {"metal", ID_MATERIAL, kPlain},
        {"tor", ID_TOR, kPlain},           {"spindle", ID_TOR, kSecond},
        {"eto", ID_ETO, kPlain},           {"hrt", ID_HRT, kPlain},
        {"rpc", ID_RPC, kPlain},           {"rhc", ID_RHC, kPlain},
        {"superell", ID_SUPERELL, kPlain},  {"superell3", ID_SUPERELL, kSecond},
        {"metaball", ID_METABALL, kPlain},  {"blob", ID_METABALL, kSecond},
        {"extrude", ID_EXTRUDE, kPlain},   {"revolve", ID_REVOLVE, kPlain},
        {"pipe", ID_PIPE, kPlain},
        {"cline", ID_CLINE, kPlain},       {"plate_cline", ID_CLINE, kSecond},
        {"half", ID_HALF, kPlain},         {"submodel", ID_SUBMODEL, kPlain},
        {"pnts", ID_PNTS, kPlain},         {"joint", ID_JOINT, kPlain},
        {"grip", ID_GRIP, kPlain},         {"script", ID_SCRIPT, kPlain},
        {"datum", ID_DATUM, kPlain},
    };
    return kinds;
}

void make_sample(const SampleKind &kind, struct rt_db_internal *ip) {
    // Whichever branch runs, the maker initialises ip afresh without releasing anything it held,
    // so ip must not own a record on entry. Afterwards the new record belongs to the caller.
    switch (kind.id) {
        case ID_ARB8:
            make_arb(ip, kind.variant);
            break;
        case ID_ELL:
        case ID_SPH:
            make_ell(ip, kind.id, kind.variant);
            break;
        case ID_ARS:
            make_ars(ip, kind.variant);
            break;
        case ID_PARTICLE:
            make_part(ip);
            break;
        case ID_HYP:
            make_hyp(ip);
            break;
        case ID_TOR:
            make_tor(ip, kind.variant);
            break;
        case ID_HRT:
            make_hrt(ip);
            break;
        case ID_SUPERELL:
            make_superell(ip, kind.variant);
            break;
        case ID_METABALL:
            make_metaball(ip, kind.variant);
            break;
        case ID_BOT:
            make_bot(ip, kind.variant);
            break;
        case ID_ANNOT:
            make_annot(ip);
            break;
        case ID_SKETCH:
            make_sketch(ip);
            break;
        case ID_COMBINATION:
            make_region(ip);
            break;
        case ID_EXTRUDE:
            make_extrude(ip);
            break;
        case ID_PIPE:
            make_pipe(ip);
            break;
        case ID_REVOLVE:
            make_revolve(ip);
            break;
        // These ids need a matching case in make_special, whose default branch is meant for
        // scripts.
        case ID_CLINE:
        case ID_HALF:
        case ID_SUBMODEL:
        case ID_PNTS:
        case ID_JOINT:
        case ID_GRIP:
        case ID_SCRIPT:
        case ID_DATUM:
            make_special(ip, kind.id, kind.variant);
            break;
        // Takes the kinds whose default record serves as the sample, such as ID_ARBN, ID_EPA and
        // ID_MATERIAL. The variant is ignored here, so a second variant of such a kind would come
        // out the same as the first.
        default:
            make_with_slot(ip, kind.id);
            break;
    }
}

}  // namespace fuzz
