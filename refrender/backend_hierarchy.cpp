// OsprayBackend: the object tree of a database, for choosing what to render.

#include <refrender/backend.h>

#include <algorithm>
#include <set>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/malloc.h>

namespace {

// Gathers the names that a boolean tree refers to. Unary operators keep their one operand in
// tb_left, so tb_right is left alone for them. The set absorbs repeated names.
void collectLeafNames(const union tree *tp, std::set<std::string> &names) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            collectLeafNames(tp->tr_b.tb_left, names);
            collectLeafNames(tp->tr_b.tb_right, names);
            break;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
        case OP_NOP:
            collectLeafNames(tp->tr_b.tb_left, names);
            break;
        case OP_DB_LEAF:
            if (tp->tr_l.tl_name && tp->tr_l.tl_name[0]) names.insert(tp->tr_l.tl_name);
            break;
        default: break;
    }
}

// Turns a database object into a node tree by mutual recursion: build reads an object, and walk
// adds a child for what its tree names. onPath holds the combinations between the root and the
// current node.
struct TreeBuilder {
    db_i *dbip;
    std::set<std::string> onPath;

    OsprayBackend::ZarvikNode build(const directory *dp) {
        OsprayBackend::ZarvikNode node;
        if (!dp || !dp->d_namep) return node;
        node.name = dp->d_namep;
        rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        // An object that cannot be read still appears, as a leaf with its name.
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            node.isLeaf = true;
            return node;
        }
        node.isCombination = intern.idb_type == ID_COMBINATION;
        node.isLeaf = !node.isCombination;
        if (node.isCombination && intern.idb_ptr) {
            auto *comb = static_cast<rt_comb_internal *>(intern.idb_ptr);
            node.isRegion = comb->region_flag != 0;
            // Stops endless recursion when combinations contain each other: if a holds b and b
            // holds a, the inner a is listed without children. Erasing the name afterwards lets a
            // shared combination expand again under another parent.
            if (!onPath.count(node.name)) {
                onPath.insert(node.name);
                walk(comb->tree, node);
                onPath.erase(node.name);
            }
        }
        rt_db_free_internal(&intern);
        return node;
    }

    // Flattens the operators, so a tree for x + (y - z) gives the children x, y, z in that order.
    // A name used twice appears twice.
    void walk(const union tree *tp, OsprayBackend::ZarvikNode &parent) {
        if (!tp) return;
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                walk(tp->tr_b.tb_left, parent);
                walk(tp->tr_b.tb_right, parent);
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
            case OP_NOP:
                walk(tp->tr_b.tb_left, parent);
                break;
            case OP_DB_LEAF:
                if (tp->tr_l.tl_name && tp->tr_l.tl_name[0]) {
                    // Names with no entry in the database are left out.
                    if (const directory *dp = db_lookup(dbip, tp->tr_l.tl_name, 0)) parent.children.push_back(build(dp));
                }
                break;
            default: break;
        }
    }
};

}  // namespace

// Works in two passes: the first collects the names that combinations refer to, and the second
// builds a tree for those entries nobody refers to. An empty path or a database that does not open
// gives an empty list.
std::vector<OsprayBackend::ZarvikNode> OsprayBackend::getZarvikHierarchy(const std::string &path) const {
    std::vector<ZarvikNode> roots;
    if (path.empty()) return roots;
    rt_i *rtip = rt_dirbuild(path.c_str(), nullptr, 0);
    if (!rtip) return roots;
    if (!rtip->rti_db) {
        rt_free_rti(rtip);
        return roots;
    }
    directory **dpv = nullptr;
    const size_t n = db_ls(rtip->rti_db, LS_SEL_COMB | LS_SEL_REGION | LS_SEL_TOP, nullptr, &dpv);
    std::set<std::string> referenced;
    for (size_t i = 0; i < n; i++) {
        if (!dpv[i] || !dpv[i]->d_namep || !dpv[i]->d_namep[0]) continue;
        rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        if (rt_db_get_internal(&intern, dpv[i], rtip->rti_db, nullptr) < 0) continue;
        if (intern.idb_type == ID_COMBINATION && intern.idb_ptr)
            collectLeafNames(static_cast<rt_comb_internal *>(intern.idb_ptr)->tree, referenced);
        rt_db_free_internal(&intern);
    }
    TreeBuilder builder{rtip->rti_db, {}};
    std::set<std::string> taken;
    for (size_t i = 0; i < n; i++) {
        if (!dpv[i] || !dpv[i]->d_namep || !dpv[i]->d_namep[0]) continue;
        const std::string name = dpv[i]->d_namep;
        // A referenced entry shows up below its parent instead. The second set guards against an
        // entry listed twice.
        if (referenced.count(name) || taken.count(name)) continue;
        taken.insert(name);
        roots.push_back(builder.build(dpv[i]));
    }
    // Frees just the pointer array; the directory entries belong to the database, so building must
    // be finished before it is closed.
    zu_free(dpv, "db_ls hierarchy roots");
    rt_free_rti(rtip);
    // Roots are sorted by name, while children keep the order of their tree.
    std::sort(roots.begin(), roots.end(), [](const ZarvikNode &a, const ZarvikNode &b) { return a.name < b.name; });
    return roots;
}

std::vector<OsprayBackend::ZarvikNode> OsprayBackend::listZarvikHierarchy(const std::string &path) const {
    return getZarvikHierarchy(path);
}
