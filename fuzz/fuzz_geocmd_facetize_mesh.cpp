// The facetize leaf meshes and mesh booleans: up to six leaves decoded from the input (BoTs of
// capped size with any coordinates, NaN and infinities included, any face indices, any
// orientation, placed through any matrix, mirroring ones included; half-spaces; leaves of no
// kind) go through the tree walk's leaf conversion, and a chain of unions, intersections and
// subtractions over them through the tree evaluator with the mesh-boolean combiner.
//
// Input: byte 0 the leaf count (low 3 bits, at most 6) and the tolerate flag (bit 3); then per
// leaf a kind byte (low 2 bits: 0 BoT, 1 half-space, 2 and 3 empty; bit 2 the subtracted role),
// a matrix byte (bit 0 mirror x, bit 1 mirror z, bits 2-4 a translation along x, applied to the
// BoT's vertices as the walk does) and then for a BoT the
// vertex count (at most 24), the face count (at most 40), the orientation (1..3, others kept as
// they are) and three signed bytes per vertex (127 NaN, 126 +inf, -128 -inf, else the value / 4)
// and three signed bytes per face (indices as they are); for a half-space three signed bytes of
// normal and one of distance. The bytes after the leaves are the operators of the chain.

#include <stddef.h>
#include <stdint.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mesh_bool.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/half.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "facetize_pipeline.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n, at = 0;
    bool ok() const { return at < n; }
    uint8_t u8() { return at < n ? p[at++] : 0; }
    int8_t s8() { return static_cast<int8_t>(u8()); }
};

double coord(int8_t b) {
    if (b == 127) return std::numeric_limits<double>::quiet_NaN();
    if (b == 126) return std::numeric_limits<double>::infinity();
    if (b == -128) return -std::numeric_limits<double>::infinity();
    return b / 4.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    static db_i *dbip = db_create_inmem();
    Reader r{data, size};
    const uint8_t head = r.u8();
    const int nleaves = std::min(head & 7, 6);
    if (nleaves == 0) return 0;

    _ged_facetize_state st{};
    st.first_error = zu_vls_vlsinit();
    st.tolerated_details = zu_vls_vlsinit();
    st.tolerate_failures = (head >> 3) & 1;
    st.verbosity = -1;
    st.use_plan = 1;

    zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    zg_tess_tol ttol{};
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.abs = 0;
    ttol.rel = 0.01;
    ttol.norm = 0;

    std::vector<union tree *> leaves;
    for (int k = 0; k < nleaves && r.ok(); k++) {
        const uint8_t kind = r.u8();
        const uint8_t mbyte = r.u8();
        db_tree_state ts;
        db_init_db_tree_state(&ts, dbip);
        ts.ts_tess_tol = &ttol;
        ts.ts_dist_tol = &tol;
        ts.ts_sofar = (kind & 4) ? TS_SOFAR_MINUS : 0;
        if (mbyte & 1) ts.ts_mat[0] = -1;
        if (mbyte & 2) ts.ts_mat[10] = -1;
        ts.ts_mat[3] = ((mbyte >> 2) & 7) * 0.5;

        directory dir{};
        dir.magic = RT_DIR_MAGIC;
        const std::string name = "leaf" + std::to_string(k);
        dir.d_namep = const_cast<char *>(name.c_str());
        directory *names[1] = {&dir};
        db_full_path path{};
        path.magic = DB_FULL_PATH_MAGIC;
        path.fp_len = 1;
        path.fp_capacity = 1;
        path.fp_names = names;

        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        in.idb_major_type = 1;
        rt_bot_internal bot{};
        rt_half_internal half{};
        std::vector<double> verts;
        std::vector<int> faces;
        switch (kind & 3) {
            case 0: {
                const size_t nv = std::min<size_t>(r.u8(), 24);
                const size_t nf = std::min<size_t>(r.u8(), 40);
                const uint8_t orient = r.u8();
                // The walk hands the leaf over already placed by the path's matrix
                for (size_t i = 0; i < nv; i++) {
                    double p[3];
                    for (double &c : p) c = coord(r.s8());
                    for (int row = 0; row < 3; row++)
                        verts.push_back(ts.ts_mat[row * 4] * p[0] + ts.ts_mat[row * 4 + 1] * p[1] +
                                        ts.ts_mat[row * 4 + 2] * p[2] + ts.ts_mat[row * 4 + 3]);
                }
                for (size_t i = 0; i < nf * 3; i++) faces.push_back(r.s8());
                bot.magic = RT_BOT_INTERNAL_MAGIC;
                bot.bot_mode = RT_BOT_SOLID;
                bot.orientation = (orient >= 1 && orient <= 3) ? orient : RT_BOT_CCW;
                bot.num_vertices = nv;
                bot.num_faces = nf;
                bot.vertices = verts.empty() ? nullptr : verts.data();
                bot.faces = faces.empty() ? nullptr : faces.data();
                in.idb_minor_type = ID_BOT;
                in.idb_ptr = &bot;
                break;
            }
            case 1:
                half.magic = RT_HALF_INTERNAL_MAGIC;
                half.N[0] = r.s8();
                half.N[1] = r.s8();
                half.N[2] = r.s8();
                half.d = r.s8() / 4.0;
                in.idb_minor_type = ID_HALF;
                in.idb_ptr = &half;
                break;
            default:
                in.idb_minor_type = ID_ELL;
                break;
        }
        // The leaf callback takes copies: the decoded records stay here
        if (union tree *t = bot_leaf_tess(&ts, &path, &in, &st)) leaves.push_back(t);
        db_free_db_tree_state(&ts);
    }

    // A left-deep chain of the leaves, the operators from the rest of the input
    union tree *root = leaves.empty() ? nullptr : leaves[0];
    for (size_t k = 1; k < leaves.size(); k++) {
        auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        node->magic = RT_TREE_MAGIC;
        const uint8_t op = r.u8() % 3;
        node->tr_b.tb_op = op == 0 ? OP_UNION : op == 1 ? OP_INTERSECT : OP_SUBTRACT;
        node->tr_b.tb_left = root;
        node->tr_b.tb_right = leaves[k];
        root = node;
    }
    if (root) {
        if (union tree *res = rt_booltree_eval(root, rt_vlfree_list(), &tol, manifold_bool_op, 0,
                                               &st)) {
            if (zarvik::mesh_bool::Manifold *m = facetize_node_mesh(res)) {
                (void)facetize_manifold_status(*m);
                (void)m->GetMeshGL64(-1);
            }
        }
        db_free_tree(root);
    }
    facetize_nodes_release(&st);
    zu_vls_vlsfree(st.first_error);
    zu_vls_vlsfree(st.tolerated_details);
    return 0;
}
