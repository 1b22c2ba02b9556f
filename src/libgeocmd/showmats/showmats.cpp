// showmats: the member matrices met along one path and their product.

#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

void print_matrix(struct zu_vls *out, const mat_t m) {
    char buf[2048] = {0};
    zn_mat_print_guts("", m, buf, sizeof(buf));
    zu_vls_printf(out, "%s", buf);
}

// Empty words are dropped, so "/a//b/" gives {a, b}, while "" and "/" give an empty list. The
// terminating null passes through the same branch as a slash, which is how the last word gets
// stored.
std::vector<std::string> split_path(const char *path) {
    std::vector<std::string> parts;
    std::string word;
    for (const char *c = path;; c++) {
        if (*c == '/' || !*c) {
            if (!word.empty()) parts.push_back(word);
            word.clear();
            if (!*c) break;
        } else {
            word += *c;
        }
    }
    return parts;
}

// Carries the wanted name into find_child and the matches out. The leaves point into the
// combination's tree, so they are valid only until its internal form is freed.
struct Occurrences {
    const char *child;
    std::vector<union tree *> leaves;
};

// Tree-walk callback; a member used twice in the combination adds two leaves, in the order they
// are visited.
void find_child(struct db_i *, struct rt_comb_internal *, union tree *leaf, void *data, void *,
                void *, void *) {
    auto *occ = static_cast<Occurrences *>(data);
    if (!std::strcmp(leaf->tr_l.tl_name, occ->child)) occ->leaves.push_back(leaf);
}

}  // namespace

// Takes the path pair by pair: a/b/c looks up b in a, then c in b, and multiplies the matrix of
// each first occurrence into acc. With -a the names and single matrices are left out and only the
// sixteen numbers of the product are printed.
int ged_showmats_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "[-a] path";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // A lone word that starts with a dash counts as a request for help, so it is never taken as a
    // path.
    if (argc == 1 || (argc == 2 && argv[1][0] == '-')) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    bool all_numbers = false;
    const char *path = nullptr;
    if (argc == 3 && !std::strcmp(argv[1], "-a")) {
        all_numbers = true;
        path = argv[2];
    } else if (argc == 2) {
        path = argv[1];
    } else {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }

    mat_t acc;
    MAT_IDN(acc);
    bool repeated = false;
    const std::vector<std::string> parts = split_path(path);
    // Written as k + 1 < size because size() - 1 would wrap around for an empty list. A path of
    // one name skips the loop and leaves the identity.
    for (size_t k = 0; k + 1 < parts.size(); k++) {
        struct directory *parent = db_lookup(gedp->dbip, parts[k].c_str(), 1);
        if (!parent) return GED_ERROR;
        if (!all_numbers) zu_vls_printf(gedp->ged_result, "%s\n", parent->d_namep);
        // A parent that is no combination ends the walk without an error; the product gathered so
        // far is still printed.
        if (!(parent->d_flags & RT_DIR_COMB)) {
            if (!all_numbers) zu_vls_printf(gedp->ged_result, "\tThis is not a combination\n");
            break;
        }
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, parent, gedp->dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting.\n");
            return GED_ERROR;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        Occurrences occ{parts[k + 1].c_str(), {}};
        // A combination without members has a null tree; the leaf list then stays empty and the
        // name is reported as no member.
        if (comb->tree)
            db_tree_funcleaf(gedp->dbip, comb, comb->tree, find_child, &occ, nullptr, nullptr,
                             nullptr);
        if (occ.leaves.empty()) {
            zu_vls_printf(gedp->ged_result, "%s is not a member of %s\n", parts[k + 1].c_str(),
                          parent->d_namep);
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
        if (occ.leaves.size() > 1) repeated = true;
        for (size_t n = 0; n < occ.leaves.size(); n++) {
            if (all_numbers) break;
            if (n)
                zu_vls_printf(gedp->ged_result, "\n\tOccurrence #%d:\n", static_cast<int>(n + 1));
            print_matrix(gedp->ged_result,
                         occ.leaves[n]->tr_l.tl_mat ? occ.leaves[n]->tr_l.tl_mat : zn_mat_identity);
        }
        // A null matrix pointer stands for the identity, so there is nothing to multiply.
        if (occ.leaves[0]->tr_l.tl_mat) {
            mat_t tmp;
            // The product goes through tmp because acc is also an input. acc stays on the left,
            // which gives (b in a) * (c in b) for a/b/c.
            zn_mat_mul(tmp, acc, occ.leaves[0]->tr_l.tl_mat);
            MAT_COPY(acc, tmp);
        }
        rt_db_free_internal(&intern);
    }

    if (all_numbers) {
        for (int k = 0; k < 16; k++) zu_vls_printf(gedp->ged_result, " %lf", acc[k]);
        return GED_OK;
    }
    // The loop names parents only, so the last name of the path is added here.
    zu_vls_printf(gedp->ged_result, "%s\n", parts.empty() ? "" : parts.back().c_str());
    zu_vls_printf(gedp->ged_result,
                  repeated ? "\nAccumulated matrix (using first occurrence of each object):\n"
                           : "\nAccumulated matrix:\n");
    print_matrix(gedp->ged_result, acc);
    return GED_OK;
}
