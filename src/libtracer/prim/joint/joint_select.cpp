// Picking a joint with a ray and dragging it: the drag turns the object named by the joint's
// first path about the joint's location.

#include <math.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/joint.h>
#include <tracer/selection.h>
#include <tracer/tree.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

// Below this in every component a drag is no move.
constexpr double kNoMove = 5.0e-4;

// The rotation about V that turns offset o into offset n, carried into the object's coordinates
// by `inv`; false when either offset or their cross product vanishes.
bool rotation(mat_t rot, const mat_t inv, const point_t V, const vect_t o, const vect_t n) {
    const double lo = MAGNITUDE(o), ln = MAGNITUDE(n);
    vect_t cross, axis;
    VCROSS(cross, o, n);
    // The cross product also vanishes for parallel and opposite offsets, where no axis is defined.
    // Dragging (1,0,0) out to (2,0,0) therefore turns nothing. The negated tests refuse NaN too.
    if (!(lo > 0.0) || !(ln > 0.0) || !(MAGSQ(cross) > 0.0)) return false;
    MAT4X3VEC(axis, inv, cross);  // the 3x3 part over element 15
    VUNITIZE(axis);
    if (!(MAGSQ(axis) > 0.0)) return false;
    double c = VDOT(o, n) / (ln * lo);
    // Rounding can push the cosine just past 1, where acos gives NaN. For o = (1,0,0) and n =
    // (1,1,0) it is about 0.707, a turn of 45 degrees; the lengths of the offsets do not matter.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    zn_mat_arb_rot(rot, V, axis, acos(c));
    return true;
}

}  // namespace

extern "C" {

struct rt_selection_set *rt_joint_find_selections(const struct rt_db_internal *ip,
                                                  const struct rt_selection_query *query) {
    RT_CK_DB_INTERNAL(ip);
    auto *jip = static_cast<const rt_joint_internal *>(ip->idb_ptr);
    RT_JOINT_CK_MAGIC(jip);
    // Zero distances keep the closest-point search from treating a near miss as a touch.
    zn_tol tol = {ZN_TOL_MAGIC, 0.0, 0.0, 0.0, 1.0};
    fastf_t dist;
    point_t pca;
    (void)zg_dist_pnt3_line3(&dist, pca, query->start, query->dir, jip->V, &tol);

    auto *js = static_cast<joint_selection *>(
        zu_calloc(1, sizeof(joint_selection), "joint_selection"));
    js->kind = 1;
    // The offset is the lever arm of later drags. With V at the origin, a ray from (3,0,10) along
    // -z comes closest at (3,0,0), which is the offset. One selection is returned however far the
    // ray passes.
    VSUB2(js->offset, pca, jip->V);
    auto *sel = static_cast<rt_selection *>(zu_calloc(1, sizeof(rt_selection), "rt_selection"));
    sel->obj = js;
    auto *set = static_cast<rt_selection_set *>(
        zu_calloc(1, sizeof(rt_selection_set), "rt_selection_set"));
    zu_ptbl_init(&set->selections, 1, "joint selections");
    zu_ptbl_ins(&set->selections, sel);
    // The set carries its own release function, which frees the joint_selection before the
    // selection that points to it.
    set->free_selection = rt_joint_free_selection;
    return set;
}

void rt_joint_free_selection(struct rt_selection *s) {
    if (!s) return;
    zu_free(s->obj, "joint_selection");
    zu_free(s, "rt_selection");
}

// Returns -1 only for a null or unsupported operation or an absent selection. A drag that cannot
// be carried out returns 0 and leaves the offset as it was.
int rt_joint_process_selection(struct rt_db_internal *ip, struct db_i *dbip,
                               const struct rt_selection *selection,
                               const struct rt_selection_operation *op) {
    RT_CK_DB_INTERNAL(ip);
    auto *jip = static_cast<rt_joint_internal *>(ip->idb_ptr);
    RT_JOINT_CK_MAGIC(jip);
    if (!op) return -1;
    if (op->type == RT_SELECTION_NOP) return 0;
    if (op->type != RT_SELECTION_TRANSLATION || !selection || !selection->obj) return -1;
    const vect_t delta = {op->translation.dx, op->translation.dy, op->translation.dz};
    if (fabs(delta[X]) < kNoMove && fabs(delta[Y]) < kNoMove && fabs(delta[Z]) < kNoMove)
        return 0;
    RT_CK_DBI(dbip);

    db_full_path path;
    db_full_path_init(&path);
    (void)db_string_to_path(&path, dbip, zu_vls_addr(&jip->RP1));
    // dp is the object to rewrite. For a path of one name that is the object itself; for a/b/c it
    // is the combination b, in which member c gets a new matrix. An empty path leaves dp null and
    // ends in the lookup message.
    directory *dp = nullptr;
    if (path.fp_len == 1)
        dp = db_lookup(dbip, path.fp_names[0] ? path.fp_names[0]->d_namep : "", 0);
    else if (path.fp_len > 1)
        dp = path.fp_names[path.fp_len - 2];
    const char *member = path.fp_len > 1 && path.fp_names[path.fp_len - 1]
                             ? path.fp_names[path.fp_len - 1]->d_namep
                             : nullptr;
    if (!dp || (path.fp_len > 1 && !member)) {
        zu_log("lookup failed\n");
        db_free_full_path(&path);
        return 0;
    }

    mat_t to_model, inv, rot;
    const bool placed = db_path_to_mat(dbip, &path, to_model, 0) == 1 &&
                        zn_mat_inverse(inv, to_model) == 1;
    // The length is saved because the path is released before it is needed again.
    const size_t len = path.fp_len;
    db_free_full_path(&path);
    auto *js = static_cast<joint_selection *>(selection->obj);
    vect_t n;
    VADD2(n, js->offset, delta);
    if (!placed || !rotation(rot, inv, jip->V, js->offset, n)) return 0;

    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (len == 1) {
        // A lone object has no parent to hold a matrix, so the rotation is applied to its own data
        // as it is read.
        if (rt_db_get_internal(&intern, dp, dbip, rot) < 0) return 0;
    } else {
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 0;
        if (intern.idb_type != ID_COMBINATION) {
            rt_db_free_internal(&intern);
            return 0;
        }
        auto *comb = static_cast<rt_comb_internal *>(intern.idb_ptr);
        union tree *leaf = comb->tree ? db_find_named_leaf(comb->tree, member) : nullptr;
        if (!leaf) {
            zu_log("couldn't lookup member to edit matrix\n");
            rt_db_free_internal(&intern);
            return 0;
        }
        // A leaf without a matrix stands at identity; it needs storage of its own before the
        // rotation can be multiplied in.
        if (!leaf->tr_l.tl_mat) {
            leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "mat_t"));
            MAT_IDN(leaf->tr_l.tl_mat);
        }
        mat_t prod;
        // The rotation stands on the right, so it acts first, in the member's own coordinates, and
        // the old placement follows. The product is built apart because the leaf's matrix is also
        // an input.
        zn_mat_mul(prod, leaf->tr_l.tl_mat, rot);
        MAT_COPY(leaf->tr_l.tl_mat, prod);
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) return 0;  // it frees intern
    // The offset moves on only after the write succeeds, so the next drag starts from where this
    // one ended: (3,0,0) dragged by (0,3,0) continues from (3,3,0).
    VMOVE(js->offset, n);
    return 0;
}

}  // extern "C"
