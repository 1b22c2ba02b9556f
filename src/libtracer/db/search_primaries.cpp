// The primaries of search expressions: what each one tests on the path under evaluation.

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include "search_private.h"

namespace {

// Answers single tests of a search expression for the path held in db_search_state, returning
// nonzero when the test holds. A plan node supplies the argument, and cur_dir supplies the last
// element of the path, which most tests look at; an empty path fails them. Tests on names, depth
// or size need just the path and directory entry, while type, parameter, matrix and leaf-count
// tests load a record and must release it on their way out. The -below and -above tests call
// search_eval_list again with a fresh state on shorter or longer paths. Printing and exec also
// act: one appends to the results, the other runs a callback.
struct directory *cur_dir(const db_search_state *st) {
    if (!st || !st->path || st->path->fp_len == 0) return nullptr;
    return DB_FULL_PATH_CUR_DIR(st->path);
}

bool matches(const char *pattern, const char *s, int flags = 0) {
    // A null pattern or string counts as no match, so callers can pass optional names straight
    // through.
    if (!pattern || !s) return false;
    return zu_path_match(pattern, s, flags) == 0;
}

std::string path_text(const db_full_path *fp) {
    char *s = db_path_to_string(fp);
    // The text is copied into a std::string so that the library's buffer can be released here, and
    // callers have nothing to free. A null text becomes an empty string.
    std::string out = s ? s : "";
    if (s) zu_free(s, "path string");
    return out;
}

bool starts_digit(const char *s) { return s && s[0] >= '0' && s[0] <= '9'; }

// The comparison of -size and -depth.
int compare_number(const char *text, long actual) {
    struct zu_vls name = ZU_VLS_EMPTY;
    struct zu_vls value = ZU_VLS_EMPTY;
    int code = search_split_comparison(text, &name, &value);
    int ret = 0;
    const char *v = zu_vls_cstr(&value);
    const char *n = zu_vls_cstr(&name);
    // The argument must hold a number, otherwise the test fails whatever the actual value is. A
    // signed number such as "-3" does not pass, because its first character is not a digit.
    bool applies = starts_digit(v) || (v[0] == '\0' && starts_digit(n));
    if (applies) {
        // With no operator (code 0) the whole word was left in name, so "5" is read from there and
        // tested for equality. With ">5" the number comes from value, and an actual 7 gives 1
        // while 5 gives 0.
        long want = atol(code == 0 ? n : v);
        switch (code) {
            case 0:
            case 1: ret = (actual == want); break;
            case 2: ret = (actual > want); break;
            case 3: ret = (actual < want); break;
            case 4: ret = (actual >= want); break;
            case 5: ret = (actual <= want); break;
        }
    }
    zu_vls_free(&name);
    zu_vls_free(&value);
    return ret;
}

// An empty string counts as a number here, because no character refutes it. A sign or a decimal
// point makes the text a non-number, so "-5" and "1.5" are compared as text.
bool text_is_number(const char *s) {
    for (; *s; s++)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The attribute comparison of -attr and -param over avs.
int attr_compare(const char *text, const struct zu_attribute_value_set *avs) {
    struct zu_vls name = ZU_VLS_EMPTY;
    struct zu_vls value = ZU_VLS_EMPTY;
    int code = search_split_comparison(text, &name, &value);
    // The form of the wanted value, not of the stored one, picks the comparison: "100" compares as
    // integers, "steel*" as a pattern.
    int text_cmp = text_is_number(zu_vls_cstr(&value)) ? 0 : 1;
    int ret = search_avs_compare(zu_vls_cstr(&name), zu_vls_cstr(&value), code, text_cmp, avs);
    zu_vls_free(&name);
    zu_vls_free(&value);
    return ret;
}

// Record types that -type does not count as a shape; the volume test starts from the same list and
// adds its own exceptions.
const int kShapeExcluded[] = {ID_GRIP, ID_JOINT, ID_SUBMODEL, ID_COMBINATION, ID_CONSTRAINT,
                              ID_PNTS,  ID_ANNOT, ID_DATUM,    ID_SCRIPT};

bool shape_excluded(int minor) {
    for (int id : kShapeExcluded)
        if (id == minor) return true;
    return false;
}

// Depth-first search of tree for the wanted instance of the member name.
int child_matrix(const union tree *tp, const char *name, int wanted, int *counter, mat_t out) {
    if (!tp) return 0;
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            // Left goes before right because the instance number depends on that order. A hit on
            // the left must end the search, or a later leaf could overwrite out.
            if (child_matrix(tp->tr_b.tb_left, name, wanted, counter, out)) return 1;
            return child_matrix(tp->tr_b.tb_right, name, wanted, counter, out);
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            return child_matrix(tp->tr_b.tb_left, name, wanted, counter, out);
        case OP_DB_LEAF:
            if (!tp->tr_l.tl_name || strcmp(tp->tr_l.tl_name, name) != 0) return 0;
            if (*counter == wanted) {
                // A leaf without a matrix stands for the identity, which has to be written because
                // out may hold anything on entry.
                if (tp->tr_l.tl_mat)
                    MAT_COPY(out, tp->tr_l.tl_mat);
                else
                    MAT_IDN(out);
                return 1;
            }
            (*counter)++;
            return 0;
        default:
            zu_log("child_matrix: bad op %d\n", tp->tr_op);
            return 0;
    }
}

// The older engine's walk: the last leaf of the name decides, instances play no part.
void child_matrix_old(const union tree *tp, const char *name, mat_t out) {
    if (!tp) return;
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
            child_matrix_old(tp->tr_b.tb_left, name, out);
            child_matrix_old(tp->tr_b.tb_right, name, out);
            return;
        case OP_DB_LEAF:
            if (tp->tr_l.tl_name && strcmp(tp->tr_l.tl_name, name) == 0 && tp->tr_l.tl_mat)
                MAT_COPY(out, tp->tr_l.tl_mat);
            return;
        default:
            // Other node kinds are valid in a tree but their members are not searched here.
            return;
    }
}

// The comparison is exact and minds case, so "RGB" is not a standard name although "rgb" is.
bool is_std_attr(const char *name) {
    static const char *const kStd[] = {"DUVOmater", "aircode",   "inherit", "los", "material_id",
                                       "oshader",   "region",    "region_id", "rgb"};
    for (const char *s : kStd)
        if (strcmp(s, name) == 0) return true;
    return false;
}

}  // namespace

int search_avs_compare(const char *name_pat, const char *value, int code, int text_cmp,
                       const struct zu_attribute_value_set *avs) {
    if (!avs || avs->count == 0) return 0;
    // Walking backwards makes the last pair with a matching name decide. Every branch after the
    // name test returns, so an earlier matching pair is not tried when this one fails the
    // comparison.
    for (size_t k = avs->count; k-- > 0;) {
        const struct zu_attribute_value_pair *p = &avs->avp[k];
        if (!p->name || !matches(name_pat, p->name)) continue;
        // Code 0 asks just whether such an attribute exists; its value is not looked at.
        if (code == 0) return 1;
        const char *pv = p->value ? p->value : "";
        if (text_cmp) {
            // Equality treats the wanted value as a pattern, while the ordering is plain strcmp on
            // the same text. The wanted value is the left operand, so c < 0 means the stored value
            // is the greater one: wanted "abc" against stored "abd" satisfies code 2.
            int pm = matches(value, pv);
            int c = strcmp(value, pv);
            switch (code) {
                case 1: return pm;
                case 2: return c < 0;
                case 3: return c > 0;
                case 4: return pm || c < 0;
                case 5: return pm || c > 0;
                default: return 0;
            }
        }
        char *e1 = nullptr;
        char *e2 = nullptr;
        // strtol reads a leading integer and ignores what follows it. A stored "255/0/0" therefore
        // reads as 255 and passes a test for more than 100.
        long want = strtol(value, &e1, 10);
        long have = strtol(pv, &e2, 10);
        // If either side has no leading integer, the end pointer stays at the start and the test
        // fails instead of comparing a meaningless 0.
        if (e1 == value || e2 == pv) return 0;
        switch (code) {
            case 1: return have == want;
            case 2: return have > want;
            case 3: return have < want;
            case 4: return have >= want;
            case 5: return have <= want;
            default: return 0;
        }
    }
    return 0;
}

int search_eval_name(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    // The pattern is applied to the last element's name alone; the path above it plays no part.
    return matches(plan->c_data, dp->d_namep, plan->kind == PLAN_INAME ? ZU_MATCH_CASEFOLD : 0);
}

int search_eval_path(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    if (!cur_dir(st)) return 0;
    return matches(plan->c_data, path_text(st->path).c_str());
}

int search_eval_regex(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    if (!cur_dir(st)) return 0;
    std::string text = path_text(st->path);
    // A pattern compiled with the plan is reused and stays owned by it. Without one, the pattern
    // is compiled for this single evaluation and freed below; a pattern that does not compile
    // matches nothing.
    if (plan->regex) return search_regex_match(plan->regex, text);
    re2::RE2 *re = search_regex_compile(plan->c_data, plan->kind == PLAN_IREGEX);
    if (!re) return 0;
    const bool ret = search_regex_match(re, text);
    search_regex_free(re);
    return ret;
}

int search_eval_type(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    const char *pat = plan->c_data;
    if (!dp || dp->d_major_type == 2) return 0;
    // Combinations are settled from the directory flags without loading the record. A region is a
    // combination too, so it answers both to "comb" and to "region", whereas a plain combination
    // answers to the first group alone.
    if (dp->d_flags & RT_DIR_COMB) {
        if (matches(pat, "c") || matches(pat, "comb") || matches(pat, "combination")) return 1;
        if ((dp->d_flags & RT_DIR_REGION) &&
            (matches(pat, "r") || matches(pat, "reg") || matches(pat, "region")))
            return 1;
        return 0;
    }
    // The object is not a combination at this point, so a pattern that fits one of these words is
    // answered with no before the cost of loading the record.
    static const char *const kCombWords[] = {"r", "reg", "region", "c", "comb", "combination"};
    for (const char *w : kCombWords)
        if (matches(pat, w)) return 0;

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 0;
    if (intern.idb_major_type != 1) {
        rt_db_free_internal(&intern);
        return 0;
    }
    int minor = intern.idb_minor_type;
    bool ok = false;
    if (minor == ID_ARB8) {
        // An ARB8 is named by its class.
        const struct zn_tol tol = ZN_TOL_INIT_STD;
        int t = rt_arb_std_type(&intern, &tol);
        // The initial text fills all 8 bytes with its terminator. It stays as the label when the
        // computed class lies outside 4 to 8; class 6 gives "arb6".
        char label[8] = "invalid";
        if (t >= 4 && t <= 8) snprintf(label, sizeof(label), "arb%d", t);
        ok = matches(pat, label);
    } else if (minor >= 0 && minor <= ID_MAXIMUM) {
        // An ellipsoid counts as a sphere only once the ellipsoid primitive can say so; until
        // then it answers by its label.
        ok = matches(pat, OBJ[minor].ft_label);
    }
    // The group words are tested in addition to the label, and ok is only raised from here on, so
    // a label match is not taken back.
    if (matches(pat, "shape")) {
        if (minor > 45 || !shape_excluded(minor)) ok = true;
    }
    if (matches(pat, "volume")) {
        if (minor > 45)
            ok = true;
        else if (minor == ID_BOT || minor == ID_BREP)
            ;  // solidity of meshes and B-reps is decided by their own records
        else if (!shape_excluded(minor) && minor != ID_SKETCH)
            ok = true;
    }
    rt_db_free_internal(&intern);
    return ok ? 1 : 0;
}

int search_eval_attr(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // The attributes are read into a local set, which is freed on both ways out. An object whose
    // attributes cannot be read does not match.
    if (db5_get_attributes(dbip, &avs, dp) < 0) {
        zu_avs_free(&avs);
        return 0;
    }
    int ret = attr_compare(plan->c_data, &avs);
    zu_avs_free(&avs);
    return ret;
}

int search_eval_stdattr(db_plan_t *, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) < 0) {
        zu_avs_free(&avs);
        return 0;
    }
    // An object without attributes fails. Otherwise a single name outside the standard list, or a
    // missing name, clears ret and ends the loop.
    int ret = avs.count > 0;
    for (size_t k = 0; ret && k < avs.count; k++)
        if (!avs.avp[k].name || !is_std_attr(avs.avp[k].name)) ret = 0;
    zu_avs_free(&avs);
    return ret;
}

int search_eval_param(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 0;
    // Parameters come from the type's own ft_get, so a type without that function has none to
    // compare and fails.
    if (!intern.idb_functab || !intern.idb_functab->ft_get) {
        rt_db_free_internal(&intern);
        return 0;
    }
    struct zu_vls v = ZU_VLS_EMPTY;
    int got = intern.idb_functab->ft_get(&v, &intern, nullptr);
    // The parameters are now text in v, so the record can go before the text is parsed.
    rt_db_free_internal(&intern);
    if (got == 1) {
        zu_vls_free(&v);
        return 0;
    }
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(zu_vls_cstr(&v), &argc, &argv) != 0) {
        zu_vls_free(&v);
        return 0;
    }
    zu_vls_free(&v);
    int ret = 0;
    if (argc > 2) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        // The pairs start at index 1, because the first word belongs to no pair. The words "x V {0
        // 0 0} r 5" give V with "0 0 0" and r with "5"; a last word without a partner is dropped
        // by the bound k + 1 < argc.
        for (int k = 1; k + 1 < argc; k += 2) zu_avs_add(&avs, argv[k], argv[k + 1]);
        ret = attr_compare(plan->c_data, &avs);
        zu_avs_free(&avs);
    }
    zu_free(argv, "listv");
    return ret;
}

int search_eval_size(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    return compare_number(plan->c_data, (long)dp->d_len);
}

int search_eval_depth(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    if (!cur_dir(st)) return 0;
    // Depth counts the steps below the top element, so a path of one element has depth 0 and
    // /a/b/c has depth 2. The minimum and maximum tests use the same count.
    return compare_number(plan->c_data, (long)st->path->fp_len - 1);
}

int search_eval_mindepth(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    if (!cur_dir(st)) return 0;
    return (long)st->path->fp_len - 1 >= plan->i_data;
}

int search_eval_maxdepth(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    if (!cur_dir(st)) return 0;
    return (long)st->path->fp_len - 1 <= plan->i_data;
}

int search_eval_bool(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    // A path may lack its array of operators, in which case the test fails. The value compared is
    // the operator of the last element.
    if (!cur_dir(st) || !st->path->fp_bool) return 0;
    return st->path->fp_bool[st->path->fp_len - 1] == plan->i_data;
}

int search_eval_nnodes(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    const char *t = plan->c_data;
    int cmp;  // 0 equal, 1 less, 2 greater, 3 less-or-equal, 4 greater-or-equal
    const char *num;
    // The digit must follow the operator directly. "3" and "=3" both give cmp 0 and ">=3" gives 4,
    // while "> 3" fits no form and makes the test fail.
    if (starts_digit(t)) {
        cmp = 0;
        num = t;
    } else if ((t[0] == '<' || t[0] == '>' || t[0] == '=') && starts_digit(t + 1)) {
        cmp = (t[0] == '<') ? 1 : (t[0] == '>') ? 2 : 0;
        num = t + 1;
    } else if ((t[0] == '<' || t[0] == '>' || t[0] == '=') && t[1] == '=' && starts_digit(t + 2)) {
        cmp = (t[0] == '<') ? 3 : (t[0] == '>') ? 4 : 0;
        num = t + 2;
    } else {
        return 0;
    }
    if (!(dp->d_flags & RT_DIR_COMB)) return 0;
    long want = atol(num);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 0;
    // A combination with no tree keeps 0 leaves, so it satisfies "0" and "<1".
    long have = 0;
    if (intern.idb_minor_type == ID_COMBINATION && intern.idb_ptr) {
        const rt_comb_internal *comb = static_cast<const rt_comb_internal *>(intern.idb_ptr);
        have = comb->tree ? (long)db_tree_nleaves(comb->tree) : 0;
    }
    rt_db_free_internal(&intern);
    switch (cmp) {
        case 0: return have == want;
        case 1: return have < want;
        case 2: return have > want;
        case 3: return have <= want;
        default: return have >= want;
    }
}

int search_eval_matrix(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    mat_t m;
    // The identity is the answer for a path of one element, which has no parent to place it. It is
    // also what the older engine falls back on when the parent cannot supply a tree.
    MAT_IDN(m);
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    if (st->path->fp_len >= 2) {
        struct directory *parent = st->path->fp_names[st->path->fp_len - 2];
        bool old = plan->engine == SEARCH_ENGINE_OLD;
        if (!parent || !(parent->d_flags & RT_DIR_COMB)) {
            if (!old) return 0;
        } else {
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            // From here the two engines part: on a parent that yields no tree the newer one fails
            // the test, while the older one goes on with the identity still in m.
            if (rt_db_get_internal(&intern, parent, dbip, nullptr) < 1) {
                rt_db_free_internal(&intern);
                if (!old) return 0;
            } else {
                const rt_comb_internal *comb =
                    static_cast<const rt_comb_internal *>(intern.idb_ptr);
                const union tree *tree = comb ? comb->tree : nullptr;
                if (!tree) {
                    rt_db_free_internal(&intern);
                    if (!old) return 0;
                } else if (old) {
                    child_matrix_old(tree, dp->d_namep, m);
                    rt_db_free_internal(&intern);
                } else {
                    int counter = 0;
                    // fp_cinst tells which of several leaves with the same name this path went
                    // through. Without that array the first one is taken.
                    int wanted = st->path->fp_cinst ? st->path->fp_cinst[st->path->fp_len - 1] : 0;
                    int found = child_matrix(tree, dp->d_namep, wanted, &counter, m);
                    // The tree belongs to the loaded record, so it may be released only after the
                    // search has copied the matrix into m.
                    rt_db_free_internal(&intern);
                    if (!found) return 0;
                }
            }
        }
    }
    // The comparison allows the standard tolerance, so small rounding differences from the
    // requested matrix do not matter.
    return zn_mat_is_equal(m, plan->mat, &tol) ? 1 : 0;
}

int search_eval_print(db_plan_t *, db_search_state *st, struct db_i *, struct zu_ptbl *results) {
    // Printing yields 1 on every route, even when there is nowhere to store the entry, so it does
    // not cut short an "and" list.
    if (!st || !results) return 1;
    if (st->flags & (DB_SEARCH_NO_TREES | DB_SEARCH_UNIQUE_OBJECTS)) {
        struct directory *dp = cur_dir(st);
        if (!dp) return 1;
        if (st->unique) {
            // The set remembers what was already stored, so an object reached by several paths
            // enters the results once.
            if (st->unique->insert(dp).second) zu_ptbl_ins(results, dp);
        } else {
            zu_ptbl_ins_unique(results, dp);
        }
        return 1;
    }
    // The results outlive the path under evaluation, so a separate copy is stored. Here the table
    // holds path records, while the branch above stores directory entries; whoever frees the table
    // has to tell them apart by the same flags.
    db_full_path *copy =
        static_cast<db_full_path *>(zu_malloc(sizeof(db_full_path), "search path container"));
    db_full_path_init(copy);
    db_dup_full_path(copy, st->path);
    zu_ptbl_ins(results, copy);
    return 1;
}

int search_eval_exec(db_plan_t *plan, db_search_state *st, struct db_i *, struct zu_ptbl *) {
    struct directory *dp = cur_dir(st);
    if (!dp) return 0;
    // Each word that held "{}" is filled in its own copy and stays one word, whatever the
    // substituted text contains; nothing here ever goes through a shell.
    std::string subst = (st->flags & (DB_SEARCH_NO_TREES | DB_SEARCH_UNIQUE_OBJECTS))
                             ? std::string(dp->d_namep)
                             : path_text(st->path);
    char **originals = nullptr;
    if (plan->e_nholes > 0)
        originals = static_cast<char **>(
            zu_calloc((size_t)plan->e_nholes, sizeof(char *), "f_exec originals"));
    // The original pointers are set aside so that the plan can be used again for the next path.
    // e_holes must name a word once only, because a second entry would save the filled copy as if
    // it were the original.
    for (int h = 0; h < plan->e_nholes; h++) {
        int idx = plan->e_holes[h];
        const char *word = plan->e_argv[idx];
        std::string filled;
        // Every "{}" in the word is replaced, and inserted text is not scanned again. With the
        // path /a/b, "x{}y" becomes "x/a/by".
        for (const char *c = word; *c;) {
            if (c[0] == '{' && c[1] == '}') {
                filled += subst;
                c += 2;
            } else {
                filled += *c++;
            }
        }
        originals[h] = plan->e_argv[idx];
        plan->e_argv[idx] = zu_strdupm(filled.c_str(), "f_exec filled string");
    }
    // A plan without a callback counts as true.
    int ret = 1;
    if (plan->engine == SEARCH_ENGINE_OLD) {
        if (plan->ex.old_callback)
            ret = plan->ex.old_callback(plan->e_argc, const_cast<const char **>(plan->e_argv),
                                        plan->ex.old_data);
    } else if (plan->ex.callback) {
        ret = plan->ex.callback(plan->e_argc, const_cast<const char **>(plan->e_argv),
                                plan->ex.client1, plan->ex.client2);
    }
    // The filled copies are freed only after the callback has returned, since it reads them
    // through e_argv. Restoring the originals leaves the plan as it was compiled.
    for (int h = 0; h < plan->e_nholes; h++) {
        int idx = plan->e_holes[h];
        zu_free(plan->e_argv[idx], "f_exec filled string");
        plan->e_argv[idx] = originals[h];
    }
    if (originals) zu_free(originals, "f_exec originals");
    // A callback that returns 0 also clears the match flag of the whole state, beyond making this
    // node false.
    if (ret == 0) st->match = 0;
    return ret;
}

int search_eval_below(db_plan_t *plan, db_search_state *st, struct db_i *dbip,
                      struct zu_ptbl *results) {
    if (!plan->has_operand || !st || !st->path) return 0;
    if (st->flags & DB_SEARCH_NO_TREES) return 0;
    // A cached answer skips the walk and its depth test, so the mask bit must already take
    // depth_min and depth_max into account.
    if (st->mask_valid && plan->cache_bit >= 0) return (st->below_mask >> plan->cache_bit) & 1;
    size_t len = st->path->fp_len;
    // d is the number of elements cut from the end. For /a/b/c, d = 1 tests /a/b and d = 2 tests
    // /a; a depth_min of 2 skips the first. The loop stops before the path becomes empty.
    for (size_t d = 1; d < len; d++) {
        if ((long)d < plan->depth_min || (long)d > plan->depth_max) continue;
        db_full_path cut;
        db_full_path_init(&cut);
        db_dup_full_path(&cut, st->path);
        // Shortening is done on a duplicate, because the caller still needs the full length of
        // st->path.
        cut.fp_len = len - d;
        db_search_state sub = {};
        sub.path = &cut;
        sub.unique = (plan->engine == SEARCH_ENGINE_OLD) ? nullptr : st->unique;
        sub.flags = st->flags;
        sub.match = 1;
        int ok = search_eval_list(plan->p_data[0], &sub, dbip,
                                  plan->engine == SEARCH_ENGINE_OLD ? nullptr : results);
        db_free_full_path(&cut);
        if (ok) return 1;
    }
    return 0;
}

int search_eval_above(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *) {
    if (!plan->has_operand || !st || !st->path) return 0;
    if (st->above) {
        auto it = st->above->find(plan);
        // An entry for this node settles the question by hash alone, even when the answer is no. A
        // node without an entry falls through to the scan of the path table.
        if (it != st->above->end()) {
            search_hash h = {st->hash[0], st->hash[1]};
            return it->second.count(h) ? 1 : 0;
        }
    }
    if (!st->path_table) return 0;
    size_t len = st->path->fp_len;
    for (int64_t k = 0; k < st->path_table->count; k++) {
        db_full_path *p = static_cast<db_full_path *>(ZU_PTBL_GET(st->path_table, k));
        // Only longer paths can lie under this one. The test also keeps the unsigned subtraction
        // that follows from wrapping round.
        if (!p || p->fp_len <= len) continue;
        size_t d = p->fp_len - len;
        if ((long)d < plan->depth_min || (long)d > plan->depth_max) continue;
        // Length alone does not make a path a descendant; it must also begin with the elements of
        // st->path.
        if (!db_full_path_match_top(st->path, p)) continue;
        db_search_state sub = {};
        sub.path = p;
        sub.path_table = st->path_table;
        sub.flags = st->flags;
        sub.match = 1;
        // Null results keep a print inside the operand from storing anything while descendants are
        // being tried.
        if (search_eval_list(plan->p_data[0], &sub, dbip, nullptr)) return 1;
    }
    return 0;
}
