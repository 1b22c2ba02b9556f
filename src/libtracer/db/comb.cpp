// Combination records and the text slots of the combination row: making and releasing records,
// get, adjust and form, descriptions, colours, member renaming and listing children.

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

namespace {

// Keeps at most max_len characters, so a longer key is cut. The cast to unsigned char matters
// because tolower is undefined for negative values other than EOF.
std::string lowercase(const char *s, size_t max_len) {
    std::string out;
    for (const char *c = s; *c && out.size() < max_len; c++) {
        out.push_back(static_cast<char>(tolower(static_cast<unsigned char>(*c))));
    }
    return out;
}

// The shared way from a generic record to its combination data. Both magic numbers are checked, so
// a record of another type is caught before its fields are read.
struct rt_comb_internal *comb_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    struct rt_comb_internal *comb = static_cast<struct rt_comb_internal *>(ip->idb_ptr);
    RT_CK_COMB(comb);
    return comb;
}

bool is_none(const char *v) {
    return strcmp(v, "none") == 0;
}

// A number key of adjust: none gives 0, otherwise an integer must be read.
bool adjust_number(int64_t *field, const char *value) {
    if (is_none(value)) {
        *field = 0;
        return true;
    }
    // Text that doesn't start with an integer fails and leaves the field as it was. Trailing text
    // is ignored, so "12abc" gives 12.
    int n = 0;
    if (sscanf(value, "%d", &n) != 1) return false;
    *field = n;
    return true;
}

// Replaces a text field by the trimmed value, or empties it for none.
void adjust_text(struct zu_vls *field, const char *value) {
    zu_vls_trunc(field, 0);
    if (is_none(value)) return;
    zu_vls_strcat(field, value);
    zu_vls_trimspace(field);
}

// db_comb_children subtracts the leaves found here from its array size, so this test must stay the
// same as the one in fill_children.
bool hidden_or_missing(struct db_i *dbip, const char *name) {
    struct directory *dp = db_lookup(dbip, name, 0);
    return !dp || (dp->d_flags & RT_DIR_HIDDEN);
}

// Counts leaves, not names: a missing object that is used twice in the tree counts as 2, just as
// it does in the leaf total it is subtracted from.
size_t count_hidden_or_missing(struct db_i *dbip, const union tree *tp) {
    if (!tp) return 0;
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            return count_hidden_or_missing(dbip, tp->tr_b.tb_left) +
                   count_hidden_or_missing(dbip, tp->tr_b.tb_right);
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            return count_hidden_or_missing(dbip, tp->tr_b.tb_left);
        case OP_DB_LEAF:
            return hidden_or_missing(dbip, tp->tr_l.tl_name) ? 1 : 0;
        default:
            return 0;
    }
}

// Borrowed arrays and the running index for one walk of fill_children. ops and mats may be null
// when the caller doesn't want them.
struct ChildArrays {
    struct directory **children;
    int *ops;
    matp_t *mats;
    long next;  // index of the next element to fill, counting down
};

void fill_children(struct db_i *dbip, const union tree *tp, int op, ChildArrays *arrays) {
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            // The right side goes first because the index counts down; the finished arrays then
            // list the children from left to right.
            fill_children(dbip, tp->tr_b.tb_right, tp->tr_op, arrays);
            fill_children(dbip, tp->tr_b.tb_left, tp->tr_op, arrays);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            fill_children(dbip, tp->tr_b.tb_left, op, arrays);
            return;
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(dbip, tp->tr_l.tl_name, 0);
            if (!dp || (dp->d_flags & RT_DIR_HIDDEN)) return;
            // Fails if the walk finds more usable leaves than were counted when the arrays were
            // sized.
            ZU_ASSERT(arrays->next >= 0);
            const long i = arrays->next--;
            arrays->children[i] = dp;
            if (arrays->ops) arrays->ops[i] = op;
            if (arrays->mats) {
                // A matrix already present in a caller's array is written over, so just the empty
                // slots are allocated.
                if (!arrays->mats[i])
                    arrays->mats[i] = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "mat copy"));
                // A leaf without a matrix is in its original place, so the caller gets the
                // identity rather than a null pointer.
                if (tp->tr_l.tl_mat) {
                    MAT_COPY(arrays->mats[i], tp->tr_l.tl_mat);
                } else {
                    MAT_IDN(arrays->mats[i]);
                }
            }
            return;
        }
        default:
            zu_log("_db_comb_get_children: unrecognized operator %d\n", tp->tr_op);
            zu_bomb("_db_comb_get_children\n");
    }
}

}  // namespace

extern "C" {

// Meant for raw memory: it clears the record without releasing anything. The magic number and the
// two strings must be set after the memset, which would wipe them.
void rt_comb_internal_init(struct rt_comb_internal *comb) {
    memset(comb, 0, sizeof(*comb));
    comb->magic = RT_COMB_MAGIC;
    zu_vls_init(&comb->shader);
    zu_vls_init(&comb->material);
}

// Turns intern into an empty, non-region combination. The type number and the functab row must
// name the same type. An earlier idb_ptr is overwritten, not freed.
void rt_comb_make(const struct rt_functab *ftp, struct rt_db_internal *intern, double diameter) {
    (void)ftp;
    (void)diameter;
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern->idb_type = ID_COMBINATION;
    intern->idb_functab = &OBJ[ID_COMBINATION];
    struct rt_comb_internal *comb = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(comb);
    intern->idb_ptr = comb;
}

// Frees the parts before the record that holds them. A second call on the same ip finds a null
// idb_ptr and does nothing.
void rt_comb_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    struct rt_comb_internal *comb = static_cast<struct rt_comb_internal *>(ip->idb_ptr);
    if (comb) {
        RT_CK_COMB(comb);
        zu_free(comb->src_objname, "comb src_objname");
        comb->src_objname = nullptr;
        db_free_tree(comb->tree);
        comb->tree = nullptr;
        zu_vls_free(&comb->shader);
        zu_vls_free(&comb->material);
        // Clearing the magic number before the free helps RT_CK_COMB catch a stale pointer.
        comb->magic = 0;
        zu_free(comb, "comb ifree");
    }
    ip->idb_ptr = nullptr;
}

// Without an item, appends the whole combination as keyword and value pairs; with one, appends
// that bare value. Returns 1 for an unknown item or one that needs a region, and the reason then
// goes into logstr in place of the value.
int rt_comb_get(struct zu_vls *logstr, const struct rt_db_internal *intern, const char *item) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const struct rt_comb_internal *comb = comb_of(intern);

    if (!item) {
        // The words after "comb" can be fed back to rt_comb_adjust. "region yes" has to come
        // before id, air, los and DUVOmater, because adjust refuses those four until the region
        // flag is set.
        zu_vls_strcat(logstr, "comb region ");
        if (comb->region_flag) {
            zu_vls_printf(logstr, "yes id %ld ", static_cast<long>(comb->region_id));
            zu_vls_printf(logstr, "air %ld ", static_cast<long>(comb->aircode));
            zu_vls_printf(logstr, "los %ld ", static_cast<long>(comb->los));
            zu_vls_printf(logstr, "DUVOmater %ld ", static_cast<long>(comb->DUVOmater));
        } else {
            zu_vls_strcat(logstr, "no ");
        }
        if (comb->rgb_set)
            zu_vls_printf(logstr, "rgb {%d %d %d} ", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        if (zu_vls_strlen(&comb->shader) > 0)
            zu_vls_printf(logstr, "shader {%s} ", zu_vls_cstr(&comb->shader));
        if (zu_vls_strlen(&comb->material) > 0) {
            zu_vls_printf(logstr, "material {%s} ", zu_vls_cstr(&comb->material));
        }
        if (comb->inherit) zu_vls_strcat(logstr, "inherit yes ");
        zu_vls_strcat(logstr, "tree {");
        db_tree_list(logstr, comb->tree);
        zu_vls_putc(logstr, '}');
        return 0;
    }

    // Lower case makes item names independent of case, so "DUVOmater" is compared as "duvomater".
    const std::string key = lowercase(item, 127);
    if (key == "region") {
        zu_vls_strcat(logstr, comb->region_flag ? "yes" : "no");
    } else if (key == "id" || key == "air" || key == "los" || key == "duvomater") {
        if (!comb->region_flag) {
            zu_vls_strcat(logstr, "item not valid for non-region");
            return 1;
        }
        const int64_t value = key == "id"    ? comb->region_id
                              : key == "air" ? comb->aircode
                              : key == "los" ? comb->los
                                             : comb->DUVOmater;
        zu_vls_printf(logstr, "%ld", static_cast<long>(value));
    } else if (key == "rgb") {
        if (comb->rgb_set) {
            zu_vls_printf(logstr, "%d %d %d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        } else {
            // rt_comb_adjust accepts the same word "invalid" as a request to unset the colour.
            zu_vls_strcat(logstr, "invalid");
        }
    } else if (key == "shader") {
        zu_vls_vlscat(logstr, &comb->shader);
    } else if (key == "material") {
        zu_vls_vlscat(logstr, &comb->material);
    } else if (key == "inherit") {
        zu_vls_strcat(logstr, comb->inherit ? "yes" : "no");
    } else if (key == "tree") {
        db_tree_list(logstr, comb->tree);
    } else {
        zu_vls_strcat(logstr, "no such attribute");
        return 1;
    }
    return 0;
}

// Applies the key and value pairs in order; a last word without a partner is ignored. An error
// returns 1 at once: earlier pairs stay applied in memory, but the attribute list is not brought
// up to date. rt_cmd_put then discards the record.
int rt_comb_adjust(struct zu_vls *logstr, struct rt_db_internal *intern, int argc,
                   const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    struct rt_comb_internal *comb = comb_of(intern);

    for (; argc >= 2; argc -= 2, argv += 2) {
        const std::string key = lowercase(argv[0], 1023);
        const char *value = argv[1];

        if (key == "region" || key == "inherit") {
            // "none" and whatever zu_str_false accepts clear the flag; other text sets it.
            const char flag = (is_none(value) || zu_str_false(value)) ? 0 : 1;
            if (key == "region") {
                comb->region_flag = flag;
            } else {
                comb->inherit = flag;
            }
            continue;
        }
        if (key == "temp" || key == "id" || key == "air" || key == "los" || key == "duvomater") {
            // The flag is read as it stands at this pair, so "region yes id 5" works on a new
            // combination, while "id 5 region yes" fails.
            if (!comb->region_flag) {
                zu_vls_printf(logstr,
                              "adjusting attribute %s is not valid for a non-region combination.",
                              key.c_str());
                return 1;
            }
            if (key == "temp") {
                if (is_none(value)) {
                    comb->temperature = 0.0f;
                } else {
                    double t = 0.0;
                    if (sscanf(value, "%lf", &t) != 1) return 1;
                    comb->temperature = static_cast<float>(t);
                }
                continue;
            }
            int64_t *field = key == "id"    ? &comb->region_id
                             : key == "air" ? &comb->aircode
                             : key == "los" ? &comb->los
                                            : &comb->DUVOmater;
            if (!adjust_number(field, value)) return 1;
            continue;
        }
        if (key == "shader") {
            adjust_text(&comb->shader, value);
            continue;
        }
        if (key == "material") {
            adjust_text(&comb->material, value);
            continue;
        }
        if (key == "tree") {
            union tree *tree = nullptr;
            // An empty value or "none" leaves tree null, which stands for a combination without
            // members.
            if (*value && !is_none(value)) {
                tree = db_tree_parse(logstr, value);
                if (!tree) {
                    zu_vls_printf(logstr, "db adjust tree: bad tree '%s'\n", value);
                    return 1;
                }
            }
            // The old tree is freed only after the new text has been parsed, so a bad tree
            // expression leaves the combination with its former members.
            db_free_tree(comb->tree);
            comb->tree = tree;
            continue;
        }
        // Colour comes last because its spellings are left to db5_standardize_attribute instead of
        // being compared here.
        if (db5_standardize_attribute(key.c_str()) == ATTR_COLOR) {
            if (strcmp(value, "invalid") == 0 || is_none(value)) {
                comb->rgb_set = 0;
                comb->rgb[0] = comb->rgb[1] = comb->rgb[2] = 0;
                continue;
            }
            unsigned int r, g, b;
            if (sscanf(value, "%u %u %u", &r, &g, &b) != 3) {
                zu_vls_printf(logstr, "adjust %s: not valid rgb 3-tuple\n", value);
                return 1;
            }
            // All three numbers must have been read before rgb changes. Only the low eight bits
            // are kept, so 300 is stored as 44.
            comb->rgb[0] = static_cast<unsigned char>(r & 0xff);
            comb->rgb[1] = static_cast<unsigned char>(g & 0xff);
            comb->rgb[2] = static_cast<unsigned char>(b & 0xff);
            comb->rgb_set = 1;
            continue;
        }
        zu_vls_printf(logstr, "db adjust %s : no such attribute", key.c_str());
        return 1;
    }

    // A record may arrive without a set-up attribute list, so one is started before the sync adds
    // to it.
    if (intern->idb_attrs.magic != ZU_AVS_MAGIC) zu_avs_init_empty(&intern->idb_attrs);
    // The same facts live in the fields and in the attributes; this copies the adjusted fields
    // over so the two agree. It also runs when no pairs were given.
    db5_sync_comb_to_attr(&intern->idb_attrs, comb);
    return 0;
}

int rt_comb_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs print as single ones, so the caller sees placeholders such as
    // "region {%s} id {%d}" rather than values.
    zu_vls_printf(
        logstr,
        "region {%%s} id {%%d} air {%%d} los {%%d} DUVOmater {%%d} rgb {%%d %%d %%d} shader {%%s} "
        "material {%%s} inherit {%%s} tree {%%s}");
    return 0;
}

// Appends a readable description to str. mm2local matters only in the verbose form, where it is
// passed on to the tree listing.
void db_comb_describe(struct zu_vls *str, const struct rt_comb_internal *comb, int verbose,
                      double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_COMB(comb);

    if (comb->region_flag) {
        zu_vls_printf(str, "REGION id=%ld (air=%ld, los=%ld, DUVOmater=%ld) ",
                      static_cast<long>(comb->region_id), static_cast<long>(comb->aircode),
                      static_cast<long>(comb->los), static_cast<long>(comb->DUVOmater));
        if (comb->is_fastgen == 1) zu_vls_strcat(str, "(FASTGEN plate mode) ");
        if (comb->is_fastgen == 2) zu_vls_strcat(str, "(FASTGEN volume mode) ");
    }
    // Ends the heading line for regions and plain combinations alike, so the first line is just
    // "--" for the latter.
    zu_vls_strcat(str, "--\n");

    const bool has_shader = zu_vls_strlen(&comb->shader) > 0;
    if (has_shader) zu_vls_printf(str, "Shader '%s'\n", zu_vls_cstr(&comb->shader));
    if (comb->rgb_set)
        zu_vls_printf(str, "Color %d %d %d\n", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
    // The inherit note is printed only when there is a shader or a colour it could apply to.
    if ((has_shader || comb->rgb_set) && comb->inherit) {
        zu_vls_strcat(str, "(These material properties override all lower ones in the tree)\n");
    }

    if (!comb->tree) {
        zu_vls_strcat(str, "(empty tree)\n");
        return;
    }
    if (verbose) {
        db_tree_flatten_describe(str, comb->tree, 0, 1, mm2local);
        return;
    }
    rt_pr_tree_vls(str, comb->tree);
}

// Checks the generic record through comb_of and passes the rest to db_comb_describe, which serves
// callers that already hold the combination data.
int rt_comb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    db_comb_describe(str, comb_of(ip), verbose, mm2local);
    return 0;
}

// The combination's own colour wins; otherwise its region id is looked up in the colour table.
// Returns 1 when rgb was filled and 0 when it was left untouched. A null dbip limits the search to
// the combination itself.
int rt_comb_get_color(const struct db_i *dbip, unsigned char rgb[3],
                      const struct rt_comb_internal *comb) {
    if (!comb) return 0;
    RT_CK_COMB(comb);
    if (comb->rgb_set) {
        memcpy(rgb, comb->rgb, 3);
        return 1;
    }
    if (!dbip) return 0;
    RT_CK_DBI(dbip);
    // db_mater_head supplies the process-wide table if the database has none. Table insertion
    // keeps ranges from overlapping, so the first match is enough: id 150 falls in 100..199, both
    // ends included.
    for (const struct mater *mp = db_mater_head(dbip); mp; mp = mp->next) {
        if (mp->low <= comb->region_id && comb->region_id <= mp->high) {
            rgb[0] = mp->r;
            rgb[1] = mp->g;
            rgb[2] = mp->b;
            return 1;
        }
    }
    return 0;
}

// Renames all leaves called old_name in one combination; the directory entry of the renamed object
// is not touched. Returns 0 if dp is not a combination or cannot be read, 1 if it was processed,
// with or without a match, and 2 if writing failed.
int db_comb_mvall(struct directory *dp, struct db_i *dbip, const char *old_name,
                  const char *new_name, struct zu_ptbl *stack) {
    RT_CK_DIR(dp);
    RT_CK_DBI(dbip);
    ZU_CK_MAGIC(stack, ZU_PTBL_MAGIC, "zu_ptbl");
    // The caller's table is just scratch space, so whatever it held before is lost.
    zu_ptbl_reset(stack);

    if (!(dp->d_flags & RT_DIR_COMB)) return 0;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 0;
    struct rt_comb_internal *comb = comb_of(&intern);

    // Visit the leaves left to right; the table holds the operator nodes still to descend.
    bool changed = false;
    union tree *tp = comb->tree;
    while (tp || stack->count > 0) {
        if (!tp) {
            // A finished left side leads back to the latest operator. It is removed before its
            // right side is entered, so it isn't visited twice. For (a u b) - c the order is: push
            // -, push u, a, pop u, b, pop -, c.
            union tree *parent = static_cast<union tree *>(ZU_PTBL_GET(stack, stack->count - 1));
            zu_ptbl_trunc(stack, stack->count - 1);
            tp = parent->tr_b.tb_right;
            continue;
        }
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                if (strcmp(tp->tr_l.tl_name, old_name) == 0) {
                    // The leaf owns its name, so the old string is freed and a private copy of
                    // new_name takes its place.
                    zu_free(tp->tr_l.tl_name, "tl_name");
                    tp->tr_l.tl_name = zu_strdupm(new_name, "tl_name");
                    changed = true;
                }
                tp = nullptr;
                break;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                zu_ptbl_ins(stack, tp);
                tp = tp->tr_b.tb_left;
                break;
            // A unary operator has no right side to come back for, so it is not put on the stack.
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                tp = tp->tr_b.tb_left;
                break;
            default:
                tp = nullptr;
                break;
        }
    }

    // The object is written once after the whole walk, however many leaves matched; without a
    // match the stored record is left alone.
    if (changed) {
        if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) return 2;
        return 1;
    }
    rt_db_free_internal(&intern);
    return 1;
}

// Lists the usable members from left to right and returns their number. Arrays the caller passes
// as null pointers are allocated here and become the caller's to free; arrays passed in must hold
// one element more than the number of usable leaves. bool_ops and mats are optional.
int db_comb_children(struct db_i *dbip, struct rt_comb_internal *comb, struct directory ***children,
                     int **bool_ops, matp_t **mats) {
    RT_CK_DBI(dbip);
    RT_CK_COMB(comb);
    if (!children) return 0;

    size_t n = db_tree_nleaves(comb->tree);
    // An empty tree returns before anything is allocated or written, so *children keeps whatever
    // value the caller gave it.
    if (n == 0) return 0;
    // Leaves without a visible object get no slot. With 5 leaves, 2 of them missing, n is 3, the
    // arrays hold 4 elements and filling starts at index 2.
    n -= count_hidden_or_missing(dbip, comb->tree);

    if (!*children) {
        *children = static_cast<struct directory **>(
            zu_calloc(n + 1, sizeof(struct directory *), "directory array"));
    }
    if (bool_ops && !*bool_ops)
        *bool_ops = static_cast<int *>(zu_calloc(n + 1, sizeof(int), "bool ops"));
    if (mats && !*mats)
        *mats = static_cast<matp_t *>(zu_calloc(n + 1, sizeof(matp_t), "pointers to matrices"));
    (*children)[n] = nullptr;
    // The end marker here is 0 and for the other two arrays a null pointer; the returned count
    // gives the length as well.
    if (bool_ops) (*bool_ops)[n] = 0;
    if (mats) (*mats)[n] = nullptr;

    ChildArrays arrays = {*children, bool_ops ? *bool_ops : nullptr, mats ? *mats : nullptr,
                          static_cast<long>(n) - 1};
    // OP_UNION is the operator reported for a tree that is a single leaf. With n at 0 the walk is
    // skipped and the arrays hold just their end markers.
    if (n > 0) fill_children(dbip, comb->tree, OP_UNION, &arrays);
    return static_cast<int>(n);
}

}  // extern "C"
