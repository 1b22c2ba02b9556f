// The polysolid: its version 4 records, preparation into a fan of triangles per polygon, ray
// intersection with the repair of odd hit counts, drawing, tessellation, measures and the
// conversion to a BoT.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_recover.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <algorithm>
#include <atomic>

// Preparation cuts polygons into triangles that share the first corner and chains them on
// st_specific. The shot walks that chain, sorts the hits by distance, drops doubled ones, evens
// out an odd count and pairs neighbours into segments. Normals are stored with the hits, so the
// later normal routine has nothing left to compute. Drawing, tessellation, measures and the BoT
// conversion read the polygon record directly and need no preparation, while the version 4 reader
// and writer move that record to and from fixed-size blocks.
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace {

constexpr size_t kRecord = 128;       // one header or data record
constexpr size_t kMaxCorners = 5;     // room in a data record
constexpr size_t kCornerOffset = 4;   // the first corner point of a data record
// A corner is three 4-byte floats, so five of them fill bytes 4 to 63, and five normals fill 64 to
// 123 of the 128.
constexpr size_t kNormalOffset = 64;  // the first corner normal of a data record
// Reaching this number ends the walk over the triangles, so the hits kept are the first found
// along the chain, not the nearest ones.
constexpr size_t kMaxHits = 128;
constexpr double kDefaultDist = 0.0005;  // the distance tolerance without an instance      // candidate hits a ray collects
// Room for the repair of odd hit counts: every hit may gain a fictitious partner.
constexpr size_t kHitRoom = 2 * kMaxHits;

// One triangle of a polygon's fan, ready for rays.
struct tri_specific {
    point_t tri_A;
    vect_t tri_BA;
    vect_t tri_CA;
    // Its length is twice the triangle's area. The intersection test needs it unscaled, because
    // the weights it compares carry the same factor.
    vect_t tri_wn;  // (B - A) x (C - A)
    vect_t tri_N;   // tri_wn of unit length
    int tri_surfno;
    // Preparation pushes at the front, so the chain runs from the last triangle made to the first.
    tri_specific *tri_forw;
};

const char *solid_name(const struct soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// A vector within 2^-23 of unit length as it is, one shorter than 2^-52 as zero, any other
// divided by its length.
void unitize(vect_t v) {
    const double f = MAGSQ(v);
    // The comparison is on the squared length, so near 1 the length itself may be off by only
    // about half this amount. Such a vector keeps its exact bits.
    if (fabs(f - 1.0) <= 1.1920928955078125e-7) return;
    // Comparing squares needs no root, and leaving here with a zero vector keeps the division
    // below from blowing up on a vanishing length.
    if (f < 2.220446049250313e-16 * 2.220446049250313e-16) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / sqrt(f));
}

// A null database pointer is accepted; only one that is given has its magic number checked.
void ck_dbi(const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
}

// Going through a byte array means p needs no alignment. On a little-endian host 00 00 80 3F reads
// as 1.0 without swap, and 3F 80 00 00 does with it.
float read_float(const unsigned char *p, bool swap) {
    unsigned char b[4];
    for (int i = 0; i < 4; i++) b[i] = swap ? p[3 - i] : p[i];
    float f;
    memcpy(&f, b, 4);
    return f;
}

// Writes the host's byte order, which read_float takes back with swap off. Narrowing to single
// precision means a round trip keeps only about seven digits.
void write_float(unsigned char *p, double v) {
    const float f = (float)v;
    memcpy(p, &f, 4);
}

// The index is not checked, so callers compare it with npts first.
const fastf_t *corner(const rt_pg_face_internal &f, size_t j) {
    return &f.verts[3 * j];
}

// The corner's value printed by the description: scaled and snapped to an integer within
// 2^-23 of it.
double snap(double v) {
    const double r = rint(v);
    // Adding 0.0 turns the -0.0 that rint gives for a tiny negative value into +0.0, so that it
    // prints as 0 and not -0.
    if (fabs(v - r) < 1.1920928955078125e-7) return r + 0.0;
    return v;
}

// Fills *rec with the hit of the ray at triangle t, or answers false.
bool hit_triangle(const tri_specific *t, const struct xray *rp, struct hit *rec) {
    // The weights alpha (along B - A) and beta (along C - A) stay multiplied by |dn|, so the
    // inside tests need no division. With A (0,0,0), B (1,0,0), C (0,1,0) and a ray from (0.25,
    // 0.5, 5) along -Z, dn is -1, x is (0.5, -0.25, 0), alpha becomes 0.25 and beta 0.5; their sum
    // 0.75 does not exceed 1, and the distance is -5 / -1 = 5.
    const double dn = VDOT(t->tri_wn, rp->r_dir);
    const double abs_dn = fabs(dn);
    // A ray parallel to the plane would divide by zero further down.
    if (abs_dn < 1e-39) return false;
    vect_t w, x;
    VSUB2(w, t->tri_A, rp->r_pt);
    VCROSS(x, w, rp->r_dir);
    double alpha = VDOT(t->tri_CA, x);
    // Alpha is negated for a negative dn and beta for a positive one, which makes both positive
    // inside the triangle whichever side the ray comes from.
    if (dn < 0.0) alpha = -alpha;
    if (alpha < 0.0 || alpha > abs_dn) return false;
    double beta = VDOT(t->tri_BA, x);
    if (dn > 0.0) beta = -beta;
    if (beta < 0.0 || beta > abs_dn) return false;
    if (alpha + beta > abs_dn) return false;
    // The record is touched only once the hit is certain, so after a miss the shot can offer the
    // same slot to the next triangle.
    memset(rec, 0, sizeof(*rec));
    rec->hit_magic = RT_HIT_MAGIC;
    rec->hit_dist = VDOT(w, t->tri_wn) / dn;
    VJOIN1(rec->hit_point, rp->r_pt, rec->hit_dist, rp->r_dir);
    VMOVE(rec->hit_normal, t->tri_N);
    rec->hit_surfno = t->tri_surfno;
    return true;
}

// A copy of h facing the other way.
struct hit reversed(const struct hit &h) {
    struct hit r = h;
    VREVERSE(r.hit_normal, h.hit_normal);
    return r;
}

// One count for the whole process and all polysolids, atomic because rays may be shot from several
// threads. The first six odd rays print their full hit list; the lines about fictitious hits are
// printed regardless.
std::atomic<int> odd_hit_warnings{0};

// Shot step 8: makes an odd hit count even by fictitious entries and exits.
void repair_odd_hits(struct hit *hits, size_t &nhits, const struct soltab *stp,
                     const struct xray *rp) {
    if (odd_hit_warnings.fetch_add(1) < 6) {
        zu_log("rt_pg_shot(%s): WARNING %zu hits:\n", solid_name(stp), nhits);
        zu_log("\tray start = (%g %g %g) ray dir = (%g %g %g)\n", V3ARGS(rp->r_pt),
               V3ARGS(rp->r_dir));
        for (size_t i = 0; i < nhits; i++) {
            if (VDOT(hits[i].hit_normal, rp->r_dir) < 0.0)
                zu_log("\tentrance at dist=%f (%g %g %g)\n", hits[i].hit_dist,
                       V3ARGS(hits[i].hit_point));
            else
                zu_log("\texit at dist=%f (%g %g %g)\n", hits[i].hit_dist,
                       V3ARGS(hits[i].hit_point));
        }
    }
    // Shifts the tail up by one place. The caller must have checked that a free slot is left, as
    // the loop condition below does before each pass.
    auto insert = [&](size_t at, const struct hit &h) {
        memmove(&hits[at + 1], &hits[at], (nhits - at) * sizeof(struct hit));
        hits[at] = h;
        nhits++;
    };
    bool prev_entry = false;
    // Along a ray entries and exits should alternate. An exit without an entry gets a reversed
    // copy of itself in front, and a second entry in a row gets an exit copied from the first:
    // entry 1, entry 3, exit 5 becomes entry 1, exit 1, entry 3, exit 5.
    for (size_t i = 0; i < nhits && nhits < kHitRoom; i++) {
        const bool entry = VDOT(hits[i].hit_normal, rp->r_dir) < 0.0;
        if (!entry && !prev_entry) {
            insert(i, reversed(hits[i]));
            zu_log("\t\tadding fictitious entry at %f (%s)\n", hits[i].hit_dist, solid_name(stp));
            // The insertion moved the hit just judged one place on; stepping over it keeps it from
            // being judged twice.
            i++;
        } else if (entry && prev_entry) {
            insert(i, reversed(hits[i - 1]));
            zu_log("\t\tadding fictitious exit at %f (%s)\n", hits[i].hit_dist, solid_name(stp));
            i++;
        }
        prev_entry = entry;
    }
    // A trailing entry passes the loop unpaired: entry 1, exit 2, entry 3 is still odd and gains
    // an exit at 3. Above 127 hits the last one is dropped instead of a partner being added.
    if (nhits & 1) {
        if (nhits > kMaxHits - 1) {
            nhits--;
        } else {
            hits[nhits] = reversed(hits[nhits - 1]);
            nhits++;
            zu_log("\t\tadding fictitious hit at %f (%s)\n", hits[nhits - 1].hit_dist,
                   solid_name(stp));
        }
    }
}

// The null tests let this release a record whose import stopped half-way, since faces not yet read
// still hold the zero pointers of their allocation.
void free_polys(rt_pg_internal *pgp) {
    for (size_t i = 0; pgp->polys && i < pgp->npoly; i++) {
        if (pgp->polys[i].verts) zu_free(pgp->polys[i].verts, "pg verts[]");
        if (pgp->polys[i].norms) zu_free(pgp->polys[i].norms, "pg norms[]");
    }
    if (pgp->polys) zu_free(pgp->polys, "pg poly[]");
    pgp->polys = nullptr;
    pgp->npoly = 0;
}

}  // namespace

extern "C" {

int rt_pg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    // The box starts inside out, so the first corner sets both ends. A solid without corners keeps
    // these infinities.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        for (size_t j = 0; j < f.npts; j++) VMINMAX(*min, *max, corner(f, j));
    }
    return 0;
}

int rt_pg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    const double d = rtip ? rtip->rti_tol.dist : kDefaultDist;
    if (rt_pg_bbox(ip, &stp->st_min, &stp->st_max, nullptr) != 0) return -1;

    tri_specific *head = nullptr;
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        if (f.npts < 3) continue;
        // The triangles are (0, j-1, j), so a pentagon gives (0,1,2), (0,2,3) and (0,3,4). This
        // covers a convex polygon exactly.
        for (size_t j = 2; j < f.npts; j++) {
            const fastf_t *a = corner(f, 0), *b = corner(f, j - 1), *c = corner(f, j);
            vect_t ba, ca, cb, wn;
            VSUB2(ba, b, a);
            VSUB2(ca, c, a);
            VSUB2(cb, c, b);
            VCROSS(wn, ba, ca);
            // The one tolerance is held against three edge lengths and also against the cross
            // product, which is twice an area. At 0.0005 a right triangle with legs of 0.01 passes
            // on its edges but is dropped, its cross product being 0.0001 long.
            if (MAGNITUDE(ba) < d || MAGNITUDE(cb) < d || MAGNITUDE(ca) < d ||
                MAGNITUDE(wn) < d) {
                if (rt_debug & 0x80) zu_log("pg(%s): degenerate facet\n", solid_name(stp));
                continue;
            }
            auto *t = static_cast<tri_specific *>(zu_calloc(1, sizeof(tri_specific), "tri_specific"));
            VMOVE(t->tri_A, a);
            VMOVE(t->tri_BA, ba);
            VMOVE(t->tri_CA, ca);
            VMOVE(t->tri_wn, wn);
            VMOVE(t->tri_N, wn);
            unitize(t->tri_N);
            t->tri_forw = head;
            head = t;
        }
    }
    // An empty chain means that no triangle was allocated, so there is nothing to release on this
    // failure.
    if (!head) {
        zu_log("pg(%s):  no faces\n", solid_name(stp));
        return -1;
    }
    stp->st_specific = head;
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t half;
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    // The first radius is half the longest side of the box, the second half its diagonal, which
    // encloses the whole box: sides 2, 4, 4 give 2 and 3.
    stp->st_aradius = std::max(half[X], std::max(half[Y], half[Z]));
    stp->st_bradius = MAGNITUDE(half);
    return 0;
}

int rt_pg_shot(struct soltab *stp, struct xray *rp, struct application *ap, struct seg *seghead) {
    const auto *tris = static_cast<const tri_specific *>(stp->st_specific);
    struct hit hits[kHitRoom];
    size_t nhits = 0;
    for (const tri_specific *t = tris; t; t = t->tri_forw) {
        if (!hit_triangle(t, rp, &hits[nhits])) continue;
        if (++nhits >= kMaxHits) {
            zu_log("rt_pg_shot(%s): too many hits (%zu)\n", solid_name(stp), nhits);
            break;
        }
    }
    if (nhits == 0) return 0;
    // Both the removal of doubles and the pairing below look only at neighbours, so the hits must
    // be in order of distance first.
    std::sort(hits, hits + nhits,
              [](const struct hit &a, const struct hit &b) { return a.hit_dist < b.hit_dist; });

    const double tol = (ap && ap->a_rt_i) ? ap->a_rt_i->rti_tol.dist : kDefaultDist;
    // A ray through the edge shared by two triangles meets both at one distance. If both are
    // entries or both exits, the product is positive and the second goes: entries at 2 and 2 with
    // an exit at 5 leave 2 and 5. An entry and an exit at the same distance both stay. The index
    // does not advance after a removal, so a third double is compared too.
    for (size_t i = 0; i + 1 < nhits;) {
        const double dd = hits[i].hit_dist - hits[i + 1].hit_dist;
        if (dd > -tol && dd < tol &&
            VDOT(hits[i].hit_normal, rp->r_dir) * VDOT(hits[i + 1].hit_normal, rp->r_dir) > 0.0) {
            memmove(&hits[i + 1], &hits[i + 2], (nhits - i - 2) * sizeof(struct hit));
            nhits--;
        } else {
            i++;
        }
    }
    // A lone hit counts as a miss. This has to come before the parity test, which would otherwise
    // hand it to the repair and produce a segment of no thickness.
    if (nhits == 1) return 0;
    if (nhits & 1) repair_odd_hits(hits, nhits, stp, rp);

    // Segments come from the ray's own resource, or from the global one when the application
    // brings none.
    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    for (size_t i = 0; i + 1 < nhits; i += 2) {
        struct seg *segp;
        RT_GET_SEG(segp, resp);
        segp->seg_in = hits[i];
        segp->seg_out = hits[i + 1];
        segp->seg_stp = stp;
        zu_list_insert(&seghead->l, &segp->l);
    }
    // By now the count is even, and it is the number of hits, two for each segment added.
    return (int)nhits;
}

void rt_pg_print(const struct soltab *stp) {
    const auto *t = static_cast<const tri_specific *>(stp->st_specific);
    if (!t) {
        zu_log("pg(%s):  no faces\n", solid_name(stp));
        return;
    }
    for (; t; t = t->tri_forw) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "A", V3ARGS(t->tri_A));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "B-A", V3ARGS(t->tri_BA));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "C-A", V3ARGS(t->tri_CA));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "BA x CA", V3ARGS(t->tri_wn));
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "Normal", V3ARGS(t->tri_N));
        zu_log("\n");
    }
}

// hit_triangle has already stored the point and the unit normal, so only the magic number is
// checked.
void rt_pg_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    (void)stp;
    (void)rp;
}

void rt_pg_uv(struct application *, struct soltab *, struct hit *, struct uv_coords *uvp) {
    uvp->uv_u = uvp->uv_v = 0.0;
    uvp->uv_du = uvp->uv_dv = 0.0;
}

// Faces are flat, so both curvatures are zero and any direction perpendicular to the normal will
// do as the principal one.
void rt_pg_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_pg_free(struct soltab *stp) {
    auto *t = static_cast<tri_specific *>(stp->st_specific);
    while (t) {
        // The link must be read before the triangle that holds it is freed.
        tri_specific *next = t->tri_forw;
        zu_free(t, "tri_specific");
        t = next;
    }
    stp->st_specific = nullptr;
}

int rt_pg_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *,
               const struct zn_tol *, const struct zview *) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        // Without corners, npts - 1 would wrap around to a huge index.
        if (f.npts == 0) continue;
        // Starting from the last corner closes the outline without an extra line: a triangle moves
        // to 2, then draws to 0, 1 and 2.
        zv_vlist_append(&rt_vlfree, vhead, corner(f, f.npts - 1), ZV_VLIST_LINE_MOVE);
        for (size_t j = 0; j < f.npts; j++)
            zv_vlist_append(&rt_vlfree, vhead, corner(f, j), ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

int rt_pg_plot_poly(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *,
                    const struct zn_tol *) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        if (f.npts < 3) continue;
        // The facet normal comes from the first three corners, not from the stored corner normals.
        // If those three lie on one line, unitize makes it zero.
        vect_t ab, ac, n;
        VSUB2(ab, corner(f, 1), corner(f, 0));
        VSUB2(ac, corner(f, 2), corner(f, 0));
        VCROSS(n, ab, ac);
        unitize(n);
        zv_vlist_append(&rt_vlfree, vhead, n, ZV_VLIST_POLY_START);
        zv_vlist_append(&rt_vlfree, vhead, corner(f, f.npts - 1), ZV_VLIST_POLY_MOVE);
        // The loop stops one corner early because the closing command carries the last one: four
        // corners give move 3, draw 0, 1, 2, end 3.
        for (size_t j = 0; j + 1 < f.npts; j++)
            zv_vlist_append(&rt_vlfree, vhead, corner(f, j), ZV_VLIST_POLY_DRAW);
        zv_vlist_append(&rt_vlfree, vhead, corner(f, f.npts - 1), ZV_VLIST_POLY_END);
    }
    return 0;
}

int rt_pg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
               const struct zg_tess_tol *, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<struct shell *>((*r)->s_hd.forw);
    // max_npts sizes both arrays, so it must be no smaller than the npts of any face. The lower
    // bound of 1 keeps the allocations from being empty.
    const size_t room = std::max<size_t>(pgp->max_npts, 1);
    auto *verts = static_cast<struct vertex **>(
        zu_calloc(room, sizeof(struct vertex *), "pg_tess verts[]"));
    auto *vertp = static_cast<struct vertex ***>(
        zu_calloc(room, sizeof(struct vertex **), "pg_tess vertp[]"));
    // nmg_cmface receives the address of each slot, so it can fill in the vertices that the lookup
    // left null; the code after it relies on the slots being set.
    for (size_t i = 0; i < room; i++) vertp[i] = &verts[i];
    int ret = 0;
    // A stored polygon may name one point twice in a row; the edge between the two gets no
    // length and the NMG routines end the process on it. The shell is built under the worker's
    // recovery point so that such a polysolid fails to tessellate instead.
    const bool intact = nmg_recovering([&] {
        for (size_t p = 0; p < pgp->npoly; p++) {
            const rt_pg_face_internal &f = pgp->polys[p];
            if (f.npts < 3) continue;
            // Looking for an existing vertex within tolerance first is what lets neighbouring
            // polygons share vertices rather than lie side by side unconnected.
            for (size_t j = 0; j < f.npts; j++) verts[j] = nmg_find_pnt_in_shell(s, corner(f, j), tol);
            struct faceuse *fu = nmg_cmface(s, vertp, (int)f.npts);
            if (!fu) {
                zu_log("rt_pg_tess() nmg_cmface failed, skipping face %zu\n", p);
                continue;
            }
            // A vertex found in the shell already has its point; only new ones receive
            // coordinates. This must precede nmg_calc_face_g, which works out the plane from them.
            for (size_t j = 0; j < f.npts; j++)
                if (!verts[j]->vg_p) nmg_vertex_gv(verts[j], corner(f, j));
            if (nmg_calc_face_g(fu, &rt_vlfree)) {
                nmg_pr_fu_briefly(fu, "");
                ret = -1;
                break;
            }
        }
        // Bounds and normals are worked out only for a shell whose faces were completed without a
        // plane failure.
        if (ret == 0) {
            nmg_region_a(*r, tol);
            nmg_fix_normals(s, &rt_vlfree, tol);
        }
    });
    // A recovery leaves the lambda at an arbitrary step, when ret may still be 0. The two arrays
    // belong to the outer function and are thus freed on either path. The region stays in *r even
    // when -1 is returned.
    if (!intact) ret = -1;
    zu_free(verts, "pg_tess verts[]");
    zu_free(vertp, "pg_tess vertp[]");
    return ret;
}

int rt_pg_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                  const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    const unsigned char *rec = ep->ext_buf;
    if (!rec || ep->ext_nbytes < 1 || rec[0] != 'P') {
        zu_log("rt_pg_import4: defective header record\n");
        return -1;
    }
    // A negative version in the database header selects swapped bytes; without a database the
    // floats are taken in host order.
    const bool swap = dbip && dbip->i && dbip->i->dbi_version < 0;
    ip->idb_major_type = 1;
    ip->idb_type = ID_POLY;
    ip->idb_functab = &OBJ[ID_POLY];
    auto *pgp = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
    pgp->magic = RT_PG_INTERNAL_MAGIC;
    // Attached before the checks below, so that after a failure the caller can still reach the
    // partly read record and release it.
    ip->idb_ptr = pgp;

    if (ep->ext_nbytes < 2 * kRecord) {
        zu_log("rt_pg_import4: polysolid with no polygons!\n");
        return -1;
    }
    // Integer division ignores an incomplete last record: 300 bytes after the header give 2
    // polygons.
    pgp->npoly = (ep->ext_nbytes - kRecord) / kRecord;
    pgp->polys = static_cast<rt_pg_face_internal *>(
        zu_calloc(pgp->npoly, sizeof(rt_pg_face_internal), "rt_pg_face_internal"));
    pgp->max_npts = 0;
    if (!mat) mat = zn_mat_identity;
    for (size_t i = 0; i < pgp->npoly; i++) {
        const unsigned char *d = rec + (i + 1) * kRecord;
        // Read as signed, a count byte of 200 becomes -56 and is caught by the test for negative
        // counts.
        const int count = (signed char)d[1];
        // A count outside the record's five corners is refused: nothing beyond it is read.
        if (d[0] != 'Q' || count < 0 || count > (int)kMaxCorners) {
            zu_log("rt_pg_import4: defective data record\n");
            return -1;
        }
        rt_pg_face_internal &f = pgp->polys[i];
        f.npts = (size_t)count;
        // The extra element keeps the allocation from being empty for a polygon with no corners.
        f.verts = static_cast<fastf_t *>(zu_calloc(3 * f.npts + 1, sizeof(fastf_t), "pg verts[]"));
        f.norms = static_cast<fastf_t *>(zu_calloc(3 * f.npts + 1, sizeof(fastf_t), "pg norms[]"));
        for (size_t j = 0; j < f.npts; j++) {
            point_t pt;
            vect_t n;
            for (int k = 0; k < 3; k++) {
                // The y of corner 2 lies at 4 + 4 * 7 = 32, and that of its normal at 64 + 28 =
                // 92.
                pt[k] = read_float(d + kCornerOffset + 4 * (3 * j + k), swap);
                n[k] = read_float(d + kNormalOffset + 4 * (3 * j + k), swap);
            }
            // Points take the whole matrix including its translation; normals are directions and
            // leave the translation out.
            MAT4X3PNT(&f.verts[3 * j], mat, pt);
            MAT4X3VEC(&f.norms[3 * j], mat, n);
        }
        pgp->max_npts = std::max(pgp->max_npts, f.npts);
    }
    // A polygon of fewer than three corners is accepted among others, and preparation and
    // tessellation skip it. The solid is refused only if no polygon has three.
    if (pgp->max_npts <= 2) {
        zu_log("rt_pg_import4: polysolid with all polygons of less than %zu vertices!\n",
               pgp->max_npts);
        return -1;
    }
    return 0;
}

int rt_pg_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                  const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    if (ip->idb_type != ID_POLY) return -1;
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    ep->ext_nbytes = (pgp->npoly + 1) * kRecord;
    // The buffer comes zeroed, so the unused part of the header and the corners a polygon lacks
    // are written as zeros.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "pg external"));
    ep->ext_buf[0] = 'P';
    for (size_t i = 0; i < pgp->npoly; i++) {
        const rt_pg_face_internal &f = pgp->polys[i];
        // Six corners would take 72 bytes from offset 4 and run into the normals at 64. On this
        // failure the buffer stays in ep, for the caller to release.
        if (f.npts < 3 || f.npts > kMaxCorners) {
            zu_log("rt_pg_export4:  unable to support npts=%zu\n", f.npts);
            return -1;
        }
        unsigned char *d = ep->ext_buf + (i + 1) * kRecord;
        d[0] = 'Q';
        d[1] = (unsigned char)f.npts;
        for (size_t j = 0; j < f.npts; j++) {
            for (int k = 0; k < 3; k++) {
                // Only positions are converted by local2mm; a normal has no unit of length.
                write_float(d + kCornerOffset + 4 * (3 * j + k), f.verts[3 * j + k] * local2mm);
                write_float(d + kNormalOffset + 4 * (3 * j + k), f.norms[3 * j + k]);
            }
        }
    }
    zu_log("DEPRECATED:  The 'poly' primitive is no longer supported.  Use the 'bot' or 'nmg' "
           "polygonal mesh instead.\n");
    zu_log("\tTo convert polysolids to BOT primitives, use 'dbupgrade'.\n");
    return 0;
}

void rt_pg_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pgp = static_cast<rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    free_polys(pgp);
    pgp->magic = 0;
    zu_free(pgp, "pg ifree");
    ip->idb_ptr = nullptr;
}

int rt_pg_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                   double mm2local) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    char buf[256];
    zu_vls_strcat(str, "polygon solid with no topology (POLY)\n");
    snprintf(buf, sizeof(buf), "\t%ld polygons (faces)\n", (long)pgp->npoly);
    zu_vls_strcat(str, buf);
    snprintf(buf, sizeof(buf), "\tMost complex face has %lu vertices\n",
             (unsigned long)pgp->max_npts);
    zu_vls_strcat(str, buf);
    if (pgp->npoly && pgp->polys[0].npts) {
        const fastf_t *v = corner(pgp->polys[0], 0);
        snprintf(buf, sizeof(buf), "\tFirst vertex (%g, %g, %g)\n", snap(v[X] * mm2local),
                 snap(v[Y] * mm2local), snap(v[Z] * mm2local));
        zu_vls_strcat(str, buf);
    }
    // The short form ends after the counts and the first vertex.
    if (!verbose) return 0;
    for (size_t i = 0; i < pgp->npoly; i++) {
        const rt_pg_face_internal &f = pgp->polys[i];
        snprintf(buf, sizeof(buf), "\tPolygon %lu: (%lu pts)\n", (unsigned long)i,
                 (unsigned long)f.npts);
        zu_vls_strcat(str, buf);
        for (size_t j = 0; j < f.npts; j++) {
            const fastf_t *v = &f.verts[3 * j], *n = &f.norms[3 * j];
            snprintf(buf, sizeof(buf), "\t\tV (%g, %g, %g)\n\t\t N (%g, %g, %g)\n",
                     snap(v[X] * mm2local), snap(v[Y] * mm2local), snap(v[Z] * mm2local),
                     snap(n[X] * mm2local), snap(n[Y] * mm2local), snap(n[Z] * mm2local));
            zu_vls_strcat(str, buf);
        }
    }
    return 0;
}

int rt_pg_params(struct rt_parameter_set *, const struct rt_db_internal *) {
    return 0;
}

void rt_pg_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    double sum = 0.0;
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        // A fan triangle and the origin span a tetrahedron whose signed volume is a sixth of this
        // triple product. On a closed solid with consistent winding the parts outside cancel, and
        // the final fabs accepts either winding. For the tetrahedron on the origin and the three
        // unit points, only the face away from the origin counts, giving 1 / 6.
        for (size_t j = 2; j < f.npts; j++) {
            vect_t c;
            VCROSS(c, corner(f, j - 1), corner(f, j));
            sum += VDOT(corner(f, 0), c);
        }
    }
    *vol = fabs(sum) / 6.0;
}

void rt_pg_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    double sum = 0.0;
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        for (size_t j = 2; j < f.npts; j++) {
            vect_t b, c, x;
            VSUB2(b, corner(f, j - 1), corner(f, 0));
            VSUB2(c, corner(f, j), corner(f, 0));
            VCROSS(x, b, c);
            // Half the cross product is the area of one fan triangle: legs 3 and 4 at a right
            // angle give 12 and so 6. The sum is exact for convex polygons.
            sum += 0.5 * MAGNITUDE(x);
        }
    }
    *area = sum;
}

const char *rt_pg_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                           const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const auto *pgp = static_cast<const rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    // A null name asks for the default. The result is either the caller's own string or this
    // literal, so it must not be freed.
    const char *key = keystr ? keystr : "V";
    if (strcmp(key, "V") != 0) return nullptr;
    if (!pgp->npoly || !pgp->polys[0].npts) return nullptr;
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, corner(pgp->polys[0], 0));
    return key;
}

int rt_pg_to_bot(struct rt_db_internal *ip, const struct zn_tol *tol, struct resource *) {
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_POLY) {
        zu_log("ERROR: rt_pt_to_bot() called with a non-polysolid!!!\n");
        return -1;
    }
    auto *pgp = static_cast<rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    if (pgp->npoly == 0 || pgp->max_npts == 0) return -1;

    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    // A polygon adds each of its corners at most once, so this room suffices as long as max_npts
    // is right; unlike the faces, this array is never enlarged.
    bot->vertices = static_cast<fastf_t *>(
        zu_calloc(pgp->npoly * pgp->max_npts * 3, sizeof(fastf_t), "BOT vertices"));
    bot->faces = static_cast<int *>(zu_calloc(pgp->npoly * 3 * 3, sizeof(int), "BOT faces"));
    // Counted in triangles: three per polygon are enough for a pentagon, and larger polygons make
    // the array double when it fills up.
    size_t face_room = pgp->npoly * 3;
    // The tolerance must not be null here; there is no default as there is in preparation.
    const double d = tol->dist;
    auto add_vertex = [&](const fastf_t *p) {
        VMOVE(&bot->vertices[3 * bot->num_vertices], p);
        return (int)bot->num_vertices++;
    };
    for (size_t p = 0; p < pgp->npoly; p++) {
        const rt_pg_face_internal &f = pgp->polys[p];
        if (f.npts < 3) continue;
        int v0 = -1, last_third = -1;
        size_t last_j = 0;
        for (size_t j = 2; j < f.npts; j++) {
            const fastf_t *a = corner(f, 0), *b = corner(f, j - 1), *c = corner(f, j);
            vect_t ba, ca, bc, x;
            VSUB2(ba, b, a);
            VSUB2(ca, c, a);
            VSUB2(bc, b, c);
            VCROSS(x, ba, ca);
            if (MAGNITUDE(ba) < d || MAGNITUDE(ca) < d || MAGNITUDE(bc) < d || MAGNITUDE(x) < d)
                continue;
            int vb;
            if (v0 < 0) {
                v0 = add_vertex(a);
                vb = add_vertex(b);
            } else {
                // The third corner of the triangle before is the second of this one, unless that
                // triangle was skipped. If (0,2,3) of a pentagon is degenerate, corners 0, 1, 2
                // get indices 0 to 2, then corners 3 and 4 are added as 3 and 4, giving the faces
                // (0,1,2) and (0,3,4).
                vb = (last_j == j - 1) ? last_third : add_vertex(b);
            }
            const int vc = add_vertex(c);
            if (bot->num_faces >= face_room) {
                face_room *= 2;
                bot->faces = static_cast<int *>(
                    zu_realloc(bot->faces, face_room * 3 * sizeof(int), "BOT faces"));
            }
            int *fc = &bot->faces[3 * bot->num_faces++];
            fc[0] = v0;
            fc[1] = vb;
            fc[2] = vc;
            last_third = vc;
            last_j = j;
        }
    }
    // Polygons brought their own copies of shared corners. Those have to be merged first, because
    // faces can be recognised as equal only once they use the same indices.
    rt_bot_vertex_fuse(bot, tol);
    rt_bot_face_fuse(bot);

    // The old record is released only now, since the loop read its corners to the end. Until this
    // point a failure leaves ip as it was; from here it is refilled in place and owns the BoT.
    rt_db_free_internal(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_BOT;
    ip->idb_functab = &OBJ[ID_BOT];
    ip->idb_ptr = bot;
    return 0;
}

}  // extern "C"
