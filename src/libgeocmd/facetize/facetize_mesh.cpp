// Leaf meshes and mesh booleans of the BoT boolean evaluation: the tree walk's callbacks that
// collect the region trees into one union and turn every BoT leaf into a checked closed mesh
// (half-spaces are kept as planes), and the combining routine of the tree evaluator, which joins
// two meshes with the exact mesh booleans or cuts a mesh by a half-space plane.
//
// An OP_TESS node of this evaluation holds a payload of its own in the region slot; the payloads
// of one evaluation are registered, so that those the evaluator folds away unconsumed are freed
// when the evaluation ends (facetize_nodes_release).
//
// The engine's status codes map onto the status table: NoError to MissingPositionProperties are
// codes 0 to 5, DegenerateTriangle and SelfIntersection both code 2 (not manifold). The engine
// does not throw on valid solids; anything it throws is handled as a throwing boolean.
//
// With GED_MANIFOLD_DEBUG set, the operands and results are written as OBJ files named after
// database objects: each file is created new (O_EXCL, never through a link, 0600) with '/' in
// the name written as '_'; a file that exists already is left alone and logged.

#include <fcntl.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mesh_bool.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/half.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <unistd.h>
#include <zg/tol.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "facetize_pipeline.h"

namespace mb = zarvik::mesh_bool;

namespace {

constexpr uint32_t kPayloadMagic = 0x66746d70u;  // "ftmp"

// A right operand of a chain of one operation that waits to be evaluated.
struct chain_step {
    std::string name;
    mb::Manifold mesh;
};

// What an OP_TESS node of the evaluation holds: a mesh, a half-space, or nothing. A node may
// also hold a chain of one operation not yet evaluated (a region of many differences, unions or
// intersections): mesh is its first operand, named base_name, and chain the right operands in
// order; the chain is evaluated in one go when the node is used otherwise (settle_payload).
struct leaf_payload {
    uint32_t magic = kPayloadMagic;
    mb::Manifold *mesh = nullptr;
    struct rt_db_internal *half = nullptr;
    int chain_op = 0;
    std::string base_name;
    std::vector<chain_step> chain;
};

std::map<struct _ged_facetize_state *, std::set<leaf_payload *>> &registry() {
    static std::map<struct _ged_facetize_state *, std::set<leaf_payload *>> r;
    return r;
}

void payload_free(leaf_payload *p) {
    if (!p) return;
    delete p->mesh;
    if (p->half) {
        rt_db_free_internal(p->half);
        zu_free(p->half, "rt_db_internal");
    }
    p->magic = 0;
    delete p;
}

leaf_payload *payload_of(union tree *tp) {
    if (!tp || tp->tr_op != OP_TESS || !tp->tr_d.td_r) return nullptr;
    auto *p = reinterpret_cast<leaf_payload *>(tp->tr_d.td_r);
    for (auto &[st, set] : registry())
        if (set.count(p)) return p;
    return nullptr;
}

union tree *payload_node(struct _ged_facetize_state *s, const char *name, leaf_payload *p) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_TESS;
    tp->tr_d.td_name = zu_strdupm(name ? name : "", "region name");
    tp->tr_d.td_r = reinterpret_cast<struct nmgregion *>(p);
    registry()[s].insert(p);
    return tp;
}

// Takes the payload out of the node and the registry; the caller frees it.
leaf_payload *payload_take(union tree *tp) {
    leaf_payload *p = payload_of(tp);
    if (!p) return nullptr;
    for (auto &[st, set] : registry()) set.erase(p);
    tp->tr_d.td_r = nullptr;
    return p;
}

void transform_point(double out[3], const double *m, const double in[3]) {
    const double w = m[12] * in[0] + m[13] * in[1] + m[14] * in[2] + m[15];
    const double f = (w != 0.0) ? 1.0 / w : 1.0;
    for (int r = 0; r < 3; r++)
        out[r] = (m[r * 4] * in[0] + m[r * 4 + 1] * in[1] + m[r * 4 + 2] * in[2] + m[r * 4 + 3]) *
                 f;
}

const char *op_name(int op) {
    switch (op) {
        case OP_UNION:
            return "UNION";
        case OP_INTERSECT:
            return "INTERSECT";
        case OP_SUBTRACT:
            return "SUBTRACT";
        default:
            return "UNKNOWN";
    }
}

const char *debug_op_name(int op) {
    switch (op) {
        case OP_UNION:
            return "ADD";
        case OP_INTERSECT:
            return "INTERSECT";
        case OP_SUBTRACT:
            return "SUBTRACT";
        default:
            return "UNKNOWN";
    }
}

bool debug_requested() {
    const char *v = getenv("GED_MANIFOLD_DEBUG");
    return v && *v;
}

std::string debug_file(const std::string &name) {
    std::string f = name;
    for (char &c : f)
        if (c == '/') c = '_';
    return f + ".obj";
}

void write_debug_obj(const mb::Manifold &m, const std::string &file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        zu_log("%s exists or cannot be created, not written\n", file.c_str());
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!m.WriteOBJ(self)) zu_log("could not write %s\n", file.c_str());
    close(fd);
}

int status_code(mb::Error e) {
    switch (e) {
        case mb::Error::NoError:
            return 0;
        case mb::Error::NonFiniteVertex:
            return 1;
        case mb::Error::NotManifold:
            return 2;
        case mb::Error::VertexOutOfBounds:
            return 3;
        case mb::Error::PropertiesWrongLength:
            return 4;
        case mb::Error::MissingPositionProperties:
            return 5;
        case mb::Error::DegenerateTriangle:
        case mb::Error::SelfIntersection:
            return 2;
    }
    return -1;
}

}  // namespace

const char *manifold_status_text(int code) {
    static const char *const texts[] = {"No Error",
                                        "Non Finite Vertex",
                                        "Not Manifold",
                                        "Vertex Out Of Bounds",
                                        "Properties Wrong Length",
                                        "Missing Position Properties",
                                        "Merge Vectors Different Lengths",
                                        "Merge Index Out Of Bounds",
                                        "Transform Wrong Length",
                                        "Run Index Wrong Length",
                                        "Face ID Wrong Length",
                                        "Invalid Construction",
                                        "Result Too Large"};
    if (code < 0 || code > 12) return "Unknown Error";
    return texts[code];
}

int facetize_manifold_status(const mb::Manifold &m) {
    return status_code(m.Status());
}

mb::Manifold *facetize_node_mesh(union tree *tp) {
    leaf_payload *p = payload_of(tp);
    return p ? p->mesh : nullptr;
}

void facetize_nodes_release(struct _ged_facetize_state *s) {
    auto it = registry().find(s);
    if (it == registry().end()) return;
    for (leaf_payload *p : it->second) payload_free(p);
    registry().erase(it);
}

bool facetize_mat_mirrors(const double *mat) {
    static const double pts[5][3] = {
        {0, 1, 1}, {-1, 1, 0}, {0, 0, 0}, {-0.301, 0.581, 0.28}, {-0.4, 0.5, 0.4}};
    double t[5][3];
    for (int i = 0; i < 5; i++) transform_point(t[i], mat, pts[i]);
    double u[3], v[3], w[3];
    for (int k = 0; k < 3; k++) {
        u[k] = t[1][k] - t[0][k];
        v[k] = t[2][k] - t[1][k];
        w[k] = t[3][k] - t[4][k];
    }
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    return c[0] * w[0] + c[1] * w[1] + c[2] * w[2] > 0;
}

union tree *bot_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data) {
    RT_CK_DBTS(tsp);
    RT_CK_FULL_PATH(pathp);
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;
    auto *s = static_cast<struct _ged_facetize_state *>(client_data);
    if (!s) return curtree;
    if (!s->bool_tree) {
        s->bool_tree = curtree;
    } else {
        auto *u = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        u->magic = RT_TREE_MAGIC;
        u->tr_b.tb_op = OP_UNION;
        u->tr_b.tb_left = s->bool_tree;
        u->tr_b.tb_right = curtree;
        s->bool_tree = u;
    }
    return nullptr;
}

void bot_to_manifold(struct _ged_facetize_state *s, mb::Manifold **mesh,
                     struct rt_db_internal *ip, int mirrored, const char *name) {
    if (!mesh) return;
    *mesh = nullptr;
    const char *nm = name ? name : "(unknown)";
    if (!ip) return;
    if (ip->idb_minor_type != ID_BOT) {
        facetize_set_error(s, "leaf '%s' was not converted to a BoT before boolean evaluation "
                              "(minor type %d)",
                           nm, ip->idb_minor_type);
        return;
    }
    auto *bot = static_cast<struct rt_bot_internal *>(ip->idb_ptr);
    if (!bot) {
        facetize_set_error(s, "leaf '%s' has no BoT data after tessellation", nm);
        return;
    }
    if (bot->num_vertices == 0) {
        *mesh = new mb::Manifold();
        return;
    }
    int orientation = bot->orientation;
    if (mirrored) orientation = (orientation == RT_BOT_CCW) ? RT_BOT_CW : RT_BOT_CCW;
    if (bot->num_vertices < 3) {
        facetize_set_error(s,
                           "BoT leaf '%s' has only %zu vertices; at least 3 are needed for a "
                           "manifold mesh",
                           nm, bot->num_vertices);
        return;
    }
    if (bot->num_faces == 0) {
        facetize_set_error(s, "BoT leaf '%s' has %zu vertices but no faces", nm, bot->num_vertices);
        return;
    }
    if (!bot->vertices) {
        facetize_set_error(s, "BoT leaf '%s' is missing %s array data", nm, "vertex");
        return;
    }
    if (!bot->faces) {
        facetize_set_error(s, "BoT leaf '%s' is missing %s array data", nm, "face");
        return;
    }
    for (size_t i = 0; i < bot->num_vertices * 3; i++) {
        if (!std::isfinite(bot->vertices[i])) {
            facetize_set_error(s, "BoT leaf '%s' has a non-finite vertex coordinate at vertex %zu",
                               nm, i / 3);
            return;
        }
    }
    for (size_t i = 0; i < bot->num_faces * 3; i++) {
        const int idx = bot->faces[i];
        if (idx < 0 || static_cast<size_t>(idx) >= bot->num_vertices) {
            facetize_set_error(s,
                               "BoT leaf '%s' face %zu references invalid vertex index %d (valid "
                               "range 0..%zu)",
                               nm, i / 3, idx, bot->num_vertices - 1);
            return;
        }
    }
    mb::MeshGL64 gl;
    gl.numProp = 3;
    gl.vertProperties.assign(bot->vertices, bot->vertices + bot->num_vertices * 3);
    gl.triVerts.reserve(bot->num_faces * 3);
    const bool swap = orientation == RT_BOT_CW;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *t = &bot->faces[f * 3];
        gl.triVerts.push_back(static_cast<uint64_t>(t[0]));
        gl.triVerts.push_back(static_cast<uint64_t>(swap ? t[2] : t[1]));
        gl.triVerts.push_back(static_cast<uint64_t>(swap ? t[1] : t[2]));
    }
    auto *m = new mb::Manifold(gl);
    const int code = status_code(m->Status());
    if (code != 0) {
        facetize_set_error(s,
                           "Manifold rejected BoT leaf '%s': %s (vertices=%zu faces=%zu). Check "
                           "the primitive with 'bot check' or 'lint'.",
                           nm, manifold_status_text(code), bot->num_vertices, bot->num_faces);
        delete m;
        return;
    }
    *mesh = m;
}

union tree *bot_leaf_tess(struct db_tree_state *tsp, const struct db_full_path *pathp,
                          struct rt_db_internal *ip, void *client_data) {
    if (!tsp || !pathp || !ip) return nullptr;
    RT_CK_DBTS(tsp);
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FULL_PATH(pathp);
    const struct directory *dp = pathp->fp_len ? pathp->fp_names[pathp->fp_len - 1] : nullptr;
    RT_CK_DIR(dp);
    if (tsp->ts_m && *tsp->ts_m) NMG_CK_MODEL(*tsp->ts_m);
    if (tsp->ts_tess_tol) ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    if (tsp->ts_dist_tol) ZN_CK_TOL(tsp->ts_dist_tol);
    auto *s = static_cast<struct _ged_facetize_state *>(client_data);
    const char *name = dp->d_namep;

    auto *p = new leaf_payload;
    if (ip->idb_minor_type == ID_BOT) {
        const int mirrored = facetize_mat_mirrors(tsp->ts_mat) ? 1 : 0;
        const bool minus = (tsp->ts_sofar & TS_SOFAR_MINUS) != 0;
        bool done = false;
        if (s && s->use_plan && s->plan) {
            char *path = db_path_to_string(pathp);
            const std::string key = std::string(path ? path : "") + (minus ? "#sub" : "#base");
            if (path) zu_free(path, "db_path_to_string");
            auto it = s->plan->variant_of.find(key);
            if (it != s->plan->variant_of.end()) {
                struct directory *vdp = db_lookup(tsp->ts_dbip, it->second.c_str(), 0);
                if (vdp && vdp->d_minor_type == ID_BOT) {
                    struct rt_db_internal vin;
                    RT_DB_INTERNAL_INIT(&vin);
                    if (rt_db_get_internal(&vin, vdp, tsp->ts_dbip, tsp->ts_mat) >= 0) {
                        bot_to_manifold(s, &p->mesh, &vin, mirrored, name);
                        rt_db_free_internal(&vin);
                        done = true;
                    }
                }
            }
        }
        if (!done) bot_to_manifold(s, &p->mesh, ip, mirrored, name);
        if (s && s->verbosity >= 2) {
            zu_log("[LEAF_TESS] name=%-30s  role=%s  mesh_SA=%.6f mm^2\n", name,
                   minus ? "SUB " : "BASE", p->mesh ? p->mesh->SurfaceArea() : 0.0);
            if (rt_debug & 0x200000) zu_log("_booltree_leaf_tess(%s) OK\n", name);
        }
    } else if (ip->idb_minor_type == ID_HALF && ip->idb_ptr) {
        auto *hin = static_cast<struct rt_half_internal *>(ip->idb_ptr);
        RT_HALF_CK_MAGIC(hin);
        auto *copy = static_cast<struct rt_db_internal *>(
            zu_malloc(sizeof(struct rt_db_internal), "rt_db_internal"));
        RT_DB_INTERNAL_INIT(copy);
        copy->idb_major_type = ip->idb_major_type;
        copy->idb_minor_type = ID_HALF;
        copy->idb_functab = &OBJ[ID_HALF];
        auto *h = static_cast<struct rt_half_internal *>(
            zu_malloc(sizeof(struct rt_half_internal), "rt_half_internal"));
        *h = *hin;
        copy->idb_ptr = h;
        p->half = copy;
    }
    return payload_node(s, name, p);
}

namespace {

const char *op_text(int op) {
    return op == OP_UNION ? " u " : op == OP_INTERSECT ? " + " : " - ";
}

// The boolean of two meshes with its messages (steps 6 and 7 of a combination); false when it
// threw or its result is not a valid solid, with the error recorded.
bool combine_meshes(struct _ged_facetize_state *s, int op, const std::string &lname,
                    const std::string &rname, const mb::Manifold &L, const mb::Manifold &R,
                    bool announce, mb::Manifold &result) {
    const mb::OpType type = op == OP_UNION       ? mb::OpType::Add
                            : op == OP_SUBTRACT  ? mb::OpType::Subtract
                                                 : mb::OpType::Intersect;
    if (announce) facetize_log(s, 1, "Trying boolean op:  %s, %s\n", lname.c_str(), rname.c_str());
    if (s->verbosity >= 2)
        zu_log("[BOOL_OP] %-8s L=%-30s SA=%.4f  R=%-30s SA=%.4f\n", debug_op_name(op),
               lname.c_str(), L.SurfaceArea(), rname.c_str(), R.SurfaceArea());
    bool threw = false;
    try {
        result = L.Boolean(R, type);
    } catch (...) {
        threw = true;
    }
    if (threw) {
        facetize_set_error(s,
                           "Manifold boolean %s threw an exception for left '%s' and "
                           "right '%s'",
                           op_name(op), lname.c_str(), rname.c_str());
        if (debug_requested()) {
            fprintf(stderr, "Manifold op: %d\n", static_cast<int>(type));
            write_debug_obj(L, debug_file(lname));
            write_debug_obj(R, debug_file(rname));
            zu_exit(1, "Exiting to avoid overwriting debug outputs from Manifold boolean "
                       "failure.");
        }
        return false;
    }
    const int code = status_code(result.Status());
    if (code != 0)
        facetize_set_error(s, "Manifold boolean %s failed for left '%s' and right '%s': %s",
                           op_name(op), lname.c_str(), rname.c_str(), manifold_status_text(code));
    else if (s->verbosity >= 2)
        zu_log("[BOOL_OP] %-8s L=%-30s  R=%-30s  result_SA=%.4f\n", debug_op_name(op),
               lname.c_str(), rname.c_str(), result.SurfaceArea());
    if (debug_requested()) {
        write_debug_obj(L, debug_file(lname));
        write_debug_obj(R, debug_file(rname));
        write_debug_obj(result, debug_file(std::string("out-") + lname + std::to_string(op) + rname));
    }
    return code == 0;
}

// A failed combination: tolerated (reported, the error cleared) or marking the evaluation failed.
void note_failure(struct _ged_facetize_state *s, int op, bool unsupported) {
    if (s->tolerate_failures) {
        if (unsupported)
            facetize_tolerated(s, "boolean subtree omitted: %s", zu_vls_cstr(s->first_error));
        else
            facetize_tolerated(s, "boolean %s subtree omitted: %s", op_name(op),
                               zu_vls_strlen(s->first_error) ? zu_vls_cstr(s->first_error)
                                                             : "Manifold boolean evaluation failed");
        zu_vls_trunc(s->first_error, 0);
    } else {
        s->eval_failed = 1;
    }
}

// The chain's operation applied to all its operands at once: a union of all, the first less the
// union of the others, or the intersection of all as a balanced tree. False when that does not
// give a valid solid.
bool chain_at_once(int op, const mb::Manifold &base, const std::vector<chain_step> &chain,
                   mb::Manifold &result) {
    try {
        if (op == OP_INTERSECT) {
            std::vector<mb::Manifold> level(1, base);
            for (const chain_step &c : chain) level.push_back(c.mesh);
            while (level.size() > 1) {
                std::vector<mb::Manifold> up;
                for (size_t i = 0; i + 1 < level.size(); i += 2)
                    up.push_back(level[i].Boolean(level[i + 1], mb::OpType::Intersect));
                if (level.size() % 2) up.push_back(level.back());
                level.swap(up);
            }
            result = level.front();
        } else {
            mb::Manifold all = op == OP_UNION ? base : mb::Manifold();
            for (const chain_step &c : chain) all += c.mesh;
            result = op == OP_UNION ? all : base.Boolean(all, mb::OpType::Subtract);
        }
        return result.Status() == mb::Error::NoError;
    } catch (...) {
        return false;
    }
}

// Evaluates a node's waiting chain. Where the chain at once gives no valid solid, the chain is
// taken step by step as the tree evaluator would have taken it, with each step's messages, and a
// failed step drops its subtree by the evaluator's rules (a union goes on with its next operand,
// a difference or intersection is gone). False when the chain comes to nothing that way.
bool settle_payload(struct _ged_facetize_state *s, leaf_payload *p) {
    if (!p || !p->chain_op) return true;
    const int op = p->chain_op;
    std::vector<chain_step> chain;
    chain.swap(p->chain);
    p->chain_op = 0;
    mb::Manifold result;
    if (chain_at_once(op, *p->mesh, chain, result)) {
        *p->mesh = result;
        return true;
    }
    mb::Manifold cur = *p->mesh;
    std::string name = p->base_name;
    bool have = true;
    for (const chain_step &c : chain) {
        if (!have) {
            if (op == OP_UNION) cur = c.mesh, name = c.name, have = true;
            continue;
        }
        mb::Manifold out;
        if (combine_meshes(s, op, name, c.name, cur, c.mesh, false, out)) {
            cur = out;
            name = "(" + name + op_text(op) + c.name + ")";
        } else {
            note_failure(s, op, false);
            have = false;
        }
    }
    if (!have) return false;
    *p->mesh = cur;
    return true;
}

// The node tp, whose operands were both taken, becomes the OP_TESS node of the payload.
int become(struct _ged_facetize_state *s, union tree *tp, leaf_payload *out) {
    tp->tr_op = OP_TESS;
    tp->tr_d.td_name = nullptr;
    tp->tr_d.td_r = reinterpret_cast<struct nmgregion *>(out);
    registry()[s].insert(out);
    return 0;
}

}  // namespace

bool facetize_node_settle(struct _ged_facetize_state *s, union tree *tp) {
    return !s || settle_payload(s, payload_of(tp));
}

int manifold_bool_op(union tree *tp, union tree *tl, union tree *tr, int op, struct zu_list *,
                     const struct zn_tol *, void *data) {
    auto *s = static_cast<struct _ged_facetize_state *>(data);
    if (!s) return 1;
    const char *lname = (tl && tl->tr_d.td_name) ? tl->tr_d.td_name : "";
    const char *rname = (tr && tr->tr_d.td_name) ? tr->tr_d.td_name : "";
    leaf_payload *lp = payload_take(tl);
    leaf_payload *rp = payload_take(tr);

    // A boolean of two meshes joins the left operand's chain of that operation, or starts one:
    // a chain of many steps is evaluated at once, at a cost that grows with its operands rather
    // than with their number times the result's size. Debugging output and the operands' areas
    // need each step's result, so these steps are evaluated as they come.
    const bool is_bool = op == OP_UNION || op == OP_SUBTRACT || op == OP_INTERSECT;
    if (is_bool && lp && lp->mesh && !lp->half && rp && rp->mesh && !rp->half &&
        !debug_requested() && s->verbosity < 2) {
        if (lp->chain_op && lp->chain_op != op && !settle_payload(s, lp)) {
            // The left operand came to nothing: the evaluator's rules for a missing operand.
            payload_free(lp);
            if (op != OP_UNION) {
                payload_free(rp);
                return 1;
            }
            return become(s, tp, rp);
        }
        if (!settle_payload(s, rp)) {
            payload_free(rp);
            if (op == OP_INTERSECT) {
                payload_free(lp);
                return 1;
            }
            return become(s, tp, lp);
        }
        facetize_log(s, 1, "Trying boolean op:  %s, %s\n", lname, rname);
        if (!lp->chain_op) {
            lp->chain_op = op;
            lp->base_name = lname;
        }
        lp->chain.push_back({rname, *rp->mesh});
        payload_free(rp);
        return become(s, tp, lp);
    }

    const bool l_gone = !settle_payload(s, lp), r_gone = !settle_payload(s, rp);
    if (l_gone || r_gone) {
        // An operand whose chain came to nothing: the evaluator's rules for a missing operand.
        leaf_payload *keep = nullptr;
        if (!l_gone && op != OP_INTERSECT) keep = lp;
        if (!r_gone && l_gone && op == OP_UNION) keep = rp;
        if (keep != lp) payload_free(lp);
        if (keep != rp) payload_free(rp);
        return keep ? become(s, tp, keep) : 1;
    }

    bool unsupported = false, failed = false;
    mb::Manifold result;
    if (lp && lp->half) {
        facetize_set_error(s,
                           "unsupported boolean tree: left input '%s' to %s is a halfspace. "
                           "Halfspaces must be used as right-side subtract/intersect operands for "
                           "facetize Manifold evaluation.",
                           lname, op_name(op));
        unsupported = true;
    } else if (rp && rp->half && rp->half->idb_minor_type != ID_HALF) {
        facetize_set_error(s,
                           "unsupported boolean tree: right input '%s' to %s has internal type "
                           "%d, expected halfspace",
                           rname, op_name(op), rp->half->idb_minor_type);
        unsupported = true;
    }

    if (!unsupported) {
        const mb::Manifold empty;
        const mb::Manifold &L = (lp && lp->mesh) ? *lp->mesh : empty;
        const mb::Manifold *R = (rp && rp->mesh) ? rp->mesh : &empty;
        bool done = false;
        if (rp && rp->half) {
            auto *h = static_cast<struct rt_half_internal *>(rp->half->idb_ptr);
            const std::array<double, 3> n = {h->N[0], h->N[1], h->N[2]};
            if (op == OP_SUBTRACT) {
                result = L.TrimByPlane(n, h->d);
                done = true;
            } else if (op == OP_INTERSECT) {
                result = L.TrimByPlane({-n[0], -n[1], -n[2]}, -h->d);
                done = true;
            }
            R = &empty;
        }
        if (!done) failed = !combine_meshes(s, op, lname, rname, L, *R, true, result);
    }
    payload_free(lp);
    payload_free(rp);

    if (unsupported || failed) {
        note_failure(s, op, unsupported);
        return 1;
    }
    auto *out = new leaf_payload;
    out->mesh = new mb::Manifold(result);
    return become(s, tp, out);
}
