// The NMG object: a whole non-manifold model stored as one primitive. Its preparation for rays,
// drawing, tessellation, database bodies, text access, measures and the stash of a model into a
// database file for inspection.

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_vlist.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim_util.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <array>
#include <cmath>
#include <vector>

#include "nmg_private.h"
#include "nmg_walk_private.h"

using nmgwalk::first_child_is_edgeuse;
using nmgwalk::first_of;

// The argument appears three times in the expansion, so pass a plain point without side effects.
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace {

// Used where the caller hands in no tolerance: in rt_nmg_prep without an rt_i, and in
// rt_nmg_adjust. The second distance is the square of the first, 0.0005 * 0.0005 = 2.5e-7, and
// must change with it, because squared lengths are compared with it.
const struct zn_tol kDefaultTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
constexpr int kV4Granule = 128;
// Compared with the second byte of a version 4 record by rt_nmg_import4.
constexpr int kDiskVersion = 1;

// A null database pointer is accepted; one that is set must pass its check.
void ck_dbi(const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
}

// Checks the record and then the model behind it. Once rt_nmg_prep or rt_nmg_tess has taken the
// model the pointer is null, so a caller that may see such a record has to test it first, as
// rt_nmg_ifree does.
struct model *model_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *m = static_cast<struct model *>(ip->idb_ptr);
    NMG_CK_MODEL(m);
    return m;
}

// The record owns m from here on if it is later handed to rt_nmg_ifree. nmg_stash_model_to_file
// fills a record with a borrowed model and therefore never frees it that way.
void fill_internal(struct rt_db_internal *ip, struct model *m) {
    ip->idb_major_type = 1;
    ip->idb_type = ID_NMG;
    ip->idb_functab = &OBJ[ID_NMG];
    ip->idb_ptr = m;
}

// A model read from stored bytes is checked without ending the process: a fault is logged,
// the model freed, and the import refused.
// True when an edge runs between two vertices closer than the line maker can tell apart on
// every axis: every later step that gives the edge its line would end the process.
bool has_zero_length_edge(const struct model *m) {
    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &m->magic, &rt_vlfree);
    bool found = false;
    for (size_t i = 0; i < (size_t)edges.count && !found; i++) {
        const auto *e = static_cast<const struct edge *>(ZU_PTBL_GET(&edges, i));
        const struct edgeuse *eu = e->eu_p;
        // The ends of an edge are the vertex of one use and the vertex of its mate.
        const struct vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
        // An edge that closes on its own vertex is let through, and ends without geometry have no
        // points to compare.
        if (a == b || !a->vg_p || !b->vg_p) continue;
        const fastf_t *p = a->vg_p->coord, *q = b->vg_p->coord;
        // All three axes must agree to count as one point: ends that differ by 1e-6 in x alone are
        // still apart.
        found = fabs(p[0] - q[0]) < 1e-77 && fabs(p[1] - q[1]) < 1e-77 &&
                fabs(p[2] - q[2]) < 1e-77;
    }
    zu_ptbl_free(&edges);
    return found;
}

// On a false return m has already been freed, so the caller must drop its pointer and must not
// free it again. On true the model is unchanged and still the caller's.
bool model_is_sound(struct model *m, const char *who) {
    struct zu_vls msg = ZU_VLS_EMPTY;
    int ret = nmg_vmodel_report(m, &msg);
    // The edge test follows use, mate and vertex pointers, so it runs only after the report has
    // found nothing wrong with them.
    if (ret == 0 && has_zero_length_edge(m)) {
        zu_vls_strcat(&msg, "an edge joins two vertices at one point\n");
        ret = -1;
    }
    if (ret != 0) {
        zu_log("%s: invalid NMG model: %s", who, zu_vls_cstr(&msg));
        nmg_km(m);
    }
    zu_vls_free(&msg);
    return ret == 0;
}

// Every shell of every region, in list order.
std::vector<struct shell *> shells_of(const struct model *m) {
    // The pointers are borrowed from the model and last only as long as its shells do.
    std::vector<struct shell *> out;
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) out.push_back(s);
    }
    return out;
}

// A shell's faces as the convex polyhedron their planes bound: an ARBN record of the faces'
// outward planes, each made unit length.
struct ShellPlanes {
    rt_arbn_internal arbn;
    std::vector<std::array<double, 4>> planes;
    rt_db_internal ip;

    // Tabulates the faces of s, turns each usable plane to face outwards at unit length, and then
    // wires arbn and ip around the result, so that the ARBN functions in OBJ can measure the
    // shell.
    explicit ShellPlanes(struct shell *s) {
        struct zu_ptbl faces;
        nmg_face_tabulate(&faces, &s->l.magic, &rt_vlfree);
        for (int64_t i = 0; i < faces.count; i++) {
            auto *f = static_cast<const struct face *>(ZU_PTBL_GET(&faces, i));
            // Faces without geometry, or with geometry other than a plane, add nothing to the
            // polyhedron.
            if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) continue;
            // A flipped face's plane is its geometry's plane reversed; taking the geometry's
            // plane as it is would turn a mirrored solid's faces inwards and measure nothing.
            plane_t pl;
            HMOVE(pl, f->g.plane_p->N);
            if (f->flip) {
                VREVERSE(pl, pl);
                // The distance changes sign with the normal so that the points of the plane stay
                // the same: z = 5, held as (0, 0, 1) with distance 5, becomes (0, 0, -1) with
                // distance -5.
                pl[W] = -pl[W];
            }
            const double len = MAGNITUDE(pl);
            // A normal this short gives no direction, and dividing by its length would blow up the
            // plane.
            if (len < 2.220446049250313e-16) continue;
            // The distance is scaled along with the normal: (0, 0, 2) with distance 6 has length 2
            // and becomes (0, 0, 1) with distance 3, still the plane z = 3.
            if (fabs(len * len - 1.0) > 1.1920928955078125e-7) {
                VSCALE(pl, pl, 1.0 / len);
                pl[W] /= len;
            }
            planes.push_back({pl[X], pl[Y], pl[Z], pl[W]});
        }
        zu_ptbl_free(&faces);
        arbn.magic = RT_ARBN_INTERNAL_MAGIC;
        arbn.neqn = planes.size();
        // Taken only after the last push_back, because a growing vector moves its buffer; planes
        // must not change size after this. The cast relies on four packed doubles having the
        // layout of a plane_t.
        arbn.eqn = planes.empty() ? nullptr : reinterpret_cast<plane_t *>(planes.data());
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARBN;
        ip.idb_functab = &OBJ[ID_ARBN];
        // The record borrows the member arbn and the vector's memory, so it must not be passed to
        // a function that frees its contents.
        ip.idb_ptr = &arbn;
    }
    // A copy's ip and eqn would still point into the object it was copied from, so copying is
    // ruled out.
    ShellPlanes(const ShellPlanes &) = delete;
    ShellPlanes &operator=(const ShellPlanes &) = delete;
};

// ---- Adjust ----

struct TclList {
    int argc = 0;
    char **argv = nullptr;
    int err;
    explicit TclList(const char *text) { err = zu_argv_from_tcl_list(text, &argc, &argv); }
    ~TclList() {
        if (argv) zu_free(argv, "tcl list");
    }
    TclList(const TclList &) = delete;
    TclList &operator=(const TclList &) = delete;
};

// Returns 1, the error result of the adjust functions, so that a caller can log and leave in one
// statement.
int adjust_error(struct zu_vls *logstr, const char *msg) {
    zu_vls_strcat(logstr, msg);
    return 1;
}

// Parses a "V" value into pts; 0 or 1 with the error in logstr.
int parse_vertices(struct zu_vls *logstr, const char *text, std::vector<std::vector<double>> &pts) {
    TclList list(text);
    if (list.err) return adjust_error(logstr, "ERROR: failed to parse vertex list\n");
    if (list.argc == 0) return adjust_error(logstr, "ERROR: no vertices found\n");
    // The points are gathered here and handed over at the end, so a bad vertex leaves pts as it
    // was.
    std::vector<std::vector<double>> out;
    for (int i = 0; i < list.argc; i++) {
        fastf_t *vals = nullptr;
        int len = 0;
        const int n = rt_tcl_list_to_fastf_array(list.argv[i], &vals, &len);
        // The values are copied and the array released before any check can return; a negative
        // count is read as no values.
        std::vector<double> p(vals, vals + (n > 0 ? n : 0));
        if (vals) zu_free(vals, "array");
        // Exactly three numbers are needed: "1 2" gives n = 2 and is refused, and so is a list of
        // four.
        if (n != 3) return adjust_error(logstr, "ERROR: incorrect number of coordinates for vertex\n");
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return adjust_error(logstr, "ERROR: failed to parse vertex list\n");
        out.push_back(p);
    }
    pts = out;
    return 0;
}

}  // namespace

extern "C" {

// The box comes from the model as it stands, whatever the tolerance. The 0 is the success value
// that rt_nmg_prep tests for.
int rt_nmg_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    const struct model *m = model_of(ip);
    nmg_model_bb(*min, *max, m);
    return 0;
}

// Takes the model over from ip for the life of the soltab; rt_nmg_free releases it. If the box
// cannot be found, ip keeps its model and nothing is allocated.
int rt_nmg_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    struct model *m = model_of(ip);
    if (stp->st_meth->ft_bbox(ip, &stp->st_min, &stp->st_max, rtip ? &rtip->rti_tol : &kDefaultTol))
        return 1;
    // The bounding sphere is centred in the box with half its diagonal as radius: a box from the
    // origin to (2, 4, 4) has the centre (1, 2, 2), the diagonal 6 and the radius 3.
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    vect_t diag;
    VSUB2(diag, stp->st_max, stp->st_min);
    stp->st_aradius = stp->st_bradius = 0.5 * MAGNITUDE(diag);
    auto *nmg = static_cast<nmg_specific *>(zu_calloc(1, sizeof(nmg_specific), "nmg_specific"));
    nmg->nmg_smagic = NMG_SPEC_START_MAGIC;
    nmg->nmg_emagic = NMG_SPEC_END_MAGIC;
    nmg->nmg_model = m;
    // The soltab's record now owns the model; leaving the pointer in ip would let rt_nmg_ifree
    // free it under the ray code.
    ip->idb_ptr = nullptr;
    nmg->manifolds = nmg_manifolds(m);
    stp->st_specific = nmg;
    return 0;
}

void rt_nmg_print(const struct soltab *stp) {
    const auto *nmg = static_cast<const nmg_specific *>(stp->st_specific);
    nmg_pr_m(nmg->nmg_model);
}

// Only the hit point is worked out, as the ray start plus the distance times the direction;
// hit_normal is not written here.
void rt_nmg_norm(struct hit *hitp, struct soltab *, struct xray *rp) {
    if (!hitp || !rp) return;
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

void rt_nmg_uv(struct application *, struct soltab *, struct hit *, struct uv_coords *) {}

// The surface counts as flat, so both curvatures are zero and any direction at right angles to the
// normal will do. hit_normal must therefore be set before this call.
void rt_nmg_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    cvp->c1 = cvp->c2 = 0.0;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

// Releases what rt_nmg_prep gathered: the model, the manifold table and the record. st_specific is
// cleared at the end, so a second call returns at once.
void rt_nmg_free(struct soltab *stp) {
    auto *nmg = static_cast<nmg_specific *>(stp->st_specific);
    if (!nmg) return;
    nmg_km(nmg->nmg_model);
    if (nmg->manifolds) zu_free(nmg->manifolds, "nmg manifolds");
    nmg->nmg_smagic = 0;
    zu_free(nmg, "nmg_specific");
    stp->st_specific = nullptr;
}

// The model already consists of edges and faces, so the tolerances and the view play no part in
// the drawing.
int rt_nmg_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *,
                const struct zn_tol *, const struct zview *) {
    struct model *m = model_of(ip);
    nmg_m_to_vlist(vhead, m, 0, &rt_vlfree);
    return 0;
}

// Moves the record's own model into m instead of copying it. With no region to give, *r is null,
// the result is -1 and ip keeps its model.
int rt_nmg_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *, const struct zn_tol *tol) {
    struct model *lm = model_of(ip);
    NMG_CK_MODEL(m);
    if (ZU_LIST_IS_EMPTY(&lm->r_hd)) {
        *r = nullptr;
        return -1;
    }
    // The caller receives a single region, so the others are merged into the first one. The loop
    // ends because each merge takes the next region off the list.
    struct nmgregion *first = first_of<struct nmgregion>(&lm->r_hd);
    while (first->l.forw != &lm->r_hd)
        nmg_merge_regions(first, reinterpret_cast<struct nmgregion *>(first->l.forw), tol);
    *r = first;
    nmg_merge_models(m, lm);
    // The merge has used up the record's model, so the pointer is dropped before rt_nmg_ifree
    // could free it again.
    ip->idb_ptr = nullptr;
    return 0;
}

int rt_nmg_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    // Two bytes are the least that can be read here: the marker 'N' and the version after it.
    if (!ep->ext_buf || ep->ext_nbytes < 2 || ep->ext_buf[0] != 'N') {
        zu_log("rt_nmg_import4: defective record\n");
        return -1;
    }
    // The byte is read as signed, so a stored 255 is logged as version -1.
    const int version = (signed char)ep->ext_buf[1];
    if (version != kDiskVersion) {
        zu_log("rt_nmg_import4:  expected NMG '.g' format version %d, got version %d, aborting.\n",
               kDiskVersion, version);
        return -1;
    }
    // A null matrix stands for no transformation.
    struct model *m = nmg_import(ep, mat ? mat : zn_mat_identity, 4);
    if (!m) return -1;
    // model_is_sound frees a model it refuses, so nothing is left to release on this return.
    if ((rt_debug || nmg_debug) && !model_is_sound(m, "rt_nmg_import4")) return -1;
    // The record is filled only now, so a refused import leaves ip without a model from this call.
    fill_internal(ip, m);
    return 0;
}

// No marker or version byte is looked at here: the body goes straight to nmg_import, with the
// identity in place of a null matrix. As in rt_nmg_import4, ip is filled last.
int rt_nmg_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    struct model *m = nmg_import(ep, mat ? mat : zn_mat_identity, 5);
    if (!m) return -1;
    if (!(rt_debug == 0 && nmg_debug != 0) && !model_is_sound(m, "rt_nmg_import5")) return -1;
    fill_internal(ip, m);
    return 0;
}

int rt_nmg_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ck_dbi(dbip);
    if (ip->idb_type != ID_NMG) return -1;
    struct model *m = model_of(ip);
    struct zu_vls msg = ZU_VLS_EMPTY;
    // The report returns its findings as text, so a faulty model is refused with a message and
    // nothing is written to ep. The message is released on both paths.
    if (nmg_vmodel_report(m, &msg) != 0) {
        zu_log("rt_nmg_export4: invalid NMG model: %s", zu_vls_cstr(&msg));
        zu_vls_free(&msg);
        return -1;
    }
    zu_vls_free(&msg);
    return nmg_export(ep, m, local2mm, kV4Granule);
}

// The last argument of nmg_export is 0 for this format, where the version 4 body passes
// kV4Granule. rt_nmg_mat uses the same form, at scale 1.0, for its round trip.
int rt_nmg_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ck_dbi(dbip);
    if (ip->idb_type != ID_NMG) return -1;
    return nmg_export(ep, model_of(ip), local2mm, 0);
}

void rt_nmg_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    // A null pointer is normal here: rt_nmg_prep and rt_nmg_tess leave one behind when they take
    // the model.
    if (ip->idb_ptr) nmg_km(model_of(ip));
    ip->idb_ptr = nullptr;
}

int rt_nmg_describe(struct zu_vls *str, const struct rt_db_internal *ip, int, double) {
    const struct model *m = model_of(ip);
    zu_vls_printf(str, "n-Manifold Geometry solid (NMG) maxindex=%ld\n", (long)m->maxindex);
    return 0;
}

// Writes the model as text, such as "nmg V { { 0 0 0 } ... } F { { 0 1 2 } }", where the numbers
// in F are positions in the vertex table. With attr "V" only the points are written, without the
// outer words; any other name is an error.
int rt_nmg_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    struct model *m = model_of(ip);
    if (attr && strcmp(attr, "V") != 0) {
        zu_vls_strcat(logstr, "Unrecognized parameter\n");
        return 1;
    }
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, &rt_vlfree);
    int ret = 0;
    // The text is built aside, so that logstr receives either the whole result or just the error
    // message.
    struct zu_vls out = ZU_VLS_EMPTY;
    if (!attr) zu_vls_strcat(&out, "nmg V {");
    for (int64_t i = 0; i < verts.count && ret == 0; i++) {
        const auto *v = static_cast<const struct vertex *>(ZU_PTBL_GET(&verts, i));
        // Skipping such a vertex would shift the numbers that the faces use, so the whole request
        // fails.
        if (!v->vg_p) {
            ret = 1;
            break;
        }
        zu_vls_printf(&out, " { %.25g %.25g %.25g }", V3ARGS(v->vg_p->coord));
    }
    if (ret == 0 && !attr) {
        zu_vls_strcat(&out, " }");
        const struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            const struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) {
                const struct faceuse *fu;
                ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                    // A face has two uses, one for each side; taking only this one writes it once.
                    if (fu->orientation != OT_SAME) continue;
                    zu_vls_strcat(&out, " F {");
                    const struct loopuse *lu;
                    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                        // A loop that is a single vertex is written as a bare number without
                        // braces, as the 4 in "F { { 0 1 2 3 } 4 }".
                        if (!first_child_is_edgeuse(lu)) {
                            const auto *vu = first_of<const struct vertexuse>(&lu->down_hd);
                            zu_vls_printf(&out, " %jd",
                                          (intmax_t)zu_ptbl_locate(&verts, vu->v_p));
                            continue;
                        }
                        zu_vls_strcat(&out, " {");
                        const struct edgeuse *eu;
                        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)
                            zu_vls_printf(&out, " %jd",
                                          (intmax_t)zu_ptbl_locate(&verts, eu->vu_p->v_p));
                        zu_vls_strcat(&out, " }");
                    }
                    zu_vls_strcat(&out, " }");
                }
            }
        }
    }
    // The table is needed up to here, because the face loops look up vertex numbers in it.
    zu_ptbl_free(&verts);
    if (ret)
        zu_vls_strcat(logstr, "Vertex has no geometry\n");
    else
        zu_vls_vlscat(logstr, &out);
    zu_vls_free(&out);
    return ret;
}

// Works in two passes over the name and value pairs: the first reads the points, the second builds
// faces that refer to them by index, so F may come before V in the arguments. New faces are added
// to what the model already holds.
int rt_nmg_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc, const char **argv) {
    struct model *m = model_of(ip);
    std::vector<std::vector<double>> pts;
    bool have_vertices = false;
    for (int i = 0; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "V") != 0) continue;
        // Each V replaces the points of the one before it, so the last one counts.
        if (parse_vertices(logstr, argv[i + 1], pts)) return 1;
        have_vertices = true;
    }
    // Without points the first name decides the message, and an empty argument list succeeds
    // without changing the model.
    if (!have_vertices) {
        for (int i = 0; i < argc; i += 2) {
            if (strcmp(argv[i], "F") == 0)
                return adjust_error(logstr, "ERROR: cannot set faces without vertices\n");
            return adjust_error(logstr, "ERROR: Unrecognized parameter, must be V or F\n");
        }
        return 0;
    }
    // A slot stays null until a face uses its point, so points that no face names never become
    // vertices. The slots' addresses are given to nmg_cmface, so the vector must keep its size.
    std::vector<struct vertex *> verts(pts.size(), nullptr);
    struct shell *s = nullptr;
    bool made_faces = false;
    // Every exit from here on goes through this, errors included, so that faces made before a bad
    // argument still get points, planes and bounds. The order matters: planes are computed from
    // the points, and the bounds come last.
    auto finish = [&](int ret) {
        for (size_t k = 0; k < verts.size(); k++)
            if (verts[k] && !verts[k]->vg_p) nmg_vertex_gv(verts[k], pts[k].data());
        if (s && made_faces) {
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
                if (fu->orientation == OT_SAME) nmg_calc_face_g(fu, &rt_vlfree);
        }
        nmg_rebound(m, &kDefaultTol);
        return ret;
    };
    for (int i = 0; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "V") == 0) continue;
        if (strcmp(argv[i], "F") != 0)
            return finish(adjust_error(logstr, "ERROR: Unrecognized parameter, must be V or F\n"));
        TclList loops(argv[i + 1]);
        if (loops.err) return finish(adjust_error(logstr, "ERROR: failed to parse face list\n"));
        if (loops.argc == 0) return finish(adjust_error(logstr, "ERROR: no face loops found\n"));
        // All faces of one call go into the same shell, the first of the first region; a model
        // without regions gets a region and a shell first.
        if (!s) {
            if (ZU_LIST_IS_EMPTY(&m->r_hd)) nmg_mrsv(m);
            struct nmgregion *r = first_of<struct nmgregion>(&m->r_hd);
            s = first_of<struct shell>(&r->s_hd);
        }
        struct faceuse *fu = nullptr;
        for (int l = 0; l < loops.argc; l++) {
            int *idx = nullptr;
            int len = 0;
            const int n = rt_tcl_list_to_int_array(loops.argv[l], &idx, &len);
            // A loop needs three corners in the vertex list, and no edge of it may be shorter
            // than the distance tolerance (the model's edges would have no direction).
            bool ok = n >= 3;
            // The indices are checked before the next loop reads pts with them: with 4 points, 0
            // to 3 pass and 4 is refused.
            for (int k = 0; ok && k < n; k++) ok = idx[k] >= 0 && (size_t)idx[k] < verts.size();
            // The modulo brings in the closing edge: with n = 3, k = 2 is compared with corner 0.
            // Two equal neighbours in the list have distance zero and are refused here too.
            for (int k = 0; ok && k < n; k++) {
                const double *a = pts[idx[k]].data(), *b = pts[idx[(k + 1) % n]].data();
                ok = DIST_PNT_PNT_SQ(a, b) >= kDefaultTol.dist_sq;
            }
            if (!ok) {
                if (idx) zu_free(idx, "array");
                return finish(adjust_error(logstr, "ERROR: unable to parse face list\n"));
            }
            // The first loop makes the face; the loops after it are added with the opposite
            // orientation, as holes.
            if (!fu) {
                std::vector<struct vertex **> vp(n);
                // nmg_cmface gets the addresses of the slots and puts the vertices it makes into
                // the empty ones, so later faces that name the same index share the vertex.
                for (int k = 0; k < n; k++) vp[k] = &verts[idx[k]];
                fu = nmg_cmface(s, vp.data(), n);
                made_faces = made_faces || fu != nullptr;
            } else {
                // This call takes vertex pointers instead of slot addresses, so new vertices come
                // back in lv and must be carried over to verts below.
                std::vector<struct vertex *> lv(n);
                for (int k = 0; k < n; k++) lv[k] = verts[idx[k]];
                nmg_add_loop_to_face(s, fu, lv.data(), n, OT_OPPOSITE);
                // An index repeated in the loop gets a new vertex each time: every one made
                // gets its point here, the first is kept for later faces.
                for (int k = 0; k < n; k++) {
                    if (lv[k] && !lv[k]->vg_p) nmg_vertex_gv(lv[k], pts[idx[k]].data());
                    if (!verts[idx[k]]) verts[idx[k]] = lv[k];
                }
            }
            zu_free(idx, "array");
        }
    }
    return finish(0);
}

// The new object is an empty model without regions, whatever size is asked for; rt_nmg_adjust can
// fill it.
void rt_nmg_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double) {
    RT_CK_DB_INTERNAL(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_NMG;
    ip->idb_functab = ftp;
    ip->idb_ptr = nmg_mm();
}

int rt_nmg_params(struct rt_parameter_set *, const struct rt_db_internal *) {
    return 0;
}

// Adds to *area without setting it first, so the caller must start it at zero.
void rt_nmg_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const struct model *m = model_of(ip);
    for (struct shell *s : shells_of(m)) {
        ShellPlanes sp(s);
        // Four planes are the least that can enclose a volume, as in a tetrahedron; a shell with
        // fewer adds nothing.
        if (sp.planes.size() < 4) continue;
        fastf_t a = 0.0;
        OBJ[ID_ARBN].ft_surf_area(&a, &sp.ip);
        *area += a;
    }
}

// Adds each shell's volume to *vol, which the caller must have set to zero.
void rt_nmg_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const struct model *m = model_of(ip);
    for (struct shell *s : shells_of(m)) {
        ShellPlanes sp(s);
        if (sp.planes.size() < 4) continue;
        fastf_t v = 0.0;
        OBJ[ID_ARBN].ft_volume(&v, &sp.ip);
        *vol += v;
    }
}

void rt_nmg_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const struct model *m = model_of(ip);
    // The origin is what stays when there is no shell, or when the first shell has fewer than four
    // planes.
    VSETALL(*cent, 0.0);
    std::vector<struct shell *> shells = shells_of(m);
    if (shells.empty()) return;
    ShellPlanes sp(shells.front());
    if (sp.planes.size() < 4) return;
    OBJ[ID_ARBN].ft_centroid(cent, &sp.ip);
}

// Transforms the model by a round trip through its version 5 bytes, since nmg_import applies a
// matrix while reading. A null rop or matrix counts as nothing to do and succeeds.
int rt_nmg_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat) return 0;
    if (rop != ip) {
        zu_log("rt_nmg_mat:  alignment of points between multiple NMGs is unsupported - input NMG "
               "must be the same as the output NMG.\n");
        return 1;
    }
    struct model *m = model_of(rop);
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (nmg_export(&ext, m, 1.0, 0) != 0) return 1;
    struct model *moved = nmg_import(&ext, mat, 5);
    // Released before the test, so that a failed import does not leak the bytes.
    zu_free_external(&ext);
    if (!moved) return 1;
    // The old model is freed only once its replacement exists; on the earlier returns rop still
    // holds it.
    nmg_km(m);
    rop->idb_ptr = moved;
    return 0;
}

// Writes m as the object error.s into a new version 5 file. Failures are logged and the function
// returns nothing, so a caller cannot tell from the call whether the file was written.
void nmg_stash_model_to_file(const char *filename, const struct model *m, const char *title) {
    zu_log("nmg_stash_model_to_file('%s', %p, %s)\n", filename ? filename : "(null)",
           (const void *)m, title ? title : "(null)");
    NMG_CK_MODEL(m);
    nmg_vmodel(m);
    if (!filename) {
        errno = EINVAL;
        perror("nmg_stash_model_to_file");
        return;
    }
    struct db_i *dbip = db_create(filename, 5);
    if (!dbip) {
        perror(filename);
        return;
    }
    struct rt_wdb *fp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
    if (!fp) {
        perror(filename);
        db_close(dbip);
        return;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // The const is cast away only to fill the record. The record is never freed with its contents,
    // so the model stays the caller's.
    fill_internal(&intern, const_cast<struct model *>(m));
    // The whole v5 object, header and body, is what the writer stores.
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // Set only when both conversion and write succeed; every outcome still releases the bytes and
    // closes the database.
    bool written = false;
    const int major = DB5_MAJORTYPE_ZARVIK;
    if (rt_db_cvt_to_external5(&ext, "error.s", &intern, 1.0, dbip, nullptr, major) < 0)
        zu_log("wdb_export4(%s): solid export failure\n", "error.s");
    else if (wdb_export_external(fp, &ext, "error.s", RT_DIR_SOLID, ID_NMG) < 0)
        zu_log("wdb_export_external failure(%s)\n", "error.s");
    else
        written = true;
    zu_free_external(&ext);
    db_close(dbip);
    if (written) zu_log("nmg_stash_model_to_file(): wrote error.s to '%s'\n", filename);
}

}  // extern "C"
