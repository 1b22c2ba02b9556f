// Face intersection state: the 2D frame of one face (or edge) with its per-vertex cache of
// projected coordinates, and the two lists of vertexuses on the line of intersection, each use
// paired with a dual use of its vertex in the other face.
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "inter/inter_private.h"

using nmg_inter::face_plane;
using nmg_inter::faceuse_plane;
using nmg_inter::polysect_dbg;
using nmg_inter::vertex_pt;

namespace {

// The 2D cache that the last record to build one owns. The module keeps the cache itself rather
// than a pointer to the record: the record lives in its creator's frame, which a caught fatal
// stop may already have unwound when nmg_isect2d_final_cleanup runs.
fastf_t *last_vert2d = nullptr;

// Forgets the cache when it is the one the module holds.
void forget_cache(const fastf_t *cache) {
    // The null test keeps a record without a cache from matching an empty slot, and a cache that
    // belongs to another record leaves the held pointer alone.
    if (cache && cache == last_vert2d) last_vert2d = nullptr;
}

// The face of a faceuse or the edge of an edgeuse; NULL for any other record.
const uint32_t *assoc_obj(const uint32_t *assoc_use) {
    if (!assoc_use) return nullptr;
    // The result is the shared face or edge rather than the use passed in, so either faceuse of
    // one face gives the same pointer. The cache can therefore be matched by comparing addresses,
    // whichever side the caller holds.
    if (*assoc_use == NMG_FACEUSE_MAGIC) {
        const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(assoc_use);
        NMG_CK_FACE(fu->f_p);
        return &fu->f_p->l.magic;
    }
    if (*assoc_use == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(assoc_use);
        NMG_CK_EDGE(eu->e_p);
        return &eu->e_p->magic;
    }
    return nullptr;
}

// Accepts null so that the mismatch report in nmg_get_2d_vertex can still print when twod or the
// object is not set.
const char *magic_name(const uint32_t *p) {
    return p ? zu_identify_magic(*p) : "NULL";
}

// Prints the plane as N·p = d, with the fourth entry on the right-hand side. The projection set-up
// relies on the same sign convention when it takes -n[3] as its z offset.
void log_plane(const char *label, const plane_t pl) {
    zu_log("%s %gx + %gy + %gz = %g\n", label, pl[0], pl[1], pl[2], pl[3]);
}

// Marks cache entries [from, to) as not computed.
void clear_entries(fastf_t *cache, size_t from, size_t to) {
    // Each entry is three numbers: x, y and a flag. The flag is -1.0 while nothing is stored and
    // 0.0 once the projection is. The range is half open, so from = 200 starts writing at
    // cache[600].
    for (size_t i = from; i < to; i++) {
        cache[3 * i] = 0.0;
        cache[3 * i + 1] = 0.0;
        cache[3 * i + 2] = -1.0;
    }
}

void ck_ptbl(const struct zu_ptbl *t) {
    ZU_CK_MAGIC(t, ZU_PTBL_MAGIC, "zu_ptbl");
}

// Resizes a distance array to n entries, the entries from `from` on set to unknown.
fastf_t *grow_mag(fastf_t *mag, size_t from, size_t n, const char *label) {
    // The block may move when it grows, so no pointer into mag1 or mag2 may be kept across an
    // insertion. MAX_FASTF marks a slot whose distance is not known.
    mag = static_cast<fastf_t *>(mag ? zu_realloc(mag, n * sizeof(fastf_t), label)
                                     : zu_malloc(n * sizeof(fastf_t), label));
    for (size_t i = from; i < n; i++) mag[i] = MAX_FASTF;
    return mag;
}

// Only logs, and changes nothing. A length equal to the count already counts as too small, because
// the next new entry would have no slot. A null l2 is allowed here and is left out of the test.
void warn_small_mag(const struct nmg_inter_struct *is) {
    bool small = is->mag_len <= static_cast<size_t>(is->l1->count);
    if (is->l2 && is->mag_len <= static_cast<size_t>(is->l2->count)) small = true;
    if (small) zu_log("Array for distances to vertexuses is too small (%zu)\n", is->mag_len);
}

// Inserts vu into `list` (once) and records its distance in the list's array when known,
// growing both distance arrays as the list fills them.
void insert_with_dist(struct nmg_inter_struct *is, struct zu_ptbl *list, bool first,
                      const struct vertexuse *vu, fastf_t dist) {
    // A use that is already listed keeps its position, and a later known distance overwrites the
    // earlier one. Passing MAX_FASTF leaves whatever the slot holds, so listing a use again
    // without a distance does not erase a known one.
    ck_ptbl(list);
    zu_ptbl_ins_unique(list, const_cast<struct vertexuse *>(vu));
    // One length serves both arrays, so both grow even when only one list has filled up. With a
    // length of 8, the insertion that brings a list to 8 entries doubles both to 16, and slots 8
    // to 15 start as MAX_FASTF.
    if (static_cast<size_t>(list->count) >= is->mag_len) {
        const size_t old = is->mag_len;
        if (old) {
            is->mag_len = 2 * old;
        } else {
            // On first use there is no length to double, so it comes from the lists. The insertion
            // above has already happened, so the sum is at least 1 and the new length at least 2.
            size_t sum = static_cast<size_t>(is->l1->count);
            if (is->l2) sum += static_cast<size_t>(is->l2->count);
            is->mag_len = 2 * sum;
        }
        is->mag1 = grow_mag(is->mag1, old, is->mag_len, "is->mag1");
        is->mag2 = grow_mag(is->mag2, old, is->mag_len, "is->mag2");
    }
    if (dist < MAX_FASTF) {
        // The distance is stored at the position of the use in its own list, so mag1 runs parallel
        // to l1 and mag2 to l2. Reordering a list without its array would break that pairing.
        const int64_t i = zu_ptbl_locate(list, vu);
        if (i >= 0) (first ? is->mag1 : is->mag2)[i] = dist;
    }
}

// Whether vu hangs in faceuse fu, directly in one of its loops or under an edgeuse of one.
bool vu_in_fu(const struct vertexuse *vu, const struct faceuse *fu) {
    // A vertexuse can also hang straight from a shell, which falls through to false. A loop's
    // parent may be a shell instead of a faceuse; the address comparison then simply fails to
    // match fu.
    const uint32_t up = *vu->up.magic_p;
    if (up == NMG_LOOPUSE_MAGIC) return vu->up.lu_p->up.fu_p == fu;
    if (up == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu = vu->up.eu_p;
        // A wire edgeuse has the shell as its parent, so the parent's magic must be checked before
        // it is read as a loopuse.
        return *eu->up.magic_p == NMG_LOOPUSE_MAGIC && eu->up.lu_p->up.fu_p == fu;
    }
    return false;
}

}  // namespace

// Sets up the projection and an empty cache for one face or edge; nmg_get_2d_vertex fills the
// cache as vertices are asked for. Whatever cache the record had is freed when the object changes,
// so going back to an earlier face means projecting its vertices again.
void nmg_isect2d_prep(struct nmg_inter_struct *is, const uint32_t *assoc_use) {
    NMG_CK_INTER_STRUCT(is);
    ZN_CK_TOL(&is->tol);

    const uint32_t *this_obj = assoc_obj(assoc_use);
    if (!this_obj) zu_bomb("nmg_isect2d_prep() bad assoc_use magic\n");
    // Same face or edge as last time: matrix and cached points stay as they are. Coordinates
    // changed since then are not noticed; nmg_isect2d_cleanup clears twod and so forces a rebuild.
    if (this_obj == is->twod) return;

    // Start a new cache for this face or edge
    last_vert2d = nullptr;
    if (is->vert2d) {
        forget_cache(is->vert2d);
        zu_free(is->vert2d, "vert2d");
    }
    is->vert2d = nullptr;
    is->twod = nullptr;

    const struct model *m = nmg_find_model(assoc_use);
    // Entries are addressed by the vertex's index in the model, not by its place in the face. The
    // doubling leaves room for vertices created during the intersection: a maxindex of 100 gives
    // 200 entries, or 600 numbers, and index 199 still fits.
    is->maxindex = 2 * static_cast<size_t>(m->maxindex);
    is->vert2d = static_cast<fastf_t *>(zu_malloc(is->maxindex * 3 * sizeof(fastf_t), "vert2d[]"));
    last_vert2d = is->vert2d;

    if (*assoc_use == NMG_FACEUSE_MAGIC) {
        const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(assoc_use);
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        is->twod = &f->l.magic;
        plane_t n;
        // The normal comes from the face and its flip, not from the faceuse passed in, so both
        // faceuses of a face share one 2D frame.
        face_plane(n, f);
        if (polysect_dbg()) {
            zu_log("nmg_isect2d_prep(f=%p) flip=%d\n", (const void *)f, f->flip);
            log_plane("N", n);
        }
        const vect_t to = {0.0, 0.0, 1.0};
        zn_mat_fromto(is->proj, n, to, &is->tol);

        // Put the centre of the face's box at the 2D origin and the plane at z = 0
        point_t c;
        VADD2(c, f->min_pt, f->max_pt);
        VSCALE(c, c, 0.5);
        fastf_t *p = is->proj;
        // The rotation turns the normal to +z, and these offsets then move the rotated box centre
        // to x = y = 0. With an identity rotation, plane (0, 0, 1, 2) and centre (5, 5, 2), the
        // offsets are -5, -5 and -2, and the point (6, 5, 2) becomes (1, 0, 0).
        const fastf_t w = p[12] * c[0] + p[13] * c[1] + p[14] * c[2] + p[15];
        p[3] = -(p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3]) / w;
        p[7] = -(p[4] * c[0] + p[5] * c[1] + p[6] * c[2] + p[7]) / w;
        // After the rotation a point on the plane has z = n[3], so this offset makes the projected
        // z the signed distance from the plane. The off-plane test in nmg_get_2d_vertex depends on
        // that.
        p[11] = -n[3];
    } else {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(assoc_use);
        zu_log("2d prep for edgeuse\n");
        is->twod = &eu->e_p->magic;
        const struct edge_g_lseg *eg = eu->g.lseg_p;
        NMG_CK_EDGE_G_LSEG(eg);
        const vect_t to = {1.0, 0.0, 0.0};
        zn_mat_fromto(is->proj, eg->e_dir, to, &is->tol);
        is->proj[3] = -eg->e_pt[0];
        is->proj[7] = -eg->e_pt[1];
        is->proj[11] = -eg->e_pt[2];
    }

    clear_entries(is->vert2d, 0, is->maxindex);
}

// Returns the vertex's coordinates in the current 2D frame, from the cache when it can and by
// projecting and storing them otherwise. The z it hands back is 0.0 in either case.
void nmg_get_2d_vertex(point_t v2d, struct vertex *v, struct nmg_inter_struct *is,
                       const uint32_t *assoc_use) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEX(v);

    // Preparation happens here only when there is no cache at all. A cache for a different face is
    // not replaced but ends in the fatal mismatch below, so callers that change faces must call
    // nmg_isect2d_prep first.
    if (!is->vert2d) nmg_isect2d_prep(is, assoc_use);

    const uint32_t *this_obj = assoc_obj(assoc_use);
    if (!this_obj) {
        zu_log("nmg_get_2d_vertex - this is NULL\n");
        zu_bomb("nmg_get_2d_vertex:  2d association mismatch\n");
    }
    if (this_obj != is->twod) {
        zu_log("nmg_get_2d_vertex(, assoc_use=%p %s) this_obj=%p %s, is->twod=%p %s\n",
               (const void *)assoc_use, magic_name(assoc_use), (const void *)this_obj,
               magic_name(this_obj), (const void *)is->twod, magic_name(is->twod));
        zu_bomb("nmg_get_2d_vertex:  2d association mismatch\n");
    }

    if (!v->vg_p) {
        zu_log("nmg_get_2d_vertex: v=%p, assoc_use=%p, null vg_p\n", (void *)v,
               (const void *)assoc_use);
        zu_bomb("nmg_get_2d_vertex:  vertex with no geometry!\n");
    }
    const fastf_t *pt = v->vg_p->coord;

    // A vertex made after the cache was built: grow the cache once to 4x the model's size
    if (v->index < 0 || static_cast<size_t>(v->index) >= is->maxindex) {
        const struct model *m = nmg_find_model(assoc_use);
        zu_log("nmg_get_2d_vertex:  v=%p, v->index=%ld, is->maxindex=%zu, m->maxindex=%ld\n",
               (void *)v, (long)v->index, is->maxindex, (long)m->maxindex);
        // An index outside the model's own range cannot come from a vertex that was merely added
        // later, so growing the cache would not help and the call stops. Past this test the index
        // is below m->maxindex, and four times that is sure to hold it.
        if (v->index < 0 || v->index >= m->maxindex) {
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "3d vertex", pt[0], pt[1], pt[2]);
            zu_bomb("nmg_get_2d_vertex:  array overrun\n");
        }
        const size_t old = is->maxindex;
        is->maxindex = 4 * static_cast<size_t>(m->maxindex);
        if (polysect_dbg()) {
            zu_log("nmg_get_2d_vertex() extending vert2d array from %d to %zu points (m max=%ld)\n",
                   (int)old, is->maxindex, (long)m->maxindex);
        }
        // Ownership is tested before the reallocation, while the old address can still be
        // compared. The module's pointer must then follow the block, or the final cleanup would
        // free an address that is no longer valid.
        const bool held = is->vert2d == last_vert2d;
        is->vert2d = static_cast<fastf_t *>(
            zu_realloc(is->vert2d, is->maxindex * 3 * sizeof(fastf_t), "vert2d[]"));
        if (held) last_vert2d = is->vert2d;
        // Entries below the old size keep their stored points. Going from 200 to 1040 entries,
        // only 200 to 1039 are marked as not computed.
        clear_entries(is->vert2d, old, is->maxindex);
    }

    // Taken after any growth, since reallocation may have moved the cache.
    fastf_t *entry = is->vert2d + 3 * v->index;
    if (fabs(entry[2]) < SMALL_FASTF) {
        v2d[0] = entry[0];
        v2d[1] = entry[1];
        v2d[2] = 0.0;
        return;
    }

    // Project with the homogeneous division
    const fastf_t *p = is->proj;
    const fastf_t W = p[12] * pt[0] + p[13] * pt[1] + p[14] * pt[2] + p[15];
    const fastf_t X = (p[0] * pt[0] + p[1] * pt[1] + p[2] * pt[2] + p[3]) / W;
    const fastf_t Y = (p[4] * pt[0] + p[5] * pt[1] + p[6] * pt[2] + p[7]) / W;
    const fastf_t Z = (p[8] * pt[0] + p[9] * pt[1] + p[10] * pt[2] + p[11]) / W;
    // Stored before the plane test below, so that test runs only the first time a vertex is
    // projected; later calls return from the cache above.
    entry[0] = X;
    entry[1] = Y;
    entry[2] = 0.0;
    v2d[0] = X;
    v2d[1] = Y;
    v2d[2] = 0.0;

    // A point off the plane of the face means the caller mixed up faces
    const fastf_t tol_dist = is->tol.dist;
    // Z is in model units because the matrix only rotates and shifts, so it can be held against
    // the distance tolerance directly.
    if (!NEAR_ZERO(Z, tol_dist)) {
        const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(assoc_use);
        NMG_CK_FACEUSE(fu);
        plane_t n;
        faceuse_plane(n, fu);
        const fastf_t d = VDOT(n, pt) - n[3];
        zu_log(
            "nmg_get_2d_vertex ERROR #%ld (%g %g %g) becomes (%g, %g)\n\t%g != zero, "
            "dist3d=%g, %g*tol\n",
            (long)v->index, pt[0], pt[1], pt[2], X, Y, Z, d, d / tol_dist);
        // Being slightly off the plane is logged and tolerated. With a tolerance of 0.005, a point
        // 0.01 away is reported and processing goes on, while one 0.06 away exceeds both the
        // tolerance and ten times it, and is fatal.
        if (!NEAR_ZERO(d, tol_dist) && !NEAR_ZERO(Z, 10 * tol_dist)) {
            zu_log("nmg_get_2d_vertex(, assoc_use=%p) f=%p, is->twod=%p\n", (const void *)assoc_use,
                   (void *)fu->f_p, (const void *)is->twod);
            log_plane("fu->f_p N", n);
            zu_bomb("3D->2D point projection error\n");
        }
    }

    if (polysect_dbg()) {
        zu_log("2d #%ld (%g %g %g) becomes (%g, %g) %g\n", (long)v->index, pt[0], pt[1], pt[2], X,
               Y, Z);
    }
}

// The module's pointer is dropped before the free so that the final cleanup cannot release the
// same block. Clearing twod matters too: otherwise the next preparation for the same face would
// return early with no cache. Calling this twice in a row is harmless.
void nmg_isect2d_cleanup(struct nmg_inter_struct *is) {
    NMG_CK_INTER_STRUCT(is);
    forget_cache(is->vert2d);
    if (is->vert2d) zu_free(is->vert2d, "vert2d");
    is->vert2d = nullptr;
    is->twod = nullptr;
}

// Does nothing when nmg_isect2d_cleanup has already released the held cache, because that leaves
// the module's pointer null.
void nmg_isect2d_final_cleanup(void) {
    // Only the cache is touched: the record that built it may be gone. Clearing the pointer
    // first makes a second call (or a later cleanup of a live owner) unable to free it again.
    fastf_t *cache = last_vert2d;
    last_vert2d = nullptr;
    if (cache) zu_free(cache, "vert2d");
}

// Finds or creates a use of v in fu, trying the least intrusive way first: an existing use, then
// splitting edges, then a separate single-vertex loop. The last two change the face's topology, so
// a caller walking its loops or edges must expect new members.
struct vertexuse *nmg_make_dualvu(struct vertex *v, struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    ZN_CK_TOL(tol);
    const bool dbg = polysect_dbg();

    if (dbg) zu_log("nmg_make_dualvu(v=%p, fu=%p)\n", (void *)v, (void *)fu);

    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        if (vu_in_fu(vu, fu)) {
            if (dbg) zu_log("\tdualvu already exists (%p)\n", (void *)vu);
            return vu;
        }
    }

    // Split every edge of the face that passes through the vertex
    if (dbg) zu_log("\tLooking for an edge to split\n");
    const fastf_t *pt = vertex_pt(v);
    struct edgeuse *new_eu = nullptr;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        // A loop of a single vertex has no edge to split, and if that vertex were v, the scan
        // above would already have returned it.
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            const fastf_t *a = vertex_pt(eu->vu_p->v_p);
            const fastf_t *b = vertex_pt(eu->eumate_p->vu_p->v_p);
            if (dbg) {
                zu_log("\tChecking eu %p (%f %f %f) <-> (%f %f %f)\n", (void *)eu, a[0], a[1], a[2],
                       b[0], b[1], b[2]);
            }
            fastf_t dist = 0.0;
            point_t pca;
            const int code = zg_dist_pnt3_lseg3(&dist, pca, a, b, pt, tol);
            if (dbg) zu_log("zg_dist_pnt3_lseg3 returns %d, dist=%f\n", code, dist);
            // Only code 0 leads to a split. The search does not stop at the first hit, so every
            // edge through the point ends up sharing v.
            if (code != 0) continue;
            if (dbg) zu_log("nmg_make_dualvu is splitting eu %p at v %p\n", (void *)eu, (void *)v);
            // The next edgeuse of the loop is the new piece, starting at v
            new_eu = nmg_esplit(v, eu, 1);
        }
    }
    // When several edges were split, this is the use from the last one. The others also belong to
    // v and fu, and a later call may return any of them from the first scan.
    if (new_eu) return new_eu->vu_p;

    // No edge passes through the vertex: give it a loop of its own in the face
    struct loopuse *new_lu = nmg_mlv(&fu->l.magic, v, OT_BOOLPLACE);
    // The new loop holds one vertexuse and no edgeuses, so the first item under it can be read
    // directly as a vertexuse.
    struct vertexuse *new_vu = reinterpret_cast<struct vertexuse *>(new_lu->down_hd.forw);
    if (dbg) {
        zu_log("nmg_make_dualvu is making a self_loop (lu=%p, vu=%p) for v=%p\n", (void *)new_lu,
               (void *)new_vu, (void *)v);
    }
    nmg_loop_a(new_lu->l_p, tol);
    return new_vu;
}

// Puts vu on the list of its own shell and a use of the same vertex in the other shell on the
// other list, both with the same distance. The two may land at different positions, so entries are
// paired by vertex and not by index. Returns the use on the other side, whether passed in, found
// or created.
struct vertexuse *nmg_enlist_vu(struct nmg_inter_struct *is, const struct vertexuse *vu,
                                struct vertexuse *dualvu, fastf_t dist) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    if (dualvu) {
        NMG_CK_VERTEXUSE(dualvu);
        if (vu == dualvu) zu_bomb("nmg_enlist_vu() vu == dualvu\n");
    }
    ck_ptbl(is->l1);
    warn_small_mag(is);

    struct shell *sv = nmg_find_s_of_vu(vu);
    struct faceuse *fuv = nmg_find_fu_of_vu(vu);

    struct shell *duals;
    struct faceuse *dualfu;
    struct zu_ptbl *dual_list;
    bool dual_first;
    const char *which;
    // The shell of vu decides which list, face and shell count as the dual side. Shell 1 is tested
    // first.
    if (sv == is->s1) {
        insert_with_dist(is, is->l1, true, vu, dist);
        duals = is->s2;
        dualfu = is->fu2;
        dual_list = is->l2;
        dual_first = false;
        which = "shell 1";
        if (is->fu1 && is->fu1->s_p != is->s1) zu_bomb("nmg_enlist_vu() fu1/s1 mismatch\n");
        // Also covers wires: when fu1 is null, vu must not belong to any face either.
        if (fuv != is->fu1) {
            zu_log("fuv=%p, fu1=%p, fu2=%p\n", (void *)fuv, (void *)is->fu1, (void *)is->fu2);
            zu_log("\tvu=%p (%p)\n", (const void *)vu, (const void *)vu->up.magic_p);
            zu_bomb("nmg_enlist_vu() vu/fu1 mismatch\n");
        }
    } else if (sv == is->s2) {
        insert_with_dist(is, is->l2, false, vu, dist);
        duals = is->s1;
        dualfu = is->fu1;
        dual_list = is->l1;
        dual_first = true;
        which = "shell 2";
        if (is->fu2 && is->fu2->s_p != is->s2) zu_bomb("nmg_enlist_vu() fu2/s2 mismatch\n");
        if (fuv != is->fu2) {
            zu_log("fuv=%p, fu1=%p, fu2=%p\n", (void *)fuv, (void *)is->fu1, (void *)is->fu2);
            zu_log("\tvu=%p (%p)\n", (const void *)vu, (const void *)vu->up.magic_p);
            zu_bomb("nmg_enlist_vu() vu/fu2 mismatch\n");
        }
    } else {
        zu_log("nmg_enlist_vu(vu=%p, dv=%p) sv=%p, s1=%p, s2=%p\n", (const void *)vu,
               (void *)dualvu, (void *)sv, (void *)is->s1, (void *)is->s2);
        zu_bomb("nmg_enlist_vu: vu is not in s1 or s2\n");
    }

    if (dualvu) {
        // A dual supplied by the caller has to name the same vertex and lie in the opposite shell,
        // and in the opposite face when there is one. Otherwise the lists would pair uses that do
        // not meet.
        if (vu->v_p != dualvu->v_p) zu_bomb("nmg_enlist_vu() dual vu has different vertex\n");
        if (nmg_find_s_of_vu(dualvu) != duals) {
            zu_log("nmg_enlist_vu(vu=%p, dv=%p) sv=%p, s1=%p, s2=%p, sdual=%p\n", (const void *)vu,
                   (void *)dualvu, (void *)sv, (void *)is->s1, (void *)is->s2, (void *)duals);
            zu_bomb("nmg_enlist_vu() dual vu shell mismatch\n");
        }
        if (dualfu && nmg_find_fu_of_vu(dualvu) != dualfu)
            zu_bomb("nmg_enlist_vu() dual vu has wrong fu\n");
    }

    if (dualfu) {
        if (dualfu->s_p != duals) zu_bomb("nmg_enlist_vu() dual fu's shell is not dual's shell?\n");
        if (!dualvu) {
            dualvu = nmg_make_dualvu(vu->v_p, dualfu, &is->tol);
        } else if (polysect_dbg()) {
            zu_log("nmg_enlist_vu(vu=%p, dv=%p) re-using dualvu=%p from dualfu=%p\n",
                   (const void *)vu, (void *)dualvu, (void *)dualvu, (void *)dualfu);
        }
    } else {
        zu_log("\tvu=%p, %s, fu1=%p, fu2=%p\n", (const void *)vu, which, (void *)is->fu1,
               (void *)is->fu2);
        zu_log(
            "nmg_enlist_vu(): QUESTION: What do I search for wire intersections?  Making "
            "self-loop\n");
        if (!dualvu) {
            // With no face on the other side, any use of the vertex in that shell will do. A loop
            // of its own is made only when the shell does not use the vertex yet.
            dualvu = nmg_find_v_in_shell(vu->v_p, duals, 0);
            if (!dualvu) {
                struct loopuse *lu = nmg_mlv(&duals->l.magic, vu->v_p, OT_BOOLPLACE);
                nmg_loop_a(lu->l_p, &is->tol);
                dualvu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
            }
        }
    }
    NMG_CK_VERTEXUSE(dualvu);

    // Insertion is unique, so a dual that an earlier call already listed is not repeated; only its
    // distance is updated if one is given.
    insert_with_dist(is, dual_list, dual_first, dualvu, dist);

    if (polysect_dbg()) {
        zu_log("nmg_enlist_vu(vu=%p, dv=%p) v=%p, dist=%g (%s) ret=%p\n", (const void *)vu,
               (void *)dualvu, (void *)vu->v_p, dist, which, (void *)dualvu);
    }
    if ((nmg_debug & NMG_DEBUG_VERIFY) && is->fu1 && is->fu2)
        nmg_ck_v_in_2fus(vu->v_p, is->fu1, is->fu2, &is->tol);
    return dualvu;
}

// Lists a single use on its shell's side and creates nothing on the other. Unlike nmg_enlist_vu,
// it does not check that the use lies in fu1 or fu2, so the caller has to choose the right uses
// and list the other side itself.
void nmg_enlist_one_vu(struct nmg_inter_struct *is, const struct vertexuse *vu, fastf_t dist) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    ck_ptbl(is->l1);
    warn_small_mag(is);

    struct shell *sv = nmg_find_s_of_vu(vu);
    const char *which;
    if (sv == is->s1) {
        insert_with_dist(is, is->l1, true, vu, dist);
        which = "shell 1";
    } else if (sv == is->s2) {
        insert_with_dist(is, is->l2, false, vu, dist);
        which = "shell 2";
    } else {
        zu_log("nmg_enlist_one_vu(vu=%p) sv=%p, s1=%p, s2=%p\n", (const void *)vu, (void *)sv,
               (void *)is->s1, (void *)is->s2);
        zu_bomb("nmg_enlist_one_vu: vu is not in s1 or s2\n");
    }

    if (polysect_dbg()) {
        zu_log("nmg_enlist_one_vu(vu=%p) v=%p, dist=%g (%s)\n", (const void *)vu, (void *)vu->v_p,
               dist, which);
    }
    if ((nmg_debug & NMG_DEBUG_VERIFY) && is->fu1 && is->fu2)
        nmg_ck_v_in_2fus(vu->v_p, is->fu1, is->fu2, &is->tol);
}
