// make: one primitive of a named type with fixed default proportions, centred on an origin and
// sized by a scale factor.

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <nurbsolid/brep_edit.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/half.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_seg.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// Shown after the command name in the usage line. A new type has to be added here, in type_list
// and in build, as nothing derives one from another.
const char usage_text[] =
    "-h | -t | -o origin -s sf name "
    "<arb8|arb7|arb6|arb5|arb4|arbn|ars|bot|brep|datum|ehy|ell|ell1|epa|eto|extrude|grip|half|hyp|"
    "nmg|part|pipe|pnts|rcc|rec|rhc|rpc|rpp|sketch|sph|tec|tgc|tor|trc>";
// The answer to -t. It also names superell and metaball, which the usage line does not.
const char type_list[] =
    "arb8 arb7 arb6 arb5 arb4 arbn ars bot brep datum ehy ell ell1 epa eto extrude grip half hyp "
    "nmg part pipe pnts rcc rec rhc rpc rpp sketch sph tec tgc tor trc superell metaball";

// Clears the result first, so that no earlier text stands before the usage line. The code passed
// in comes back unchanged, which lets callers report help or an error in one return statement.
int usage(struct ged *gedp, const char *cmd, int ret) {
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", cmd, usage_text);
    return ret;
}

// The shape and size of a new object: origin O = (x, y, z) and scale s.
struct Place {
    // Without -o and -s the object has scale 1 and lies at the model origin. The numbers go into
    // the records as typed, with no unit conversion.
    double x = 0, y = 0, z = 0, s = 1.0;
    // Half the scale, the distance from the centre to a side in the types that span the full
    // scale.
    double h() const { return s / 2; }
};

// Allocates the type's record and hangs it on the internal form, which owns it from then on. The
// id is both the minor type and the index into the function table, so the two cannot disagree.
// Memory is zeroed, so builders leave out fields that are to be zero or null, but each must still
// set the magic number itself.
template <typename T>
T *new_record(struct rt_db_internal *ip, int id) {
    ip->idb_major_type = 1;
    ip->idb_minor_type = id;
    ip->idb_functab = &OBJ[id];
    T *rec = static_cast<T *>(zu_calloc(1, sizeof(T), "make record"));
    ip->idb_ptr = rec;
    return rec;
}

// Writes three values and no more. For a plane the fourth, its distance, has to be set separately.
void set3(fastf_t *v, double a, double b, double c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
}

// The eight vertices of the ARB types; arb8 and rpp share the box, the others fold it.
void make_arb(struct rt_db_internal *ip, const Place &p, int nverts) {
    // All ARB types are stored as an eight-point record; those with fewer corners repeat points.
    auto *arb = new_record<rt_arb_internal>(ip, ID_ARB8);
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const double x = p.x, y = p.y, z = p.z, s = p.s, h = p.h();
    // Points 0 to 3 are the face at +x and 4 to 7 the face at -x, in the same order, so i and i +
    // 4 are joined by an edge. At the model origin with s = 2, point 0 is (1, -1, -1) and point 6
    // is (-1, 1, 1).
    const double box[8][3] = {{x + h, y - h, z - h}, {x + h, y + h, z - h}, {x + h, y + h, z + h},
                              {x + h, y - h, z + h}, {x - h, y - h, z - h}, {x - h, y + h, z - h},
                              {x - h, y + h, z + h}, {x - h, y - h, z + h}};
    double v[8][3];
    std::memcpy(v, box, sizeof(v));
    switch (nverts) {
        // Just the heights change. With s = 4 and z = 0 they are -1, -1, 3, 1, -1, -1, 1, -1.
        // Points 4 and 7 share x and y in the box and now share the height too, which leaves seven
        // corners.
        case 7: {
            const double q = s / 4;
            const double zs[8] = {z - q, z - q, z + 3 * s / 4, z + q, z - q, z - q, z + q, z - q};
            for (int i = 0; i < 8; ++i) v[i][2] = zs[i];
            break;
        }
        case 6:
            // Pulling the -x face onto the middle y makes point 4 equal 5 and point 6 equal 7, so
            // the face shrinks to an edge and the box to a wedge.
            for (int i = 4; i < 8; ++i) v[i][1] = y;
            break;
        case 5:
            // The whole -x face becomes one apex over the square at +x.
            for (int i = 4; i < 8; ++i) set3(v[i], x - h, y, z);
            break;
        case 4:
            // Point 3 moves onto point 2, which makes the base a triangle. The other four then
            // meet in one apex.
            set3(v[3], x + h, y + h, z + h);
            for (int i = 4; i < 8; ++i) set3(v[i], x - h, y + h, z - h);
            break;
        // The value 8 ends here and keeps the full box.
        default: break;
    }
    for (int i = 0; i < 8; ++i) set3(arb->pt[i], v[i][0], v[i][1], v[i][2]);
}

void make_arbn(struct rt_db_internal *ip, const Place &p) {
    auto *arbn = new_record<rt_arbn_internal>(ip, ID_ARBN);
    arbn->magic = RT_ARBN_INTERNAL_MAGIC;
    arbn->neqn = 8;
    // The plane array is a separate allocation and has to hold neqn entries.
    arbn->eqn = static_cast<plane_t *>(zu_calloc(8, sizeof(plane_t), "arbn planes"));
    // About 1 divided by the square root of 3, which gives the two diagonal normals unit length.
    // Otherwise the distance stored beside them would not be a true distance.
    const double c = 0.57735;
    const double n[8][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                            {0, 0, 1},  {0, 0, -1}, {c, c, c}, {-c, -c, -c}};
    for (int i = 0; i < 8; ++i) {
        set3(arbn->eqn[i], n[i][0], n[i][1], n[i][2]);
        // The fourth value is the normal times a point on the plane, so half the scale is shifted
        // by the normal times the origin. With s = 2 and x = 5 the +x plane gets 1 + 5 = 6 and the
        // -x plane 1 - 5 = -4, that is x = 6 and x = 4. The diagonal planes also lie half the
        // scale out and cut off two opposite corners of the box.
        arbn->eqn[i][3] = p.h() + n[i][0] * p.x + n[i][1] * p.y + n[i][2] * p.z;
    }
}

void make_ars(struct rt_db_internal *ip, const Place &p) {
    auto *ars = new_record<rt_ars_internal>(ip, ID_ARS);
    ars->magic = RT_ARS_INTERNAL_MAGIC;
    const size_t ncurves = 3, npts = 3;
    ars->ncurves = ncurves;
    ars->pts_per_curve = npts;
    // One pointer more than there are curves; the last stays null.
    ars->curves = static_cast<fastf_t **>(zu_calloc(ncurves + 1, sizeof(fastf_t *), "ars curves"));
    for (size_t i = 0; i < ncurves; ++i) {
        // Each curve has room for one point more than pts_per_curve says. The extra one is left at
        // zero here.
        fastf_t *c = static_cast<fastf_t *>(zu_calloc((npts + 1) * 3, sizeof(fastf_t), "ars curve"));
        ars->curves[i] = c;
        const double d = static_cast<double>(i) * p.h();
        // The first and last curves repeat one point three times and so close the body at both
        // ends. The middle one is a triangle. With s = 2 at the model origin the ends are at
        // heights 0 and 2 and the triangle is (0,0,1), (1,0,1), (1,1,1). The body thus starts at
        // the origin and is not centred on it.
        if (i == 0 || i == ncurves - 1) {
            for (size_t k = 0; k < npts; ++k) set3(c + 3 * k, p.x, p.y, p.z + d);
        } else {
            set3(c, p.x, p.y, p.z + d);
            set3(c + 3, p.x + d, p.y, p.z + d);
            set3(c + 6, p.x + d, p.y + d, p.z + d);
        }
    }
}

// The half axis along x is always half the scale; b and c are the half axes along y and z, already
// scaled by the caller. Equal values for all three make the sphere.
void make_ell(struct rt_db_internal *ip, const Place &p, double b, double c) {
    auto *ell = new_record<rt_ell_internal>(ip, ID_ELL);
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    set3(ell->V, p.x, p.y, p.z);
    set3(ell->A, p.h(), 0, 0);
    set3(ell->B, 0, b, 0);
    set3(ell->C, 0, 0, c);
}

// The cones share V and H; A, B, C and D are multiples of the scale along x and y.
void make_tgc(struct rt_db_internal *ip, const Place &p, double a, double b, double c, double d) {
    auto *tgc = new_record<rt_tgc_internal>(ip, ID_TGC);
    tgc->magic = RT_TGC_INTERNAL_MAGIC;
    // The base lies half the scale below the origin and the height is the full scale, so the body
    // is centred: with s = 4 and z = 0 it runs from -2 to 2.
    set3(tgc->V, p.x, p.y, p.z - p.h());
    set3(tgc->H, 0, 0, p.s);
    // A and B are the half axes of the base, C and D those of the top.
    set3(tgc->A, a, 0, 0);
    set3(tgc->B, 0, b, 0);
    set3(tgc->C, c, 0, 0);
    set3(tgc->D, 0, d, 0);
}

void make_bot(struct rt_db_internal *ip, const Place &p) {
    auto *bot = new_record<rt_bot_internal>(ip, ID_BOT);
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_UNORIENTED;
    bot->num_vertices = 4;
    bot->num_faces = 4;
    // Both arrays are flat, with three numbers for each vertex and each face: 4 times 3 is 12. A
    // change to the counts above must change these sizes too.
    bot->vertices = static_cast<fastf_t *>(zu_calloc(12, sizeof(fastf_t), "bot vertices"));
    bot->faces = static_cast<int *>(zu_calloc(12, sizeof(int), "bot faces"));
    const double x = p.x, y = p.y, z = p.z, s = p.s, h = p.h();
    // Vertex 0 is the apex at the origin itself; the other three form the base a full scale lower.
    set3(bot->vertices, x, y, z);
    set3(bot->vertices + 3, x - h, y + h, z - s);
    set3(bot->vertices + 6, x - h, y - h, z - s);
    set3(bot->vertices + 9, x + h, y + h, z - s);
    // Vertex numbers start at 0. The first three triangles meet at the apex and the last one is
    // the base.
    const int faces[12] = {0, 3, 1, 0, 1, 2, 0, 2, 3, 1, 3, 2};
    std::memcpy(bot->faces, faces, sizeof(faces));
}

void make_nmg(struct rt_db_internal *ip, const Place &p) {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    // The new region comes with a shell that holds a single vertex. The list link leads to that
    // shell, and the cast relies on the link being at the start of the structure.
    struct shell *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    // The vertex gets its position first; the edge and then the loop are built on that same
    // vertex.
    nmg_vertex_g(s->vu_p->v_p, p.x, p.y, p.z);
    (void)nmg_meonvu(s->vu_p);
    (void)nmg_ml(s);
    // The model is made by the mesh library and not by new_record, so the fields of the internal
    // form are filled in by hand.
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_NMG;
    ip->idb_functab = &OBJ[ID_NMG];
    ip->idb_ptr = m;
}

// The list in pipe must be initialised before the first call. Both ends share x and y, so the pipe
// runs straight along z.
void add_pipe_point(struct rt_pipe_internal *pipe, const Place &p, double z) {
    auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "pipe point"));
    pp->l.magic = WDB_PIPESEG_MAGIC;
    set3(pp->coord, p.x, p.y, z);
    // Bore and outer diameter: with s = 16 they are 1 and 4, which leaves a wall of 1.5.
    pp->id = p.s / 16;
    pp->od = p.s / 4;
    pp->bend_radius = p.s / 4;
    zu_list_insert(&pipe->points, &pp->l);
}

// Segments are kept as untyped pointers in the curve, so the magic number is what tells a reader
// which kind of segment it has.
template <typename T>
T *new_seg(uint32_t magic) {
    T *seg = static_cast<T *>(zu_calloc(1, sizeof(T), "sketch segment"));
    seg->magic = magic;
    return seg;
}

void make_sketch(struct rt_db_internal *ip, const Place &p) {
    auto *skt = new_record<rt_sketch_internal>(ip, ID_SKETCH);
    skt->magic = RT_SKETCH_INTERNAL_MAGIC;
    set3(skt->V, p.x, p.y, p.z);
    set3(skt->u_vec, 1, 0, 0);
    set3(skt->v_vec, 0, 1, 0);
    const char *env = std::getenv("LIBGEOCMD_MAKE_SKETCH");
    // Unless the environment variable holds a true value, the sketch is just a plane with its two
    // axes. The vertex and segment counts stay zero and their arrays null.
    if (!env || !zu_str_true(env)) return;

    const double s = p.s, h = p.h(), q = s / 4, e = s / 8;
    // Positions in the plane of the sketch, relative to V. With s = 8 they are (2,0), (4,0),
    // (4,4), (0,4), (0,2), (2,2) and (1,1). The segments refer to them by index, so their order
    // matters.
    const double verts[7][2] = {{q, 0}, {h, 0}, {h, h}, {0, h}, {0, q}, {q, q}, {e, e}};
    skt->vert_count = 7;
    skt->verts = static_cast<point2d_t *>(zu_calloc(7, sizeof(point2d_t), "sketch vertices"));
    for (int i = 0; i < 7; ++i) {
        skt->verts[i][0] = verts[i][0];
        skt->verts[i][1] = verts[i][1];
    }
    struct rt_curve *crv = &skt->curve;
    crv->count = 6;
    // Zeroed flags, so no segment is reversed. This array and the next need one slot for each of
    // the count segments.
    crv->reverse = static_cast<int *>(zu_calloc(6, sizeof(int), "sketch reverse flags"));
    crv->segment = static_cast<void **>(zu_calloc(6, sizeof(void *), "sketch segments"));
    auto *arc = new_seg<carc_seg>(CURVE_CARC_MAGIC);
    // From vertex 4 at (0, q) to vertex 0 at (q, 0) with the centre on the left, which puts the
    // centre at (q, q). The arc rounds off the corner at the sketch origin.
    arc->start = 4;
    arc->end = 0;
    arc->radius = q;
    arc->center_is_left = 1;
    arc->orientation = 0;
    crv->segment[0] = arc;
    // Four lines join vertices 0-1, 1-2, 2-3 and 3-4. Together with the arc from 4 back to 0 they
    // close the outline.
    for (int i = 0; i < 4; ++i) {
        auto *line = new_seg<line_seg>(CURVE_LSEG_MAGIC);
        line->start = i;
        line->end = i + 1;
        crv->segment[1 + i] = line;
    }
    auto *circle = new_seg<carc_seg>(CURVE_CARC_MAGIC);
    // Vertices 5 and 6 are used by this segment alone; the outline runs over 0 to 4.
    circle->start = 6;
    circle->end = 5;
    circle->radius = -1;
    circle->center_is_left = 1;
    circle->orientation = 0;
    crv->segment[5] = circle;
}

void make_datum(struct rt_db_internal *ip, const Place &p) {
    // The colour is an attribute of the object as a whole and not of one datum in the chain.
    zu_avs_add(&ip->idb_attrs, "color", "255/255/0");
    // A point, three lines and three planes, all at the origin.
    const double dirs[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                               {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct rt_datum_internal *first = nullptr, *last = nullptr;
    for (int i = 0; i < 7; ++i) {
        auto *d = static_cast<rt_datum_internal *>(zu_calloc(1, sizeof(rt_datum_internal), "datum"));
        d->magic = RT_DATUM_INTERNAL_MAGIC;
        set3(d->V, p.x, p.y, p.z);
        set3(d->DIR, dirs[i][0], dirs[i][1], dirs[i][2]);
        d->W = i >= 4 ? 1.0 : 0.0;
        if (last)
            last->next = d;
        else
            first = d;
        last = d;
    }
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_DATUM;
    ip->idb_functab = &OBJ[ID_DATUM];
    // One object holds the whole chain. The later records are reached through next, which is null
    // in the last one because the memory is zeroed.
    ip->idb_ptr = first;
}

// The paraboloid and the hyperboloid of two sheets share V, H, A and the two radii.
template <typename T>
void make_epa_like(T *e, uint32_t magic, const Place &p) {
    // Works for any record with these field names. With s = 4 and z = 0, V is at height -2, H is 4
    // long and the radii are 2 and 1. A is a unit direction, so the size sits in the radii. A
    // field one type has on its own, such as c, is left to the caller.
    e->magic = magic;
    set3(e->V, p.x, p.y, p.z - p.h());
    set3(e->H, 0, 0, p.s);
    set3(e->A, 0, 1, 0);
    e->r_1 = p.h();
    e->r_2 = p.s / 4;
}

// Builders that make the hyperboloid (written through the database writer) report here.
enum class Built { object, written, failed, unknown };

// Picks the builder by type word. On object, ip holds a complete record for the caller to write;
// on the other three results ip is still empty and there is nothing to free. Two types touch the
// database from here: hyp writes itself, and extrude first makes a sketch.
Built build(struct ged *gedp, struct rt_db_internal *ip, const char *name, const char *type,
            const Place &p) {
    const double x = p.x, y = p.y, z = p.z, s = p.s, h = p.h();
    // The whole word must match, in lower case.
    auto is = [type](const char *w) { return std::strcmp(type, w) == 0; };
    if (is("arb8") || is("rpp")) {
        make_arb(ip, p, 8);
    } else if (is("arb7")) {
        make_arb(ip, p, 7);
    } else if (is("arb6")) {
        make_arb(ip, p, 6);
    } else if (is("arb5")) {
        make_arb(ip, p, 5);
    } else if (is("arb4")) {
        make_arb(ip, p, 4);
    } else if (is("arbn")) {
        make_arbn(ip, p);
    } else if (is("ars")) {
        make_ars(ip, p);
    } else if (is("sph")) {
        make_ell(ip, p, h, h);
    } else if (is("grp") || is("grip")) {
        auto *g = new_record<rt_grip_internal>(ip, ID_GRIP);
        g->magic = RT_GRIP_INTERNAL_MAGIC;
        set3(g->V, x, y, z);
        set3(g->N, 1, 0, 0);
        g->L = 0.375 * s;
    } else if (is("ell1")) {
        make_ell(ip, p, s / 4, s / 4);
    } else if (is("ell")) {
        make_ell(ip, p, s / 4, s / 8);
    } else if (is("tor")) {
        auto *t = new_record<rt_tor_internal>(ip, ID_TOR);
        t->magic = RT_TOR_INTERNAL_MAGIC;
        set3(t->v, x, y, z);
        set3(t->h, 1, 0, 0);
        // Tube radius and ring radius add up to half the scale: with s = 10 they are 1 and 4, so
        // the ring is 10 across. It stands upright, with its axis along x.
        t->r_h = 0.1 * s;
        t->r_a = 0.4 * s;
        t->r_b = t->r_a;
        set3(t->a, 0, 1, 0);
        set3(t->b, 0, 0, 1);
    } else if (is("tgc")) {
        // The top ellipse is the base ellipse turned by a quarter: s/4 by s/8 below, s/8 by s/4
        // above. For tec the top is the base at half size, and for rec it is the same as the base.
        make_tgc(ip, p, s / 4, s / 8, s / 8, s / 4);
    } else if (is("tec")) {
        make_tgc(ip, p, s / 4, s / 8, s / 8, s / 16);
    } else if (is("rec")) {
        make_tgc(ip, p, s / 4, s / 8, s / 4, s / 8);
    } else if (is("trc")) {
        make_tgc(ip, p, s / 4, s / 4, s / 8, s / 8);
    } else if (is("rcc")) {
        make_tgc(ip, p, s / 4, s / 4, s / 4, s / 4);
    } else if (is("half")) {
        auto *hf = new_record<rt_half_internal>(ip, ID_HALF);
        hf->magic = RT_HALF_INTERNAL_MAGIC;
        set3(hf->N, 0, 0, 1);
        // The distance is the normal times the origin, and with a normal of (0, 0, 1) that is z.
        // The scale plays no part.
        hf->d = z;
    } else if (is("rpc")) {
        auto *r = new_record<rt_rpc_internal>(ip, ID_RPC);
        r->magic = RT_RPC_INTERNAL_MAGIC;
        // B is half the scale long, so starting a quarter below in y centres the body: with s = 4
        // and y = 0 it runs from -1 to 1.
        set3(r->V, x, y - s / 4, z - h);
        set3(r->H, 0, 0, s);
        set3(r->B, 0, h, 0);
        r->r = s / 4;
    } else if (is("rhc")) {
        auto *r = new_record<rt_rhc_internal>(ip, ID_RHC);
        r->magic = RT_RHC_INTERNAL_MAGIC;
        // Unlike rpc, the height is just half the scale, so V drops by a quarter to stay centred
        // in z.
        set3(r->V, x, y - s / 4, z - s / 4);
        set3(r->H, 0, 0, h);
        set3(r->B, 0, h, 0);
        r->r = s / 4;
        r->c = 0.1 * s;
    } else if (is("epa")) {
        make_epa_like(new_record<rt_epa_internal>(ip, ID_EPA), RT_EPA_INTERNAL_MAGIC, p);
    } else if (is("ehy")) {
        auto *e = new_record<rt_ehy_internal>(ip, ID_EHY);
        make_epa_like(e, RT_EHY_INTERNAL_MAGIC, p);
        e->c = s / 4;
    } else if (is("eto")) {
        auto *e = new_record<rt_eto_internal>(ip, ID_ETO);
        e->magic = RT_ETO_INTERNAL_MAGIC;
        set3(e->V, x, y, z);
        set3(e->N, 0, 0, 1);
        set3(e->C, 0.1 * s, 0, 0.1 * s);
        // C has no y part, so two squares are enough for its length.
        const double clen = std::sqrt(e->C[0] * e->C[0] + e->C[2] * e->C[2]);
        // C leans at 45 degrees, so this factor turns its length into its reach along x. With s =
        // 10, C is (1, 0, 1), its length is 1.414 and r = 5 - 1 = 4; the tip of C then reaches 5,
        // half the scale.
        e->r = h - 0.7071067811865476 * clen;
        e->r_d = 0.05 * s;
    } else if (is("hyp")) {
        struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
        const point_t vert = {x, y, z - h};
        const vect_t height = {0, 0, s};
        const vect_t vect_a = {0, h, 0};
        // The writer stores the object under the name itself. That is why the caller returns at
        // once on this result and adds no directory entry of its own.
        return mk_hyp(wdbp, name, vert, height, vect_a, s / 4, 0.4) < 0 ? Built::failed
                                                                         : Built::written;
    } else if (is("part")) {
        auto *pt = new_record<rt_part_internal>(ip, ID_PARTICLE);
        pt->part_magic = RT_PART_INTERNAL_MAGIC;
        // The two ends are spheres around V and V + H. With s = 8 and z = 0 the centres are at -2
        // and 2 with radii 2 and 1, so the body runs from -4 to 3. Unequal radii call for the cone
        // type set below.
        set3(pt->part_V, x, y, z - s / 4);
        set3(pt->part_H, 0, 0, h);
        pt->part_vrad = s / 4;
        pt->part_hrad = s / 8;
        pt->part_type = RT_PARTICLE_TYPE_CONE;
    } else if (is("nmg")) {
        make_nmg(ip, p);
    } else if (is("pipe")) {
        auto *pipe = new_record<rt_pipe_internal>(ip, ID_PIPE);
        pipe->magic = RT_PIPE_INTERNAL_MAGIC;
        // The list head must be set up before add_pipe_point inserts into it.
        ZU_LIST_INIT(&pipe->points);
        add_pipe_point(pipe, p, z - h);
        add_pipe_point(pipe, p, z + h);
    } else if (is("pnts")) {
        auto *pn = new_record<rt_pnts_internal>(ip, ID_PNTS);
        pn->magic = RT_PNTS_INTERNAL_MAGIC;
        pn->scale = 0;
        pn->type = RT_PNT_TYPE_PNT;
        pn->count = 1;
        // The head only anchors the list and holds no point of its own, so two blocks are
        // allocated although count is 1.
        auto *head = static_cast<pnt *>(zu_calloc(1, sizeof(pnt), "pnts head"));
        ZU_LIST_INIT(&head->l);
        pn->point = head;
        auto *one = static_cast<pnt *>(zu_calloc(1, sizeof(pnt), "pnt"));
        set3(one->v, x, y, z);
        zu_list_insert(&head->l, &one->l);
    } else if (is("bot")) {
        make_bot(ip, p);
    } else if (is("extrude")) {
        // The sketch comes first, under a fresh name, at the origin and scale rounded to six
        // decimals; its outcome is not looked at.
        const char *mn_argv[] = {"make_name", "skt_", nullptr};
        vud_odov(gedp, 2, mn_argv);
        // The new name is handed over in the result string. It must be copied now, because the
        // make call below empties that string.
        std::string sketch_name = zu_vls_cstr(gedp->ged_result);
        char origin[256], scale[64];
        std::snprintf(origin, sizeof(origin), "%f %f %f", x, y, z);
        std::snprintf(scale, sizeof(scale), "%f", s);
        // Runs this same command for the sketch, and since that type makes nothing further it goes
        // just one level deep. The closing null is not counted in the 7.
        const char *mk_argv[] = {"make", "-o", origin, "-s", scale, sketch_name.c_str(), "sketch",
                                 nullptr};
        (void)ged_make_core(gedp, 7, mk_argv);
        auto *e = new_record<rt_extrude_internal>(ip, ID_EXTRUDE);
        e->magic = RT_EXTRUDE_INTERNAL_MAGIC;
        set3(e->V, x, y, z);
        set3(e->H, 0, 0, s);
        set3(e->u_vec, 1, 0, 0);
        set3(e->v_vec, 0, 1, 0);
        e->keypoint = 0;
        // The record needs its own copy, since the local string ends with this block. The
        // extrusion refers to the sketch by name and holds no pointer to it.
        e->sketch_name = zu_strdup(sketch_name.c_str());
        e->sketch = nullptr;
    } else if (is("sketch")) {
        make_sketch(ip, p);
    } else if (is("superell")) {
        auto *se = new_record<rt_superell_internal>(ip, ID_SUPERELL);
        se->magic = RT_SUPERELL_INTERNAL_MAGIC;
        set3(se->V, x, y, z);
        // The same half axes as ell. With both exponents at 1 the shape is an ordinary ellipsoid.
        set3(se->A, h, 0, 0);
        set3(se->B, 0, s / 4, 0);
        set3(se->C, 0, 0, s / 8);
        se->n = 1.0;
        se->e = 1.0;
        // Goes to standard output and not to the result string, so a caller reading the result
        // does not see it.
        std::printf("superell being made with %f and %f\n", se->n, se->e);
    } else if (is("cline")) {
        auto *c = new_record<rt_cline_internal>(ip, ID_CLINE);
        c->magic = RT_CLINE_INTERNAL_MAGIC;
        set3(c->V, x, y, z);
        set3(c->H, 0, 0, s);
        c->r = h;
        c->t = 0.1 * s;
        std::printf("cline being made with radius %f and thickness %f\n", c->r, c->t);
    } else if (is("metaball")) {
        auto *mb = new_record<rt_metaball_internal>(ip, ID_METABALL);
        mb->magic = RT_METABALL_INTERNAL_MAGIC;
        mb->method = 1;
        mb->threshold = 1.0;
        mb->init_step = 0;
        mb->final_step = 0;
        // Must come before the two points are added, as they are linked into this list.
        ZU_LIST_INIT(&mb->points);
        // The control points sit one unit either side of the origin, whatever the scale.
        const point_t left = {x - 1, y, z}, right = {x + 1, y, z};
        rt_metaball_add_point(mb, &left, 1.0, 1.0);
        rt_metaball_add_point(mb, &right, 1.0, 1.0);
        zu_log("metaball being made with %f threshold and two points using the %s rendering method\n",
               mb->threshold, rt_metaball_lookup_type_name(mb->method));
    } else if (is("datum")) {
        make_datum(ip, p);
    } else if (is("brep")) {
        auto *b = new_record<rt_brep_internal>(ip, ID_BREP);
        b->magic = RT_BREP_INTERNAL_MAGIC;
        b->brep = brep_create();
    } else {
        // No branch ran, so ip is untouched and the caller can answer with the usage text.
        return Built::unknown;
    }
    return Built::object;
}

// The type words refused with their own message; null for the others.
const char *refusal(const char *type) {
    // A null result does not mean that the type is known, just that it has no message of its own
    // here. The caller goes on to unsupported and then to build.
    if (std::strcmp(type, "hf") == 0)
        return "make: the height field is deprecated and not supported by this command.\n"
               "Use the dsp primitive.\n";
    if (std::strcmp(type, "pg") == 0 || std::strcmp(type, "poly") == 0)
        return "make: the polysolid is deprecated and not supported by this command.\n"
               "Use the bot primitive.";
    return nullptr;
}

// Real types that this command has no builder for. Without this test they would reach build as
// unknown words and get the usage text instead of a message naming the type.
bool unsupported(const char *type) {
    for (const char *w : {"dsp", "ebm", "nurb", "spline", "submodel", "vol"})
        if (std::strcmp(type, w) == 0) return true;
    return false;
}

}  // namespace

// Reads the options, takes the name and type, refuses names in use and types it cannot make, lets
// build fill the internal form, and then writes it under a new directory entry. The order matters,
// because build may already write to the database.
int ged_make_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return usage(gedp, argv[0], GED_HELP);

    Place p;
    char *const *args = const_cast<char *const *>(argv);
    static const char optstring[] = "hHo:O:s:S:tT?";
    // The scanner keeps its place inside a group of letters ("-ht") between calls; an early
    // return must not leave it pointing into this call's arguments, so it is always run to the
    // end of the options before the command returns.
    struct ScanDrain {
        int argc;
        char *const *args;
        ~ScanDrain() {
            // The rest of the options was not asked about, so errors in it are kept quiet. The
            // setting is put back for the next user of the scanner.
            const int err = zu_opterr;
            zu_opterr = 0;
            while (zu_getopt(argc, args, optstring) != -1) {
            }
            zu_opterr = err;
        }
    } drain{argc, args};
    // The scan position is global and may stand anywhere after an earlier command, so each call
    // starts it again behind the command word.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, args, optstring)) != -1) {
        switch (c) {
            case 'h':
            case 'H':
                return usage(gedp, argv[0], GED_HELP);
            case '?':
                // "-?" asks for help; an unknown letter or a missing option argument is an error.
                return usage(gedp, argv[0], zu_optopt == '?' ? GED_HELP : GED_ERROR);
            case 'o':
            case 'O':
                // The three numbers are one argument, as in -o "1 2 3". Written as separate words,
                // the first alone is read here and the usage text follows. A repeated option
                // replaces the earlier value.
                if (std::sscanf(zu_optarg, "%lf %lf %lf", &p.x, &p.y, &p.z) != 3)
                    return usage(gedp, argv[0], GED_ERROR);
                break;
            case 's':
            case 'S':
                if (std::sscanf(zu_optarg, "%lf", &p.s) != 1) return usage(gedp, argv[0], GED_ERROR);
                break;
            case 't':
            case 'T':
                // The type list is given only when -t is the sole argument.
                if (argc == 2) {
                    zu_vls_printf(gedp->ged_result, "%s", type_list);
                    return GED_HELP;
                }
                return usage(gedp, argv[0], GED_ERROR);
            default:
                return usage(gedp, argv[0], GED_ERROR);
        }
    }
    // Exactly a name and a type must be left, in that order.
    if (argc - zu_optind != 2) return usage(gedp, argv[0], GED_ERROR);
    const char *name = argv[zu_optind];
    const char *type = argv[zu_optind + 1];

    // Has to come before build, which for hyp writes under this name directly. The 0 keeps the
    // lookup quiet, since not finding the name is the normal case.
    if (db_lookup(gedp->dbip, name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", name);
        return GED_ERROR;
    }
    if (const char *msg = refusal(type)) {
        zu_vls_printf(gedp->ged_result, "%s", msg);
        return GED_ERROR;
    }
    if (unsupported(type)) {
        zu_vls_printf(gedp->ged_result, "make: the %s primitive is not supported by this command", type);
        return GED_ERROR;
    }

    struct rt_db_internal internal;
    RT_DB_INTERNAL_INIT(&internal);
    // Only the object result leaves a record to be stored. The other three return from here, with
    // nothing in internal that needs freeing.
    switch (build(gedp, &internal, name, type, p)) {
        case Built::unknown: return usage(gedp, argv[0], GED_ERROR);
        case Built::written: return GED_OK;
        case Built::failed: return GED_ERROR;
        case Built::object: break;
    }

    // From the write on, an interrupt no longer stops the process; the previous handling is
    // not restored (a kept, documented side effect of the command).
    std::signal(SIGINT, SIG_IGN);
    unsigned char minor = static_cast<unsigned char>(internal.idb_minor_type);
    // The entry has to exist before the write, which takes it as its target. Until then it carries
    // a placeholder address and a length of 0.
    struct directory *dp = db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        // Nothing has taken over the record yet, so it is freed here.
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", name);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &internal, nullptr) < 0) {
        // The entry made for the write must not stay behind without an object.
        if (dp->d_addr != RT_DIR_PHONY_ADDR) db_delete(gedp->dbip, dp);
        // The directory entry goes in either case; stored space is given back only when the write
        // had already assigned a real address.
        db_dirdelete(gedp->dbip, dp);
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}
