// Meshes (bot, bots), conversions into B-reps (brep) and the 3dm export (dump).

#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include <brepkit/model.h>
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>
#include <dbwrite/wdb.h>
#include <nurbsolid/cdt.h>
#include <tracer/comb.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zn/vmath.h>

#include "brep_private.h"

#ifndef ZARVIK_WEB_ADDRESS
// The build can supply this value; brep_dump_cmd writes it into the 3dm file as the application
// URL.
#define ZARVIK_WEB_ADDRESS ""
#endif

namespace {

// The tessellation tolerance: the writer's absolute, relative and normal tolerances.
zg_tess_tol mesh_tolerance(const struct rt_wdb *w) {
    zg_tess_tol t;
    // Clearing first leaves zero in whatever fields are not assigned below. w is read without a
    // test, so callers must have a writer.
    std::memset(&t, 0, sizeof(t));
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = w->wdb_ttol.abs;
    t.rel = w->wdb_ttol.rel;
    t.norm = w->wdb_ttol.norm;
    return t;
}

zn_tol conversion_tolerance() {
    zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.0005;
    // This has to stay the square of dist: 0.0005 * 0.0005 = 2.5e-7. Change the two together.
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-77;
    tol.para = 1.0;
    return tol;
}

// Exports a tessellated state as a solid counter-clockwise BoT and writes it; 0 on success.
int write_mesh(struct rt_wdb *w, const char *name, ON_Brep_CDT_Context *s) {
    int *faces = nullptr, *fnorm = nullptr;
    double *verts = nullptr, *norms = nullptr;
    int fcnt = 0, vcnt = 0, fncnt = 0, ncnt = 0;
    // The first call asks for faces, vertices and normals. If it returns a negative value, the
    // second asks for faces and vertices without normals, and the export is given up when that
    // fails too.
    if (ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, &fnorm, &fncnt, &norms, &ncnt, s, 0,
                         nullptr) < 0 &&
        ON_Brep_CDT_Mesh(&faces, &fcnt, &verts, &vcnt, nullptr, nullptr, nullptr, nullptr, s, 0,
                         nullptr) < 0)
        return 1;
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->bot_flags = 0;
    bot->num_faces = static_cast<size_t>(fcnt);
    // The arrays are handed over by pointer, not duplicated, so the record and the local variables
    // refer to the same memory from here on.
    bot->faces = faces;
    bot->num_vertices = static_cast<size_t>(vcnt);
    bot->vertices = verts;
    bot->num_normals = static_cast<size_t>(ncnt);
    bot->normals = norms;
    bot->num_face_normals = static_cast<size_t>(fncnt);
    bot->face_normals = fnorm;
    // The scale is 1.0, unlike the exports of the combination walk below, which pass local2mm. A
    // nonzero status of whatever value becomes 1.
    return wdb_export(w, name, bot, ID_BOT, 1.0) == 0 ? 0 : 1;
}

// The B-rep record of an internal, or null.
const ON_Brep *internal_brep(const struct rt_db_internal *ip) {
    // A wrong type, an empty record or a bad magic gives null instead of a fatal check, so that
    // callers can print their own message and release what they hold.
    if (ip->idb_minor_type != ID_BREP || !ip->idb_ptr) return nullptr;
    const auto *bi = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    if (bi->magic != RT_BREP_INTERNAL_MAGIC) return nullptr;
    return bi->brep;
}

// A B-rep object record holding the B-rep (owned by the record from then on).
rt_brep_internal *new_brep_record(ON_Brep *b) {
    auto *bi = static_cast<rt_brep_internal *>(zu_calloc(1, sizeof(rt_brep_internal), "brep"));
    bi->magic = RT_BREP_INTERNAL_MAGIC;
    bi->brep = b;
    return bi;
}

// Declared ahead because this function and comb_tree_to_brep_tree call each other: a leaf may name
// a combination, whose own tree has to be walked in turn.
int comb_to_brep_tree(struct db_i *dbip, struct rt_comb_internal *comb, const char *name,
                      const std::string &suffix, struct rt_wdb *w, double local2mm);

// Rebuilds the tree of src in dst, renames the leaves with the suffix and writes a converted
// object for each leaf that has none yet. On entry dst must be a plain struct copy of src, so its
// pointers still lead into the source until they are replaced here. Returns 0, or the nonzero
// status of the step that failed. Objects written before a failure stay in the database.
int comb_tree_to_brep_tree(struct db_i *dbip, const union tree *src, union tree *dst,
                           const std::string &suffix, struct rt_wdb *w, double local2mm) {
    switch (src->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR: {
            // The right side is handled first and the left second, and the failure branch depends
            // on that order.
            for (int side = 0; side < 2; ++side) {
                const union tree *from = side == 0 ? src->tr_b.tb_right : src->tr_b.tb_left;
                auto *to = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
                *to = *from;
                if (side == 0)
                    dst->tr_b.tb_right = to;
                else
                    dst->tr_b.tb_left = to;
                const int ret = comb_tree_to_brep_tree(dbip, from, to, suffix, w, local2mm);
                if (ret != 0) {
                    if (side == 1) {
                        // When the left side fails, the right one is already a complete copy and
                        // has to be released here.
                        db_free_tree(dst->tr_b.tb_right);
                        dst->tr_b.tb_right = nullptr;
                    }
                    zu_free(to, "tree");
                    // After a failure on the right, dst's left pointer still leads into the source
                    // tree; after one on the left, it leads to the node just freed. Clearing both
                    // pointers keeps the caller's db_free_tree away from either.
                    if (side == 0) dst->tr_b.tb_right = nullptr;
                    dst->tr_b.tb_left = nullptr;
                    return ret;
                }
            }
            return 0;
        }
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X: {
            auto *to = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
            *to = *src->tr_b.tb_left;
            dst->tr_b.tb_left = to;
            const int ret = comb_tree_to_brep_tree(dbip, src->tr_b.tb_left, to, suffix, w, local2mm);
            if (ret != 0) {
                zu_free(to, "tree");
                dst->tr_b.tb_left = nullptr;
            }
            return ret;
        }
        case OP_DB_LEAF: {
            const std::string member = src->tr_l.tl_name;
            const std::string newname = member + suffix;
            // For a member "plate" and the suffix ".brep" the leaf becomes "plate.brep". The name
            // is duplicated because the copied pointer belongs to the source tree.
            dst->tr_l.tl_name = zu_strdup(newname.c_str());
            // The copied matrix pointer also belongs to the source, so it is dropped before a
            // separate copy is made. Keeping the matrix on the leaf preserves the placement, as
            // the member is read below without one.
            dst->tr_l.tl_mat = nullptr;
            if (src->tr_l.tl_mat) {
                dst->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "mat"));
                std::memcpy(dst->tr_l.tl_mat, src->tr_l.tl_mat, sizeof(mat_t));
            }
            // An existing object is reused, and this counts as success. It also means that a
            // member used twice is converted at its first leaf and simply referred to by the
            // second.
            if (db_lookup(dbip, newname.c_str(), 0)) {
                zu_log("%s already exists.\n", newname.c_str());
                return 0;
            }
            struct directory *dp = db_lookup(dbip, member.c_str(), 0);
            if (!dp) {
                zu_log("Cannot find %s.\n", member.c_str());
                return -1;
            }
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
            if (intern.idb_minor_type == ID_COMBINATION) {
                // The nested combination is written under newname with its members converted
                // likewise, so the whole hierarchy below it gets the suffix.
                const int ret = comb_to_brep_tree(
                    dbip, static_cast<rt_comb_internal *>(intern.idb_ptr), newname.c_str(), suffix,
                    w, local2mm);
                rt_db_free_internal(&intern);
                return ret;
            }
            ON_Brep *b = nullptr;
            if (intern.idb_minor_type == ID_BREP) {
                const ON_Brep *src_b = internal_brep(&intern);
                // The B-rep is copied because the original goes away with intern further down.
                b = src_b ? new ON_Brep(*src_b) : nullptr;
            } else {
                const int conv = brep_convert_internal(&b, &intern, dbip);
                // -2 means that no usable B-rep came out. The original record is then written
                // under the new name, so the renamed leaf still has an object to refer to and the
                // walk goes on.
                if (conv == -2) {
                    delete b;
                    const char *label = intern.idb_functab ? intern.idb_functab->ft_label : "";
                    const int id = intern.idb_minor_type;
                    void *rec = intern.idb_ptr;
                    // The record is detached from intern before the export, so that
                    // rt_db_free_internal below does not release it a second time. The label and
                    // type were read beforehand for the same call and the message.
                    intern.idb_ptr = nullptr;
                    const int ret = wdb_export(w, newname.c_str(), rec, id, local2mm);
                    if (ret != 0)
                        zu_log("ERROR: failure writing [%s] to disk\n", newname.c_str());
                    else
                        zu_log("The conversion of [%s] (type: %s) is skipped. Implicit form remains "
                               "as %s.\n",
                               member.c_str(), label, newname.c_str());
                    rt_db_free_internal(&intern);
                    return ret;
                }
                // -1 means that the type has no conversion at all. Unlike -2, this fails the leaf
                // and with it the combinations above.
                if (conv == -1) {
                    delete b;
                    zu_log("The brep conversion of %s is unsuccessful.\n", member.c_str());
                    rt_db_free_internal(&intern);
                    return -1;
                }
            }
            rt_db_free_internal(&intern);
            // b is null here when the B-rep member held no valid record, or when the conversion
            // left nothing behind.
            if (!b) return -1;
            // new_brep_record takes over b, so b must not be deleted after this point.
            const int ret = wdb_export(w, newname.c_str(), new_brep_record(b), ID_BREP, local2mm);
            if (ret != 0)
                zu_log("ERROR: failure writing [%s] to disk\n", newname.c_str());
            else
                zu_log("%s is made.\n", newname.c_str());
            return ret;
        }
        default:
            zu_log("OPCODE NOT IMPLEMENTED: %d\n", src->tr_op);
            return -1;
    }
}

int comb_to_brep_tree(struct db_i *dbip, struct rt_comb_internal *comb, const char *name,
                      const std::string &suffix, struct rt_wdb *w, double local2mm) {
    RT_CK_COMB(comb);
    auto *copy = static_cast<rt_comb_internal *>(zu_calloc(1, sizeof(rt_comb_internal), "comb"));
    // The initialisation has to come before the shader and material strings are appended to.
    rt_comb_internal_init(copy);
    copy->region_flag = comb->region_flag;
    copy->is_fastgen = comb->is_fastgen;
    copy->region_id = comb->region_id;
    copy->aircode = comb->aircode;
    copy->DUVOmater = comb->DUVOmater;
    copy->los = comb->los;
    copy->rgb_set = comb->rgb_set;
    std::memcpy(copy->rgb, comb->rgb, sizeof(copy->rgb));
    copy->temperature = comb->temperature;
    zu_vls_vlscat(&copy->shader, &comb->shader);
    zu_vls_vlscat(&copy->material, &comb->material);
    copy->inherit = comb->inherit;
    if (comb->tree) {
        // This struct copy is the starting state that comb_tree_to_brep_tree requires of its dst.
        auto *root = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "tree"));
        *root = *comb->tree;
        copy->tree = root;
        const int ret = comb_tree_to_brep_tree(dbip, comb->tree, root, suffix, w, local2mm);
        if (ret != 0) {
            // The failed node's own copies were released; the rest is an ordinary tree.
            if (root->tr_op == OP_DB_LEAF) {
                // A tree made of one leaf has no parent node to clean up after it. Its name and
                // matrix were replaced by copies before the step that failed, so freeing them
                // leaves the source combination alone.
                zu_free(root->tr_l.tl_name, "name");
                if (root->tr_l.tl_mat) zu_free(root->tr_l.tl_mat, "mat");
                zu_free(root, "tree");
                copy->tree = nullptr;
            } else {
                db_free_tree(root);
                copy->tree = nullptr;
            }
            struct rt_db_internal tmp;
            // The copy is wrapped in an internal so that the general release routine can free it
            // together with its strings. Its tree pointer was cleared above, because the tree has
            // already been dealt with.
            RT_DB_INTERNAL_INIT(&tmp);
            tmp.idb_major_type = 1;
            tmp.idb_minor_type = ID_COMBINATION;
            tmp.idb_functab = &OBJ[ID_COMBINATION];
            tmp.idb_ptr = copy;
            rt_db_free_internal(&tmp);
            return ret;
        }
    }
    // The combination is written after its members, so a failed member leaves no combination of
    // this name behind. One without a tree is written too, with just its settings.
    const int ret = wdb_export(w, name, copy, ID_COMBINATION, local2mm);
    if (ret != 0) return ret;
    zu_log("%s is made.\n", name);
    return 0;
}

}  // namespace

// Converts ip into *b and returns 0 on success, -1 when the type has no conversion, and -2 when no
// usable B-rep came out. b must point to a pointer, which may itself be null. After -1, *b has
// been deleted and set to null; after -2 it may still hold an object, which the caller has to
// delete.
int brep_convert_internal(ON_Brep **b, struct rt_db_internal *ip, struct db_i *dbip) {
    const zn_tol tol = conversion_tolerance();
    if (ip->idb_minor_type == ID_COMBINATION) {
        if (!*b) *b = ON_Brep::New();
        const int ret = rt_comb_brep(b, ip, &tol, dbip);
        if (ret == -1) return -2;
        // A call that reports no error can still produce nothing, so success also requires at
        // least one face.
        return *b && (*b)->m_F.Count() > 0 ? 0 : -2;
    }
    if (ip->idb_minor_type == ID_BREP) {
        const auto *bi = static_cast<const rt_brep_internal *>(ip->idb_ptr);
        RT_BREP_CK_MAGIC(bi);
        // A record without a B-rep counts as unusable. One that has a B-rep is copied as it
        // stands, with no face count check.
        if (!bi->brep) return -2;
        if (!*b) *b = ON_Brep::New();
        **b = *bi->brep;
        return 0;
    }
    if (!ip->idb_functab || !ip->idb_functab->ft_brep) {
        // Setting the pointer to null makes the delete that callers perform after a failure
        // harmless.
        delete *b;
        *b = nullptr;
        return -1;
    }
    ip->idb_functab->ft_brep(b, ip, &tol);
    return *b && (*b)->m_F.Count() > 0 ? 0 : -2;
}

int brep_bot_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, "brep [options] <objname> bot <output_name>",
                        "generate a triangle mesh from the BRep object"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    if (!brep_require(gb)) return 1;
    ON_Brep *b = brep_of(gb);
    if (!b) return 1;
    // Without an output name, the object "plate" gives "plate.bot".
    const std::string name = argc > 1 ? argv[1] : gb->object_name + ".bot";
    ON_Brep_CDT_Context *s = ON_Brep_CDT_Create(b, gb->object_name.c_str());
    const zg_tess_tol t = mesh_tolerance(gb->writer);
    // The tolerances have to be in place before the tessellation runs. The context is destroyed on
    // both the failing and the normal path.
    ON_Brep_CDT_Tol_Set(s, &t);
    if (ON_Brep_CDT_Tessellate(s, 0, nullptr) == -1) {
        zu_vls_printf(out, "tessellation failed\n");
        ON_Brep_CDT_Destroy(s);
        return 1;
    }
    const int ret = write_mesh(gb->writer, name.c_str(), s);
    ON_Brep_CDT_Destroy(s);
    return ret;
}

int brep_bots_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    static const char usage[] = "brep [options] <objname1> bots <objname2> [objname3 ...]";
    if (brep_leaf_probe(gb, argc, argv, usage, "generate overlap free meshes for multiple BRep objects"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    if (!brep_require(gb)) return 1;
    if (argc < 2) {
        zu_vls_printf(out, "%s\n", usage);
        return 1;
    }
    struct db_i *dbip = gb->ged_context->dbip;
    // The object the command was started on comes first, followed by the names from the command
    // line, so at least two objects take part.
    std::vector<std::string> names{gb->entry->d_namep};
    for (int k = 1; k < argc; ++k) names.emplace_back(argv[k]);
    std::vector<rt_db_internal> internals;
    // With room for every name reserved, the records keep their addresses while the vector fills
    // up.
    internals.reserve(names.size());
    std::vector<ON_Brep_CDT_Context *> states;
    std::vector<std::string> outputs;
    // Shared by the exits that follow. The contexts go first, because they were created from
    // B-reps that the internals own.
    auto release = [&]() {
        for (ON_Brep_CDT_Context *s : states) ON_Brep_CDT_Destroy(s);
        for (rt_db_internal &ip : internals) rt_db_free_internal(&ip);
    };
    const zg_tess_tol t = mesh_tolerance(gb->writer);
    double threshold = DBL_MAX;
    for (const std::string &n : names) {
        struct directory *dp = db_lookup(dbip, n.c_str(), 1);
        if (!dp) {
            zu_vls_printf(out, "Error: %s is not a solid or does not exist in database", n.c_str());
            release();
            return 1;
        }
        internals.emplace_back();
        if (rt_db_get_internal(&internals.back(), dp, dbip, nullptr) < 0) {
            // The entry that could not be read is removed first, so that release frees just the
            // records that were filled.
            internals.pop_back();
            zu_vls_printf(out, "Database read failure.");
            release();
            return 1;
        }
        const ON_Brep *b = internal_brep(&internals.back());
        if (!b) {
            zu_vls_printf(out, "Error: %s is not a brep solid", n.c_str());
            release();
            return 1;
        }
        ON_Brep_CDT_Context *s = ON_Brep_CDT_Create(b, n.c_str());
        ON_Brep_CDT_Tol_Set(s, &t);
        states.push_back(s);
        outputs.push_back(n + "-bot");
        // The threshold ends up as one hundredth of the smallest bounding box diagonal. Diagonals
        // of 200 and 50 give 2 and 0.5, so 0.5 is used.
        const double d = 0.01 * b->BoundingBox().Diagonal().Length();
        if (d < threshold) threshold = d;
    }
    // The meshes are resolved against one another, so the tessellation of all objects comes first.
    // Writing waits until the resolve step has succeeded, which means that a failure there leaves
    // no mesh in the database.
    for (ON_Brep_CDT_Context *s : states) ON_Brep_CDT_Tessellate(s, 0, nullptr);
    if (ON_Brep_CDT_Ovlp_Resolve(states.data(), static_cast<int>(states.size()), 2147483647,
                                 threshold) < 0) {
        zu_vls_printf(out, "Error: RESOLVE fail.");
        release();
        return 1;
    }
    for (size_t k = 0; k < states.size(); ++k) {
        // A failed write stops the loop, but meshes written earlier in it remain. Names here end
        // in "-bot", so "plate" gives "plate-bot".
        if (write_mesh(gb->writer, outputs[k].c_str(), states[k]) != 0) {
            release();
            return 1;
        }
    }
    release();
    return 0;
}

int brep_brep_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, "brep [options] <objname> brep [opts] [output_name]",
                        "generate a BRep representation of the specified object"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    const char *oname = gb->object_name.c_str();
    if (gb->internal.idb_minor_type == ID_BREP) {
        zu_vls_printf(out, ": object %s is already a brep\n", oname);
        return 1;
    }
    int no_eval = 0;
    struct zu_vls suffix;
    zu_vls_init(&suffix);
    const struct zu_opt_desc opts[] = {
        {"", "no-evaluation", "", nullptr, &no_eval,
         "if converting a comb object, create a CSG brep tree rather than evaluating booleans"},
        {"", "suffix", "str", zu_opt_vls, &suffix, "suffix for use in no-evalution object naming"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // argv + 1 skips the subcommand name. The return value is the number of words left over, and
    // negative on a parse error.
    const int rest = zu_opt_parse(out, static_cast<size_t>(argc - 1), argv + 1, opts);
    std::string sfx = ".brep";
    if (zu_vls_strlen(&suffix) > 0) sfx += std::string(" ") + zu_vls_cstr(&suffix);
    // The text has been copied into sfx, so the string is freed before the error test, and no
    // later exit has to do it.
    zu_vls_free(&suffix);
    if (rest < 0) return 1;
    // Reading argv[1] relies on the parser moving the words that are not options to the front of
    // the list it was given.
    const std::string output = rest > 0 ? argv[1] : gb->object_name + ".brep";
    struct db_i *dbip = gb->ged_context->dbip;

    // The option has an effect on combinations alone; another type of object goes on to the
    // ordinary conversion below.
    if (no_eval && gb->internal.idb_minor_type == ID_COMBINATION) {
        const std::string newname = gb->object_name + sfx;
        if (db_lookup(dbip, newname.c_str(), 0)) {
            zu_vls_printf(out, "%s already exists.", newname.c_str());
            return 0;
        }
        struct rt_db_internal intern;
        // The combination is read afresh into a local record, which is released here and leaves
        // gb->internal untouched.
        if (rt_db_get_internal(&intern, gb->entry, dbip, nullptr) < 0) {
            zu_vls_printf(out, "Database read failure.");
            return 1;
        }
        comb_to_brep_tree(dbip, static_cast<rt_comb_internal *>(intern.idb_ptr), newname.c_str(),
                          sfx, gb->writer, mk_conv2mm);
        rt_db_free_internal(&intern);
        return 0;
    }
    if (db_lookup(dbip, output.c_str(), 0)) {
        zu_vls_printf(out, "%s already exists.", output.c_str());
        return 0;
    }
    ON_Brep *b = ON_Brep::New();
    const int ret = brep_convert_internal(&b, &gb->internal, dbip);
    // The outcome is reported in the result text while the status stays 0. The B-rep allocated
    // above may still exist after -2, so it is deleted here.
    if (ret == -2) {
        delete b;
        zu_vls_printf(out, "%s cannot be converted to brep correctly.", oname);
        return 0;
    }
    if (ret == -1) {
        delete b;
        const char *label = gb->internal.idb_functab ? gb->internal.idb_functab->ft_label : "";
        zu_vls_printf(out, "%s doesn't have a brep-conversion function yet. Type: %s", oname, label);
        return 0;
    }
    // mk_brep leaves b with this function, which is why it is deleted afterwards. That differs
    // from new_brep_record, where the record takes it over.
    if (mk_brep(gb->writer, output.c_str(), b) == 0) zu_vls_printf(out, "%s is made.", output.c_str());
    delete b;
    return 0;
}

int brep_dump_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, "brep [options] <objname> dump <output_file_name>",
                        "Write the BRep object(s) in the tree to a .3dm file"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    if (argc < 2) {
        zu_vls_printf(out, "need output filename to store 3DM output in.");
        return 1;
    }
    const char *file = argv[1];
    // An existing file is refused before the database search, and text already in the result is
    // dropped in favour of the message.
    if (zu_file_exists(file, nullptr)) {
        zu_vls_trunc(out, 0);
        zu_vls_printf(out, "Error: file %s already exists\n", file);
        return 1;
    }
    struct db_i *dbip = gb->ged_context->dbip;
    ONX_Model model;
    std::string notes = std::string("Zarvik 3dm dump of brep objects in ") +
                        (dbip->dbi_filename ? dbip->dbi_filename : "") + " obj " + gb->object_name;
    model.m_properties.m_Notes.m_notes = ON_wString(notes.c_str());
    model.m_properties.m_Application.m_application_name = ON_wString("Zarvik");
    model.m_properties.m_Application.m_application_URL = ON_wString(ZARVIK_WEB_ADDRESS);

    db_update_nref(dbip);
    struct zu_ptbl paths;
    zu_ptbl_init(&paths, 8, "dump paths");
    struct directory *start = gb->entry;
    db_search(&paths, 0, "-type brep", 1, &start, dbip, nullptr, nullptr, nullptr);
    // Each entry is a full path and not just an object, because both placement and colour depend
    // on the combinations passed on the way down.
    for (int64_t k = 0; k < paths.count; ++k) {
        auto *fp = static_cast<db_full_path *>(ZU_PTBL_GET(&paths, k));
        struct directory *dp = DB_FULL_PATH_CUR_DIR(fp);
        if (!dp) continue;
        mat_t mat;
        MAT_IDN(mat);
        db_path_to_mat(dbip, fp, mat, 0);
        struct zu_color color;
        db_full_path_color(&color, fp, dbip);
        struct rt_db_internal intern;
        // The matrix collected along the path goes into the read, so the geometry arrives in its
        // placed position. An object that cannot be read is logged and skipped, and the remaining
        // paths are still exported.
        if (rt_db_get_internal(&intern, dp, dbip, mat) < 0) {
            zu_log("Error - unable to get internal of %s\n", dp->d_namep);
            continue;
        }
        const ON_Brep *b = internal_brep(&intern);
        if (b) {
            ON_3dmObjectAttributes attrs;
            attrs.SetName(ON_wString(dp->d_namep).Array(), true);
            int r = 0, g = 0, bl = 0;
            zu_color_to_rgb_ints(&color, &r, &g, &bl);
            attrs.m_color = ON_Color(r, g, bl);
            // The source is set to the object so that the colour found along the path is the one
            // that counts.
            attrs.SetColorSource(ON_ObjectColorSource::color_from_object);
            model.AddModelGeometryComponent(b, &attrs, true);
        } else {
            zu_log("Error - no ON_Brep data found for %s\n", dp->d_namep);
        }
        rt_db_free_internal(&intern);
    }
    db_search_free(&paths);
    // The file is created here and nowhere else: an existing file or link is never followed.
    const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0) {
        zu_vls_printf(out, "Unable to open %s for writing\n", file);
        return 1;
    }
    // The descriptor has served to create the file; model.Write takes the name and opens it by
    // itself.
    close(fd);
    ON_TextLog log(stdout);
    model.Write(file, 0, &log);
    return 0;
}
