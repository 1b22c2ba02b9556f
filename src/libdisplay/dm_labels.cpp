// Key-point labels of primitives: the primitive at the end of a database path is read, its key
// points are named and carried into view coordinates, and the names are drawn as 2D text.

#include <display/draw.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bspline.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Eight is enough for the largest case here, the eight vertices of an ARB. Arrays handed to
// LabelList need one entry more for the end marker.
constexpr int kMaxLabels = 8;

// The label list being filled: at most eight labels, then the empty end marker.
class LabelList {
  public:
    // The array must hold kMaxLabels + 1 entries. Zeroing them all up front makes each unused
    // entry an end marker, so none has to be written later. The matrix is kept by pointer and must
    // outlive the list.
    LabelList(prim_label *out, const fastf_t *viewmat) : out_(out), viewmat_(viewmat) {
        std::memset(out_, 0, sizeof(prim_label) * (kMaxLabels + 1));
    }
    void add(const char *text, const point_t model_pt) {
        // A ninth label is dropped silently, which keeps the last entry empty for readers that
        // stop at the marker.
        if (n_ >= kMaxLabels) return;
        // Copying one byte less than the buffer holds leaves the zero from the constructor in the
        // last byte, so longer text is cut but still terminated.
        std::strncpy(out_[n_].str, text, sizeof(out_[n_].str) - 1);
        MAT4X3PNT(out_[n_].pt, viewmat_, model_pt);
        n_++;
    }
    // The label at p + s * v.
    void add(const char *text, const point_t p, fastf_t s, const vect_t v) {
        point_t q;
        VJOIN1(q, p, s, v);
        add(text, q);
    }

  private:
    prim_label *out_;
    const fastf_t *viewmat_;
    int n_ = 0;
};

// v itself near unit length, zero when tiny, else scaled to unit length.
void unit(vect_t out, const vect_t v) {
    VMOVE(out, v);
    VUNITIZE(out);
}

// Parallel inputs have a zero cross product, so out is zero and a label offset along it falls on
// its base point. Swapping a and b would move the label to the opposite side.
void unit_cross(vect_t out, const vect_t a, const vect_t b) {
    vect_t c;
    VCROSS(c, a, b);
    unit(out, c);
}

void label_arb(LabelList &list, const rt_db_internal *ip, const rt_wdb *wdbp) {
    const auto *arb = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(arb);
    // Labels "1", "2", ... stand at these vertices (counted from 0) for ARB types 4 to 8.
    static const std::vector<int> kVertices[5] = {
        {0, 1, 2, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 6}, {0, 1, 2, 3, 4, 5, 6},
        {0, 1, 2, 3, 4, 5, 6, 7}};
    static const char *const kNames[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    const int type = rt_arb_std_type(ip, &wdbp->wdb_tol);
    // Also guards the table index below, which is type - 4 and must stay within 0 to 4. Other
    // types get no labels.
    if (type < 4 || type > 8) return;
    int n = 0;
    // Names run on without gaps even where the vertices do not. For type 6, the sixth label, "6",
    // stands at vertex 6 because vertex 5 is skipped; for type 4, label "4" stands at vertex 4.
    for (int vertex : kVertices[type - 4]) list.add(kNames[n++], arb->pt[vertex]);
}

// Labels the corners of the first surface's control mesh only; further surfaces are ignored.
void label_bspline(LabelList &list, const rt_db_internal *ip) {
    const auto *nurb = static_cast<const rt_nurb_internal *>(ip->idb_ptr);
    RT_NURB_CK_MAGIC(nurb);
    if (nurb->nsrf < 1 || !nurb->srfs || !nurb->srfs[0]) return;
    const face_g_snurb *srf = nurb->srfs[0];
    const long rows = srf->s_size[0], cols = srf->s_size[1];
    const long coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
    // Each label reads three coordinates, so a control point with fewer is refused, as is an empty
    // mesh.
    if (rows < 1 || cols < 1 || coords < 3 || !srf->ctl_points) return;
    // Control points lie one after another, each coords values long, so the index is scaled by
    // that stride. With s_size 3 by 4, the corners below are points 0, 9, 2 and 11.
    auto at = [&](long i) { return srf->ctl_points + i * coords; };
    list.add("V", at(0));
    list.add(" 0, 0", at(0));
    list.add(" 0, u", at(rows * (cols - 1)));
    list.add(" v, 0", at(rows - 1));
    list.add(" u, v", at(rows * cols - 1));
}

void label_eto(LabelList &list, const rt_eto_internal *eto) {
    vect_t n, w, ortho;
    // Works in a plane through V spanned by the unit normal n and a unit vector w at right angles
    // to it. Labels are then placed by a distance along each.
    unit(n, eto->N);
    zn_vec_ortho(ortho, n);
    unit(w, ortho);
    // The signed length of C along n; what remains of C lies at right angles to n.
    const fastf_t p = VDOT(eto->C, n);
    const fastf_t c_len = MAGNITUDE(eto->C);
    // The angle between C and n. A zero C would divide by zero, so the angle is then taken as 0.
    const fastf_t t = c_len > 0.0 ? std::acos(p / c_len) : 0.0;
    point_t pt;
    list.add("V", eto->V);
    // The root is the part of C across n, added to r along w. With C of length 5 and p = 3 it is
    // 4, so the label stands r + 4 along w and 3 along n. The absolute value keeps the root real
    // when rounding makes the difference slightly negative.
    VJOIN2(pt, eto->V, eto->r + std::sqrt(std::fabs(c_len * c_len - p * p)), w, p, n);
    list.add("C", pt);
    // This offset is at right angles to the one for C. With cosine 0.6 and sine 0.8 from the same
    // example, it is 0.6 * r_d along w and -0.8 * r_d along n, starting from r.
    VJOIN2(pt, eto->V, eto->r + eto->r_d * std::cos(t), w, -eto->r_d * std::sin(t), n);
    list.add("D", pt);
    list.add("r", eto->V, eto->r, w);
}

// Fills the list with the labels of the primitive in ip.
void prim_labels(prim_label *out, const rt_db_internal *ip, const fastf_t *viewmat,
                 const rt_wdb *wdbp) {
    LabelList list(out, viewmat);
    // The list is already cleared by its constructor, so an object of another major type yields no
    // labels rather than stale ones.
    if (ip->idb_major_type != DB5_MAJORTYPE_ZARVIK) return;
    vect_t u, w;
    point_t pt;
    switch (ip->idb_minor_type) {
        case ID_TOR: {
            const auto *tor = static_cast<const rt_tor_internal *>(ip->idb_ptr);
            RT_TOR_CK_MAGIC(tor);
            zn_vec_ortho(w, tor->h);
            list.add("V", tor->v);
            list.add("I", tor->v, tor->r_a - tor->r_h, w);
            list.add("O", tor->v, tor->r_a + tor->r_h, w);
            VJOIN2(pt, tor->v, tor->r_a, w, 1.0, tor->h);
            list.add("H", pt);
            break;
        }
        case ID_TGC: {
            const auto *tgc = static_cast<const rt_tgc_internal *>(ip->idb_ptr);
            RT_TGC_CK_MAGIC(tgc);
            list.add("V", tgc->V);
            list.add("A", tgc->V, 1.0, tgc->A);
            list.add("B", tgc->V, 1.0, tgc->B);
            // C and D are measured from the far end, V + H, while A and B above start at V.
            VJOIN2(pt, tgc->V, 1.0, tgc->H, 1.0, tgc->C);
            list.add("C", pt);
            VJOIN2(pt, tgc->V, 1.0, tgc->H, 1.0, tgc->D);
            list.add("D", pt);
            break;
        }
        case ID_ELL:
        case ID_SPH: {
            const auto *ell = static_cast<const rt_ell_internal *>(ip->idb_ptr);
            RT_ELL_CK_MAGIC(ell);
            list.add("V", ell->V);
            list.add("A", ell->V, 1.0, ell->A);
            list.add("B", ell->V, 1.0, ell->B);
            list.add("C", ell->V, 1.0, ell->C);
            break;
        }
        case ID_ARB8:
            label_arb(list, ip, wdbp);
            break;
        case ID_ARS: {
            const auto *ars = static_cast<const rt_ars_internal *>(ip->idb_ptr);
            RT_ARS_CK_MAGIC(ars);
            // Both labels use the first point of the first curve, so without it there is nothing
            // to place.
            if (ars->ncurves < 1 || !ars->curves || !ars->curves[0]) break;
            list.add("pt", ars->curves[0]);
            list.add("V", ars->curves[0]);
            break;
        }
        case ID_BSPLINE:
            label_bspline(list, ip);
            break;
        case ID_PARTICLE: {
            const auto *part = static_cast<const rt_part_internal *>(ip->idb_ptr);
            RT_PART_CK_MAGIC(part);
            unit(u, part->part_H);
            zn_vec_ortho(w, u);
            list.add("V", part->part_V);
            list.add("H", part->part_V, 1.0, part->part_H);
            list.add("v", part->part_V, part->part_vrad, w);
            VJOIN2(pt, part->part_V, 1.0, part->part_H, part->part_hrad, w);
            list.add("h", pt);
            break;
        }
        case ID_RPC:
        case ID_RHC: {
            // The two records share V, H, B and r.
            const fastf_t *V, *Hv, *B;
            fastf_t r;
            // The minor type decides the cast, because idb_ptr is untyped and each record has its
            // own layout.
            if (ip->idb_minor_type == ID_RPC) {
                const auto *rpc = static_cast<const rt_rpc_internal *>(ip->idb_ptr);
                RT_RPC_CK_MAGIC(rpc);
                V = rpc->V, Hv = rpc->H, B = rpc->B, r = rpc->r;
            } else {
                const auto *rhc = static_cast<const rt_rhc_internal *>(ip->idb_ptr);
                RT_RHC_CK_MAGIC(rhc);
                V = rhc->V, Hv = rhc->H, B = rhc->B, r = rhc->r;
            }
            list.add("V", V);
            list.add("B", V, 1.0, B);
            list.add("H", V, 1.0, Hv);
            // The record holds r only as a length; its direction is taken at right angles to both
            // B and H.
            unit_cross(u, B, Hv);
            list.add("r", V, r, u);
            if (ip->idb_minor_type == ID_RHC) {
                const auto *rhc = static_cast<const rt_rhc_internal *>(ip->idb_ptr);
                unit(u, B);
                // Placed beyond the tip of B on the same line: with B of length 4 and c = 1, the
                // label stands 5 from V.
                list.add("c", V, MAGNITUDE(B) + rhc->c, u);
            }
            break;
        }
        case ID_EPA:
        case ID_EHY: {
            // The two records share V, H, A, r_1 and r_2.
            const fastf_t *V, *Hv, *A;
            fastf_t r1, r2;
            if (ip->idb_minor_type == ID_EPA) {
                const auto *epa = static_cast<const rt_epa_internal *>(ip->idb_ptr);
                RT_EPA_CK_MAGIC(epa);
                V = epa->V, Hv = epa->H, A = epa->A, r1 = epa->r_1, r2 = epa->r_2;
            } else {
                const auto *ehy = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
                RT_EHY_CK_MAGIC(ehy);
                V = ehy->V, Hv = ehy->H, A = ehy->A, r1 = ehy->r_1, r2 = ehy->r_2;
            }
            list.add("V", V);
            list.add("H", V, 1.0, Hv);
            // A is scaled by r_1 here, unlike H, which is used at its full stored length.
            list.add("A", V, r1, A);
            unit_cross(u, A, Hv);
            list.add("B", V, r2, u);
            if (ip->idb_minor_type == ID_EHY) {
                const auto *ehy = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
                unit(u, Hv);
                // Lies on the axis beyond the tip of H: with H of length 10 and c = 2, the label
                // stands 12 from V.
                list.add("c", V, MAGNITUDE(Hv) + ehy->c, u);
            }
            break;
        }
        case ID_ETO: {
            const auto *eto = static_cast<const rt_eto_internal *>(ip->idb_ptr);
            RT_ETO_CK_MAGIC(eto);
            label_eto(list, eto);
            break;
        }
        case ID_CLINE: {
            const auto *cline = static_cast<const rt_cline_internal *>(ip->idb_ptr);
            RT_CLINE_CK_MAGIC(cline);
            list.add("V", cline->V);
            list.add("H", cline->V, 1.0, cline->H);
            break;
        }
        case ID_HYP: {
            const auto *hyp = static_cast<const rt_hyp_internal *>(ip->idb_ptr);
            RT_HYP_CK_MAGIC(hyp);
            list.add("V", hyp->V);
            list.add("H", hyp->V, 1.0, hyp->H);
            list.add("A", hyp->V, 1.0, hyp->A);
            // Only the length b is stored for the second axis, so its direction is derived from A
            // and H.
            unit_cross(u, hyp->A, hyp->H);
            list.add("B", hyp->V, hyp->b, u);
            break;
        }
        default:
            break;
    }
}

// A view coordinate in -1..1 snapped to display units and moved 15 units toward the upper right.
fastf_t label_coord(fastf_t v) { return (std::trunc(v * 2047.0) + 15.0) / 2048.0; }

}  // namespace

extern "C" {

int dm_draw_prim_labels(struct dm *dmp, struct rt_wdb *wdbp, const char *name,
                        const mat_t viewmat, const int *color, dm_prim_label_hook_t hook,
                        void *hook_data) {
    // A hook replaces the whole operation and its answer is returned as is. It runs before the
    // null tests, so it must check its own arguments.
    if (hook) return hook(dmp, wdbp, name, viewmat, color, hook_data);
    if (!wdbp || !name || !viewmat) return 1;

    // Follow the path from the handle's initial state
    struct db_tree_state init = wdbp->wdb_initial_tree_state;
    init.ts_dbip = wdbp->wdb_dbip;
    struct db_tree_state ts;
    db_dup_db_tree_state(&ts, &init);
    // Starts from identity so that the matrix used for reading below holds only what following the
    // path adds.
    MAT_IDN(ts.ts_mat);
    struct db_full_path path;
    db_full_path_init(&path);
    // Each exit after this point goes through here, so the path and the duplicated state are freed
    // exactly once. The plain copy init is not freed.
    auto release = [&](int result) {
        db_free_full_path(&path);
        db_free_db_tree_state(&ts);
        return result;
    };
    // A path that cannot be followed answers 0 with nothing drawn, whereas a failed read below
    // answers 1.
    if (db_follow_path_for_state(&ts, &path, name, 0) < 0) return release(0);

    // Read the object with the accumulated placement
    const struct directory *dp = DB_FULL_PATH_CUR_DIR(&path);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (!dp || rt_db_get_internal(&intern, dp, wdbp->wdb_dbip, ts.ts_mat) < 0) return release(1);

    prim_label labels[kMaxLabels + 1];
    prim_labels(labels, &intern, viewmat, wdbp);

    // Without a display the object is still read, so the answer still tells whether that worked.
    if (dmp) {
        // Without a colour the labels are white. Only the low eight bits of each component count,
        // so 300 becomes 44.
        const int rgb[3] = {color ? color[0] & 0xff : 255, color ? color[1] & 0xff : 255,
                            color ? color[2] & 0xff : 255};
        dm_set_fg(dmp, (unsigned char)rgb[0], (unsigned char)rgb[1], (unsigned char)rgb[2], 1,
                  1.0);
        for (const prim_label &l : labels) {
            // The first empty text ends the list. The extra last entry is always empty, so this
            // holds even with eight labels.
            if (l.str[0] == '\0') break;
            dm_draw_string_2d(dmp, l.str, label_coord(l.pt[X]), label_coord(l.pt[Y]), 0, 1);
        }
    }
    // Freed only after drawing, though the labels hold their own copies of text and points and do
    // not refer to the record.
    rt_db_free_internal(&intern);
    return release(0);
}

int draw_Line3D(struct dm *dmp, const point_t pt1, const point_t pt2) {
    // The generic operation of a back-end without 3D lines: nothing is drawn.
    (void)pt1;
    (void)pt2;
    // Answers 0 for a live handle, although nothing is drawn, and 1 for a null one.
    return dmp ? 0 : 1;
}

}  // extern "C"
