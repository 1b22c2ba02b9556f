// The csg subcommand: a B-rep (or every B-rep under a combination) rewritten as combinations of
// the primitives that shape recognition finds, with the faces and loops each object came from,
// optionally checked against the source by ray differencing.

#include <cstring>
#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/commands.h>
#include <measure/rays.h>
#include <nurbsolid/shape_recognition.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <zn/vmath.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include "brep_private.h"

namespace {

// The member operator of a child relative to its parent.
int child_op(char child, char parent) {
    // The result depends on both senses, not on the child's alone. An intersection stays one under
    // either parent; two equal senses, '-' under '-' or 'u' under 'u', work on the same side and
    // become a union; the mixed pairs, such as 'u' under '-', fall through to the subtraction.
    if (child == '+') return WMOP_INTERSECT;
    if (child == '-' && parent == '-') return WMOP_UNION;
    if (child == 'u' && parent == 'u') return WMOP_UNION;
    return WMOP_SUBTRACT;
}

// The name of a parameter record: the pattern of its kind with the prefix and id.
std::string params_name(const std::string &prefix, int kind, int id) {
    // Writers and referrers meet only through this name, so both have to pass the same prefix,
    // kind and id. Prefix "part-csg" with kind 10 and id 4 gives "part-csg-sph_4.s"; a kind
    // without its own case, with id 4, gives "part-csg-4.c".
    const char *pattern;
    switch (kind) {
        case 0: pattern = "%s-comb_%d.c"; break;
        case 3: pattern = "%s-arb6_%d.s"; break;
        case 5: pattern = "%s-arb8_%d.s"; break;
        case 6: pattern = "%s-arbn_%d.s"; break;
        case 7: pattern = "%s-bot_%d.s"; break;
        case 8: pattern = "%s-rcc_%d.s"; break;
        case 9: pattern = "%s-trc_%d.s"; break;
        case 10: pattern = "%s-sph_%d.s"; break;
        case 11: pattern = "%s-ell_%d.s"; break;
        case 12: pattern = "%s-tor_%d.s"; break;
        case 13: pattern = "%s-brep_%d.s"; break;
        default: pattern = "%s-%d.c"; break;
    }
    char buf[4096];
    std::snprintf(buf, sizeof(buf), pattern, prefix.c_str(), id);
    return buf;
}

// Writes the members as one combination and releases the list afterwards. The callers keep only
// the list head on their stack, so they must not free or extend the list once it has been passed
// here.
void write_comb(struct rt_wdb *w, const std::string &name, struct zu_list *members) {
    mk_comb(w, name.c_str(), members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(members);
}

}  // namespace

// Adds one key to an object that is already in the database, so the object has to be written
// first. Null arguments, an unknown name or a failed attribute read end the call silently, and the
// caller gets no sign that the key was not stored.
void csg_set_key_attribute(struct rt_wdb *w, const char *name, const char *key, int count,
                           const int32_t *indices) {
    if (!w || !name || !key || !indices) return;
    struct directory *dp = db_lookup(w->wdb_dbip, name, 0);
    if (!dp) return;
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // The present attributes are read first because the replace call below stores the set as a
    // whole; starting from an empty set would lose what the object already carries.
    if (db5_get_attributes(w->wdb_dbip, &avs, dp) < 0) {
        zu_avs_free(&avs);
        return;
    }
    struct zu_vls value;
    zu_vls_init(&value);
    set_key(&value, count, indices);
    zu_avs_add(&avs, key, zu_vls_cstr(&value));
    zu_vls_free(&value);
    db5_replace_attributes(dp, &avs, w->wdb_dbip);
    zu_avs_free(&avs);
}

// Writes one primitive under the name that params_name derives and then tags it with the loops of
// its shoal. A failed write adds a message and skips the tag; nothing is returned, so the callers
// carry on either way.
void csg_write_params(struct zu_vls *msgs, const csg_object_params *p, struct rt_wdb *w,
                      const std::string &prefix) {
    const std::string name = params_name(prefix, p->csg_type, p->csg_id);
    int ret = 0;
    const char *what = nullptr;
    switch (p->csg_type) {
        case 6:
            ret = mk_arbn(w, name.c_str(), p->plane_cnt, p->planes);
            what = "mk_arbn";
            break;
        case 7:
            ret = mk_bot(w, name.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0,
                         static_cast<size_t>(p->vert_cnt), static_cast<size_t>(p->face_cnt),
                         p->verts, p->faces, nullptr, nullptr);
            what = "mk_bot";
            break;
        case 8:
            ret = mk_rcc(w, name.c_str(), p->origin, p->hv, p->radius);
            what = "mk_rcc";
            break;
        case 9: {
            // The cone takes its axis as a unit direction and its length as a separate height, so
            // the vector is normalised in a local copy and the const record stays unchanged.
            vect_t dir;
            VMOVE(dir, p->hv);
            VUNITIZE(dir);
            ret = mk_cone(w, name.c_str(), p->origin, dir, p->height, p->radius, p->r2);
            what = "mk_trc";
            break;
        }
        case 10:
            ret = mk_sph(w, name.c_str(), p->origin, p->radius);
            what = "mk_sph";
            break;
        default: return;
    }
    if (ret != 0) {
        zu_vls_printf(msgs, "%s failed for %s\n", what, name.c_str());
        return;
    }
    // The tag comes last because csg_set_key_attribute looks the object up by name. A record
    // without a shoal gets no "loops" key.
    if (p->shoal) csg_set_key_attribute(w, name.c_str(), "loops", p->shoal->loops_cnt, p->shoal->loops);
}

// Writes a shoal either as one primitive or as a combination of a main primitive and its
// sub-primitives. The choice of name must agree with shoal_name in csg_convert_brep, which refers
// to the result without being told what was written here.
void csg_write_shoal(struct zu_vls *msgs, const subbrep_shoal_data *shoal, struct rt_wdb *w,
                     const std::string &prefix) {
    if (!shoal || !shoal->params) {
        zu_vls_printf(msgs, "Error! invalid shoal.\n");
        return;
    }
    // A type other than 0 means that the parameter record alone describes the shoal, so the
    // primitive is written without a combination around it.
    if (shoal->type != 0) {
        csg_write_params(msgs, shoal->params, w, prefix);
        return;
    }
    const std::string cname = params_name(prefix, 0, shoal->id);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    const csg_object_params *main = shoal->params;
    csg_write_params(msgs, main, w, prefix);
    // A main record whose operator is a zero byte counts as 'u' and so enters the combination as a
    // union.
    const int main_op = db_char2op(main->bool_op ? main->bool_op : 'u');
    mk_addmember(params_name(prefix, main->csg_type, main->csg_id).c_str(), &members, nullptr,
                 main_op == OP_SUBTRACT ? WMOP_SUBTRACT
                 : main_op == OP_INTERSECT ? WMOP_INTERSECT
                                           : WMOP_UNION);
    if (shoal->sub_params) {
        // The sub-primitives follow the main one, and child_op sets their operators relative to
        // it: a '-' record under a 'u' main is subtracted, while '-' under '-' is united. Null
        // entries are passed over.
        for (int64_t k = 0; k < shoal->sub_params->count; ++k) {
            auto *sp = static_cast<const csg_object_params *>(ZU_PTBL_GET(shoal->sub_params, k));
            if (!sp) continue;
            csg_write_params(msgs, sp, w, prefix);
            mk_addmember(params_name(prefix, sp->csg_type, sp->csg_id).c_str(), &members, nullptr,
                         child_op(sp->bool_op, main->bool_op));
        }
    }
    write_comb(w, cname, &members);
    csg_set_key_attribute(w, cname.c_str(), "loops", shoal->loops_cnt, shoal->loops);
}

// Returns -1 when the record cannot be read, 0 when the conversion was written or is already
// there, 1 when the object is not a B-rep, and 2 when no island was recognised or the ray
// comparison failed. csg_convert_tree uses these codes to choose the name a leaf gets.
int csg_convert_brep(struct ged *gedp, struct zu_vls *msgs, const struct directory *dp, int verify,
                     struct zu_vls *retname) {
    struct db_i *dbip = gedp->dbip;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
    if (intern.idb_minor_type != ID_BREP) {
        zu_vls_printf(msgs, "%s is not a B-Rep - aborting\n", dp->d_namep);
        rt_db_free_internal(&intern);
        return 1;
    }
    const auto *bi = static_cast<const rt_brep_internal *>(intern.idb_ptr);
    RT_BREP_CK_MAGIC(bi);

    // For an object "part.s" the core is "part", so the pieces start with "part-csg" and the
    // result is "csg_part.c". The source's suffix is lost on the way, so a caller has to take the
    // name from retname and cannot just put "csg_" in front of the member.
    struct zu_vls core;
    zu_vls_init(&core);
    zu_path_component(&core, dp->d_namep, ZU_PATH_COMPONENT_CORE);
    const std::string base = zu_vls_cstr(&core);
    zu_vls_free(&core);
    const std::string prefix = base + "-csg";
    const std::string result = "csg_" + base + ".c";
    // Filled before the existence check, so that a B-rep met a second time in a tree, which
    // returns 0 without converting, still hands its name back.
    if (retname) {
        zu_vls_trunc(retname, 0);
        zu_vls_printf(retname, "%s", result.c_str());
    }
    if (db_lookup(dbip, result.c_str(), 0)) {
        zu_vls_printf(msgs, "Conversion object %s for %s already exists, skipping.\n",
                      result.c_str(), dp->d_namep);
        rt_db_free_internal(&intern);
        return 0;
    }
    zu_vls_printf(msgs, "Converting %s to %s\n", dp->d_namep, result.c_str());
    zu_ptbl *islands = bi->brep ? brep_to_csg(msgs, bi->brep) : nullptr;
    // Type 13 marks an island that is still a B-rep; one island of another type is enough to go
    // on. A null B-rep or a null table also leaves the flag false, so past the early return below
    // both islands and bi->brep are non-null.
    bool any_recognised = false;
    if (islands) {
        for (int64_t k = 0; k < islands->count; ++k) {
            auto *is = static_cast<subbrep_island_data *>(ZU_PTBL_GET(islands, k));
            if (is && is->type != 13) any_recognised = true;
        }
    }
    if (!any_recognised) {
        brep_to_csg_free(islands);
        rt_db_free_internal(&intern);
        return 2;
    }

    struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    struct zu_list result_members;
    ZU_LIST_INIT(&result_members);
    for (int64_t k = 0; k < islands->count; ++k) {
        auto *is = static_cast<subbrep_island_data *>(ZU_PTBL_GET(islands, k));
        if (!is) continue;
        const bool kept_brep = is->type == 13;
        // The sense of the island as a whole: a kept B-rep carries its own operator, the others
        // take that of the nucleus record, and 'u' is used when there is no such record. The
        // children are judged against it, and it decides whether the island enters the result
        // directly.
        const char sense = kept_brep ? is->local_brep_bool_op
                                     : (is->nucleus && is->nucleus->params ? is->nucleus->params->bool_op
                                                                           : 'u');
        // The island is built as (nucleus and united children) minus (subtracted children and
        // subtracted islands). The first two lists gather those two groups and the third joins
        // them.
        struct zu_list unions, subtractions, island_list;
        ZU_LIST_INIT(&unions);
        ZU_LIST_INIT(&subtractions);
        ZU_LIST_INIT(&island_list);
        std::string nucleus;
        if (kept_brep) {
            nucleus = params_name(prefix, 13, is->id);
            const ON_Brep *ib = is->local_brep ? is->local_brep : is->brep;
            if (ib) mk_brep(w, nucleus.c_str(), ib);
        } else {
            const csg_object_params *np = is->nucleus ? is->nucleus->params : nullptr;
            // A nucleus of type 0 is stored as a combination under the shoal's id, the others as a
            // primitive under the record's kind and id. This repeats the choice made in
            // csg_write_shoal, so the name leads to what that call writes.
            nucleus = np ? params_name(prefix, is->nucleus->type == 0 ? 0 : np->csg_type,
                                       is->nucleus->type == 0 ? is->nucleus->id : np->csg_id)
                         : params_name(prefix, 1, is->id);
            csg_write_shoal(msgs, is->nucleus, w, prefix);
        }
        mk_addmember(nucleus.c_str(), &unions, nullptr, WMOP_UNION);
        // Starts at one because the nucleus is already in the list.
        int union_count = 1;
        auto shoal_name = [&](const subbrep_shoal_data *sh) {
            return sh->type == 0 || !sh->params ? params_name(prefix, 0, sh->id)
                                                : params_name(prefix, sh->params->csg_type,
                                                              sh->params->csg_id);
        };
        auto shoal_sense = [](const subbrep_shoal_data *sh) {
            return sh->params ? sh->params->bool_op : 'u';
        };
        if (is->children) {
            for (int64_t c = 0; c < is->children->count; ++c) {
                auto *sh = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(is->children, c));
                // This pass takes the children that add to the island, and a second pass below
                // takes those that cut it. In a '-' island a '-' child lands here and a 'u' child
                // in the second pass.
                if (!sh || child_op(shoal_sense(sh), sense) != WMOP_UNION) continue;
                csg_write_shoal(msgs, sh, w, prefix);
                mk_addmember(shoal_name(sh).c_str(), &unions, nullptr, WMOP_UNION);
                ++union_count;
            }
        }
        char ibuf[4096];
        std::snprintf(ibuf, sizeof(ibuf), "%s-%d.c", prefix.c_str(), is->id);
        const std::string island_name = ibuf;
        // A nucleus without united children is used under its own name and the list is freed
        // unwritten, which spares a combination of one member. Otherwise island 3 of "part.s" gets
        // a group named "part-csg-3.c-unions".
        std::string union_group = nucleus;
        if (union_count > 1) {
            union_group = island_name + "-unions";
            write_comb(w, union_group, &unions);
        } else {
            mk_freemembers(&unions);
        }
        bool any_sub = false;
        if (is->children) {
            for (int64_t c = 0; c < is->children->count; ++c) {
                auto *sh = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(is->children, c));
                if (!sh || child_op(shoal_sense(sh), sense) != WMOP_SUBTRACT) continue;
                csg_write_shoal(msgs, sh, w, prefix);
                // The cutting children are united here because the group is subtracted once as a
                // whole: A - (B u C) is the same as A - B - C.
                mk_addmember(shoal_name(sh).c_str(), &subtractions, nullptr, WMOP_UNION);
                any_sub = true;
            }
        }
        if (is->subtractions) {
            for (int64_t c = 0; c < is->subtractions->count; ++c) {
                auto *si = static_cast<subbrep_island_data *>(ZU_PTBL_GET(is->subtractions, c));
                if (!si) continue;
                char sbuf[4096];
                // These islands are referred to by name only, so the pattern must stay the same as
                // the one behind island_name, under which this loop stores an island.
                std::snprintf(sbuf, sizeof(sbuf), "%s-%d.c", prefix.c_str(), si->id);
                mk_addmember(sbuf, &subtractions, nullptr, WMOP_UNION);
                any_sub = true;
            }
        }
        // The union group has to go in first, since the subtraction added after it cuts what
        // stands before it in the list.
        mk_addmember(union_group.c_str(), &island_list, nullptr, WMOP_UNION);
        if (any_sub) {
            const std::string sub_name = island_name + "-subtractions";
            write_comb(w, sub_name, &subtractions);
            mk_addmember(sub_name.c_str(), &island_list, nullptr, WMOP_SUBTRACT);
        } else {
            mk_freemembers(&subtractions);
        }
        write_comb(w, island_name, &island_list);
        csg_set_key_attribute(w, island_name.c_str(), "loops", is->loops_cnt, is->loops);
        csg_set_key_attribute(w, island_name.c_str(), "faces", is->faces_cnt, is->faces);
        // Only additive islands are listed in the result. An island of another sense is still
        // written, and takes effect where a further island names it among its subtractions.
        if (sense == 'u') mk_addmember(island_name.c_str(), &result_members, nullptr, WMOP_UNION);
    }
    write_comb(w, result, &result_members);

    // Taken before the record is freed, because the check below needs the diagonal after the B-rep
    // is gone.
    ON_BoundingBox bb = bi->brep->BoundingBox();
    brep_to_csg_free(islands);
    rt_db_free_internal(&intern);
    if (!verify) return 0;

    struct zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    // One hundredth of the box diagonal, so a part with a diagonal of 500 is compared with a
    // distance tolerance of 5.
    tol.dist = bb.Diagonal().Length() / 100.0;
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-6;
    tol.para = 0.999999;
    zu_vls_printf(msgs, "Analyzing %s csg conversion, tol %f...\n", dp->d_namep, tol.dist);
    // Zero accepts the conversion. Otherwise the result and the tree under it are removed again,
    // so that a rejected result is not taken for an existing one on the next run.
    if (analyze_raydiff(nullptr, dbip, dp->d_namep, result.c_str(), &tol, 1) == 0) return 0;
    const char *kill_argv[] = {"killtree", "-f", result.c_str(), nullptr};
    vud_odov_killtree(gedp, 3, kill_argv);
    zu_vls_printf(msgs, "Error: %s did not pass diff test at tol %f, rejecting\n", result.c_str(),
                  tol.dist);
    return 2;
}

namespace {

// The caller passes dst as a shallow copy of src. The cases for known operators replace the copied
// child, matrix and name pointers with their own, so that the source tree can be freed afterwards
// without touching the new one.
int csg_convert_tree(struct ged *gedp, struct zu_vls *msgs, const union tree *src, union tree *dst,
                     int verify) {
    switch (src->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR: {
            int ret = 0;
            for (int side = 0; side < 2; ++side) {
                // The right branch is converted first, which sets the order of messages and of new
                // objects. The left one is still converted when the right one fails, and a failure
                // on either side gives 1.
                const union tree *from = side == 0 ? src->tr_b.tb_right : src->tr_b.tb_left;
                auto *to = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
                *to = *from;
                (side == 0 ? dst->tr_b.tb_right : dst->tr_b.tb_left) = to;
                ret |= csg_convert_tree(gedp, msgs, from, to, verify);
            }
            return ret ? 1 : 0;
        }
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X: {
            auto *to = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
            *to = *src->tr_b.tb_left;
            dst->tr_b.tb_left = to;
            return csg_convert_tree(gedp, msgs, src->tr_b.tb_left, to, verify);
        }
        case OP_DB_LEAF: {
            const std::string member = src->tr_l.tl_name;
            const std::string newname = "csg_" + member;
            std::string leaf = member;
            dst->tr_l.tl_mat = nullptr;
            if (src->tr_l.tl_mat) {
                dst->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "mat"));
                std::memcpy(dst->tr_l.tl_mat, src->tr_l.tl_mat, sizeof(mat_t));
            }
            int ret = 0;
            struct db_i *dbip = gedp->dbip;
            struct directory *dp = nullptr;
            // This finds converted combinations, which keep their full name after "csg_". A B-rep
            // "part.s" becomes "csg_part.c" instead, so a repeat of it is noticed inside
            // csg_convert_brep.
            if (db_lookup(dbip, newname.c_str(), 0)) {
                zu_vls_printf(msgs, "%s already exists.\n", newname.c_str());
                leaf = newname;
            } else if (!(dp = db_lookup(dbip, member.c_str(), 0))) {
                zu_vls_printf(msgs, "Cannot find %s.\n", member.c_str());
                ret = 1;
            } else if (dp->d_flags & RT_DIR_COMB) {
                ret = csg_convert_comb(gedp, msgs, dp, verify);
                if (ret == 0) leaf = newname;
            } else {
                struct zu_vls rname;
                zu_vls_init(&rname);
                // Solids that are not B-reps (1) and B-reps left unconverted (2) keep their
                // original name in the leaf and do not count as failures, so the new tree may mix
                // converted and original members.
                const int c = csg_convert_brep(gedp, msgs, dp, verify, &rname);
                if (c == 0) {
                    zu_vls_printf(msgs, "processed brep %s.\n", zu_vls_cstr(&rname));
                    leaf = zu_vls_cstr(&rname);
                } else if (c == 1) {
                    zu_vls_printf(msgs, "non brep solid %s.\n", newname.c_str());
                } else if (c == 2) {
                    zu_vls_printf(msgs, "unconverted brep %s.\n", newname.c_str());
                } else {
                    zu_vls_printf(msgs, "what?? %s.\n", newname.c_str());
                }
                zu_vls_free(&rname);
            }
            dst->tr_l.tl_name = zu_strdup(leaf.c_str());
            return ret;
        }
        default:
            zu_log("huh??\n");
            return 0;
    }
}

}  // namespace

// Stores a copy of the combination as "csg_" plus its name, with the tree replaced by a converted
// one and the rest of the record kept. Nested combinations come back here through csg_convert_tree
// and are written before the one that holds them. Only a failed read returns nonzero; a failure in
// the tree is logged and the copy is still written.
int csg_convert_comb(struct ged *gedp, struct zu_vls *msgs, const struct directory *dp, int verify) {
    struct db_i *dbip = gedp->dbip;
    const std::string newname = std::string("csg_") + dp->d_namep;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
    auto *comb = static_cast<rt_comb_internal *>(intern.idb_ptr);
    RT_CK_COMB(comb);
    if (comb->tree) {
        union tree *src = comb->tree;
        auto *root = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
        *root = *src;
        if (csg_convert_tree(gedp, msgs, src, root, verify) != 0)
            zu_log("Error (brep/csg:%d) brep_csg_conversion_tree\n", __LINE__);
        db_free_tree(src);
        comb->tree = root;
    }
    struct rt_wdb *w = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    // The write takes the record over.
    void *rec = intern.idb_ptr;
    intern.idb_ptr = nullptr;
    wdb_export(w, newname.c_str(), rec, ID_COMBINATION, 1.0);
    rt_db_free_internal(&intern);
    return 0;
}

int brep_csg_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, "brep [options] <objname> csg",
                        "generate a CSG representation of the specified BRep object"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    struct db_i *dbip = gb->ged_context->dbip;
    const std::string name = "csg_" + gb->object_name;
    // For a B-rep "part.s" this looks for "csg_part.s", while the actual result "csg_part.c" is
    // checked in csg_convert_brep. For a combination this is the check that keeps an existing
    // result from being written again.
    if (db_lookup(dbip, name.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", name.c_str());
        return 0;
    }
    struct directory *dp = db_lookup(dbip, gb->entry->d_namep, 0);
    if (!dp) return 1;
    struct zu_vls msgs;
    zu_vls_init(&msgs);
    // The verbose flag is passed on as verify, so it turns on the ray comparison, also for the
    // B-reps reached through a combination.
    const int ret = (dp->d_flags & RT_DIR_COMB)
                        ? csg_convert_comb(gb->ged_context, &msgs, dp, gb->verbose)
                        : csg_convert_brep(gb->ged_context, &msgs, dp, gb->verbose, nullptr);
    // The collected messages replace what the result string holds by now, so text put there during
    // the conversion is dropped.
    zu_vls_trunc(out, 0);
    zu_vls_printf(out, "%s", zu_vls_cstr(&msgs));
    zu_vls_free(&msgs);
    return ret == 0 ? 0 : 1;
}
