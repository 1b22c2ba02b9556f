#pragma once
// Shared fixture of the matrix push, arc matrix and copy command tests: the combination command
// fixture with arc matrices read back in tree order, primitive bounds and a few matrices.

#include <functional>
#include <string>
#include <vector>

#include <zn/vmath.h>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {

// The database leaves of a tree, left operand first, through NOT nodes.
inline void tree_leaves(union tree *tp, std::vector<union tree *> &out) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        out.push_back(tp);
        return;
    }
    tree_leaves(tp->tr_b.tb_left, out);
    if (tp->tr_op != OP_NOT) tree_leaves(tp->tr_b.tb_right, out);
}

class PushCmds : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        MAT_IDN(shift_);
        MAT_DELTAS(shift_, 10, 0, 0);
        MAT_IDN(shift2_);
        MAT_DELTAS(shift2_, 0, 20, 0);
        MAT_IDN(shear_);
        shear_[1] = 1;  // rows (1,1,0), (0,1,0), (0,0,1)
    }
    // The matrix of the n-th arc (in tree order) of a combination, its elements joined by
    // spaces ("%g"); "none" without one, "<missing>" without such an arc.
    std::string arc_mat(const std::string &comb, size_t n) const {
        std::string out = "<missing>";
        with_comb(comb, [&](struct rt_comb_internal &c) {
            std::vector<union tree *> all;
            tree_leaves(c.tree, all);
            if (n >= all.size()) return;
            const union tree *tp = all[n];
            if (!tp->tr_l.tl_mat) {
                out = "none";
                return;
            }
            out.clear();
            for (int i = 0; i < 16; ++i) {
                char buf[32];
                snprintf(buf, sizeof(buf), "%s%g", i ? " " : "", tp->tr_l.tl_mat[i] + 0.0);
                out += buf;
            }
        });
        return out;
    }
    // The member names of a combination in tree order, joined by spaces.
    std::string members(const std::string &comb) const {
        std::string out;
        if (!exists(comb)) return "<missing>";
        with_comb(comb, [&](struct rt_comb_internal &c) {
            std::vector<union tree *> all;
            tree_leaves(c.tree, all);
            for (const union tree *tp : all) out += (out.empty() ? "" : " ") + std::string(tp->tr_l.tl_name);
        });
        return out;
    }
    // The bounding box of a primitive as "x0 y0 z0 x1 y1 z1" ("%g").
    std::string bounds(const std::string &name) const {
        struct directory *dp = lookup(name);
        if (!dp) return "<missing>";
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return "<unreadable>";
        point_t lo, hi;
        const struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
        std::string out = "<no box>";
        if (intern.idb_functab->ft_bbox && intern.idb_functab->ft_bbox(&intern, &lo, &hi, &tol) == 0) {
            char buf[128];
            snprintf(buf, sizeof(buf), "%g %g %g %g %g %g", lo[0] + 0.0, lo[1] + 0.0, lo[2] + 0.0,
                     hi[0] + 0.0, hi[1] + 0.0, hi[2] + 0.0);
            out = buf;
        }
        rt_db_free_internal(&intern);
        return out;
    }
    // Every object name of the database, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < RT_DBNHASH; ++i)
            for (struct directory *dp = db_dirptr(dbip(), i); dp; dp = dp->d_next)
                out.push_back(dp->d_namep);
        std::sort(out.begin(), out.end());
        return out;
    }

    static constexpr const char *kUnit = "0 0 0 1 1 1";
    static constexpr const char *kShifted = "10 0 0 11 1 1";
    static constexpr const char *kShiftText = "1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1";
    static constexpr const char *kIdnText = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    mat_t shift_, shift2_, shear_;
};

}  // namespace comb_cmds_test
