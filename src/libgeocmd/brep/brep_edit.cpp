// Subcommands that work on the object's B-rep directly: bool, flip, shrink_surfaces, solid,
// plate_mode, split, selection, and the entries of info and intersect.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <utility>

#include <dbwrite/wdb.h>
#include <geocmd/selections.h>
#include <tracer/attr.h>
#include <tracer/functab.h>
#include <tracer/prim/brep.h>
#include <tracer/selection.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>
#include <zu/log.h>

#include "brep_private.h"

namespace {

// A thickness written as an attribute: fixed notation, 17 digits after the point.
std::string thickness_text(double v) {
    // The longest finite double has 309 digits before the point, so with sign, point and 17
    // decimals the text stays well below 512 characters. A value of 2.5 gives
    // "2.50000000000000000".
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%.17f", v);
    return buf;
}

// Reads an object's attributes, adds one and writes them back; 0, or 1 when reading or writing
// failed (code tells which: 1 read, 2 write).
int add_attribute(struct db_i *dbip, struct directory *from, struct directory *to, const char *name,
                  const std::string &value, int *code) {
    // The whole set of the source object is read and stored on the target with the new key added.
    // With the same object on both sides this sets one value; in split, where the target is a new
    // piece, it also carries the source's other attributes over.
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, from) < 0) {
        zu_avs_free(&avs);
        *code = 1;
        return 1;
    }
    zu_avs_add(&avs, name, value.c_str());
    if (db5_replace_attributes(to, &avs, dbip) != 0) {
        zu_avs_free(&avs);
        *code = 2;
        return 1;
    }
    zu_avs_free(&avs);
    return 0;
}

// Reads a second object by name for bool and intersect; 0, or 1 after the message.
int read_second(brep_cmd_context *gb, const char *name, struct rt_db_internal *ip) {
    // The internal is filled only when 0 is returned, so callers have to free it on their later
    // exits but not after a failure here.
    struct zu_vls *out = brep_result(gb);
    struct db_i *dbip = gb->ged_context->dbip;
    struct directory *dp = db_lookup(dbip, name, 1);
    if (!dp) {
        zu_vls_printf(out, ": %s is not a solid or does not exist in database", name);
        return 1;
    }
    // An entry with the phony address has no stored record behind it, so it is turned away before
    // the read.
    if (dp->d_addr == RT_DIR_PHONY_ADDR) {
        zu_vls_printf(out, ": %s is not a real solid", name);
        return 1;
    }
    if (rt_db_get_internal(ip, dp, dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read failure.");
        return 1;
    }
    return 0;
}

// Whether a read internal holds B-rep data.
bool holds_brep(const struct rt_db_internal *ip) {
    // The type is tested before the cast, because the pointer refers to a B-rep record only for
    // this type.
    if (ip->idb_minor_type != ID_BREP || !ip->idb_ptr) return false;
    const auto *bi = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    return bi->brep != nullptr;
}

}  // namespace

int brep_bool_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv,
                        "brep [options] <objname1> bool <op> <objname2> <output_objname>",
                        "perform BRep boolean evaluations"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    if (!brep_require(gb)) return 1;
    // The subcommand's own name is argv[0], so the operator is argv[1], the second object argv[2]
    // and the output name argv[3].
    if (argc != 4) {
        zu_vls_printf(out, "brep <objname1> bool <op> <objname2> <output_objname>\n");
        return 1;
    }
    struct rt_db_internal second;
    RT_DB_INTERNAL_INIT(&second);
    if (read_second(gb, argv[2], &second)) return 1;
    // The second object has been read by now, so the exits from here on have to free it. A 0 means
    // the text names no operator.
    const int op = db_str2op(argv[1]);
    if (op == 0) {
        zu_vls_printf(out, ": invalid boolean operation specified: %s", argv[1]);
        rt_db_free_internal(&second);
        return 1;
    }
    // A second object that is not a B-rep is refused before any evaluation.
    if (!holds_brep(&second) || !brep_of(gb)) {
        zu_vls_printf(out, ": object %s is not of type brep\n",
                      holds_brep(&second) ? gb->object_name.c_str() : argv[2]);
        rt_db_free_internal(&second);
        return 1;
    }
    struct rt_db_internal result;
    RT_DB_INTERNAL_INIT(&result);
    // The object the command was called on is the left operand and the named one the right, which
    // matters for a subtraction.
    const int ret = rt_brep_boolean(&result, &gb->internal, &second, static_cast<char>(op));
    rt_db_free_internal(&second);
    if (ret != 0) {
        zu_vls_printf(out, ": boolean evaluation failed\n");
        return 1;
    }
    const auto *bi = static_cast<const rt_brep_internal *>(result.idb_ptr);
    // The B-rep still belongs to the result record, so it is written before that record is freed.
    const int written = mk_brep(gb->writer, argv[3], bi->brep);
    rt_db_free_internal(&result);
    return written == 0 ? 0 : 1;
}

namespace {

// flip and shrink_surfaces: one change of the whole B-rep, written back under its own name.
int rewrite_whole(void *bs, int argc, const char **argv, const char *usage, const char *purpose,
                  void (*change)(ON_Brep *)) {
    // The change is applied to the B-rep held in memory and then stored under the object's own
    // name, so the old form is replaced. It is a plain function pointer, so the lambdas passed in
    // cannot capture anything.
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, usage, purpose)) return 0;
    if (!brep_require(gb)) return 1;
    ON_Brep *b = brep_of(gb);
    if (!b) return 1;
    change(b);
    return brep_write(gb, gb->object_name.c_str(), b) == 0 ? 0 : 1;
}

}  // namespace

int brep_flip_cmd(void *bs, int argc, const char **argv) {
    return rewrite_whole(bs, argc, argv, "brep [options] <objname> flip",
                         "flip all face normals on the specified BRep object",
                         [](ON_Brep *b) { b->Flip(); });
}

int brep_shrink_surfaces_cmd(void *bs, int argc, const char **argv) {
    return rewrite_whole(bs, argc, argv, "brep [options] <objname> shrink_surfaces",
                         "tightens surfaces to face trimming curves",
                         [](ON_Brep *b) { b->ShrinkSurfaces(); });
}

int brep_solid_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv, "brep [options] <objname> solid",
                        "report on solidity of the specified BRep"))
        return 0;
    if (!brep_require(gb)) return 1;
    ON_Brep *b = brep_of(gb);
    // A missing B-rep is reported as not solid, and the command still returns 0: the answer is in
    // the text, not in the return value.
    zu_vls_printf(brep_result(gb), b && b->IsSolid() ? "brep is solid\n" : "brep is NOT solid\n");
    return 0;
}

int brep_plate_mode_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    static const char usage[] = "brep [options] <objname> plate_mode [[thickness][cos][nocos]]";
    if (brep_leaf_probe(gb, argc, argv, usage, "Report and set plate mode properties of BRep"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    if (!brep_require(gb)) return 1;
    // The subcommand works only on objects that are in plate mode already; it does not turn an
    // ordinary B-rep into one.
    if (!rt_brep_plate_mode(&gb->internal)) {
        zu_vls_printf(out, ": brep object %s is not a plate mode brep\n", gb->object_name.c_str());
        return 1;
    }
    struct db_i *dbip = gb->ged_context->dbip;
    if (argc == 1) {
        double thickness = 0;
        int nocos = 0;
        rt_brep_plate_mode_getvals(&thickness, &nocos, &gb->internal);
        // The stored thickness is in base units and is shown in the user's local units. Setting a
        // value makes the opposite conversion below.
        zu_vls_printf(out, nocos ? "%f (NOCOS)" : "%f (COS)", thickness * dbip->dbi_base2local);
        return 0;
    }
    if (argc > 2) {
        zu_vls_printf(out, "%s\n", usage);
        return 1;
    }
    const char *arg = argv[1];
    // The name fits both "cos" and "nocos", which differ only in the value stored, 0 or 1; a
    // thickness switches to its own attribute name.
    const char *name = "_plate_mode_nocos";
    std::string value;
    if (strcasecmp(arg, "cos") == 0) {
        value = "0";
    } else if (strcasecmp(arg, "nocos") == 0) {
        value = "1";
    } else {
        errno = 0;
        char *end = nullptr;
        double t = std::strtod(arg, &end);
        // Text left over after the number, or a value out of range, makes the thickness 0, so
        // "3mm" is stored as 0 and not as 3.
        if (errno == ERANGE || !end || *end != '\0') t = 0;
        name = "_plate_mode_thickness";
        // Given in local units and stored in base units: with inches as local unit and millimetres
        // as base, an entry of 2 is stored as 50.8.
        value = thickness_text(t * dbip->dbi_local2base);
    }
    int code = 0;
    // Source and target are the same entry, so the other attributes of the object are kept and one
    // value is replaced or added.
    if (add_attribute(dbip, gb->entry, gb->entry, name, value, &code)) {
        zu_vls_printf(out, "Error setting plate mode value\n");
        return 1;
    }
    zu_vls_printf(out, "%s", arg);
    return 0;
}

int brep_split_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv,
                        "brep [options] <objname> split [-t #] [-O] [-o output_name] [face_indices]",
                        "convert BRep object into a set of plate mode BRep objects"))
        return 0;
    struct zu_vls *out = brep_result(gb);
    const char *oname = gb->object_name.c_str();
    if (!brep_require(gb)) return 1;
    // Validity is checked before the split, so that a face failing later does so on its own
    // account and not because the whole object was broken.
    if (!rt_brep_valid(nullptr, &gb->internal, 0)) {
        zu_vls_printf(out, ": object %s is not valid\n", oname);
        return 1;
    }
    if (rt_brep_plate_mode(&gb->internal)) {
        zu_vls_printf(out, ": object %s is already a plate mode brep\n", oname);
        return 1;
    }
    ON_Brep *brep = brep_of(gb);
    double thickness = 0;
    int per_face = 0;
    struct zu_vls root;
    zu_vls_init(&root);
    const struct zu_opt_desc opts[] = {
        {"t", "thickness", "#", zu_opt_fastf_t, &thickness, "default plate mode thickness"},
        {"o", "output-object", "<name>", zu_opt_vls, &root, "specify an output object root name"},
        {"O", "object-per-face", "", nullptr, &per_face, "create one brep object per face"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int rest = zu_opt_parse(out, static_cast<size_t>(argc - 1), argv + 1, opts);
    // Once root is initialised, the exits go through this helper so that its buffer is released.
    // rname points into that buffer, so it must not be used after the call.
    auto finish = [&](int ret) {
        zu_vls_free(&root);
        return ret;
    };
    if (rest < 0) return finish(1);
    // Without -o the output of "part.s" is named "part.s.plates", whether it becomes one B-rep or
    // a combination of faces.
    if (zu_vls_strlen(&root) == 0) zu_vls_printf(&root, "%s.plates", oname);
    brep_index_set faces;
    // After option parsing the remaining words are taken as face indices, their number in rest.
    // With none given, the whole face table is used.
    if (parse_index_set(faces, out, rest, argv + 1)) return finish(1);
    if (faces.empty())
        for (int k = 0; k < brep->m_F.Count(); ++k) faces.insert(k);

    struct db_i *dbip = gb->ged_context->dbip;
    const char *rname = zu_vls_cstr(&root);
    // Only the root name is checked for being taken, before any face is extracted or written.
    if (db_lookup(dbip, rname, 0)) {
        zu_vls_printf(out, ": %s already exists.", rname);
        return finish(1);
    }
    // Converted once for all the pieces, from local units to the base units of the database.
    const std::string tvalue = thickness_text(thickness * dbip->dbi_local2base);
    ON_Brep combined;
    struct zu_list members;
    ZU_LIST_INIT(&members);
    int counted = 0;
    for (int fi : faces) {
        // The range is tested first because SubBrep reads the face at this index. The new B-rep
        // belongs to this loop, and the paths below delete it.
        ON_Brep *sub = (fi >= 0 && fi < brep->m_F.Count()) ? brep->SubBrep(1, &fi) : nullptr;
        if (!sub || !sub->IsValid(nullptr)) {
            zu_vls_printf(out, "NOTE: face %d failed to produce a valid brep, skipping", fi);
            // May be null here, when the index is out of range or the extraction failed; deleting
            // null does nothing.
            delete sub;
            // Every later index lies past the face table as well: one note stands for them all.
            if (fi >= brep->m_F.Count()) break;
            continue;
        }
        // Counts the faces that gave a valid B-rep; zero after the loop ends the command with an
        // error and without an output object.
        ++counted;
        if (!per_face) {
            // The combined B-rep takes its own copy of the face, so the piece can be deleted right
            // after.
            combined.Append(*sub);
            delete sub;
            continue;
        }
        const std::string fname = std::string(oname) + "." + std::to_string(fi);
        const int w = mk_brep(gb->writer, fname.c_str(), sub);
        delete sub;
        // Only pieces that were written become members of the combination.
        if (w != 0) continue;
        mk_addmember(fname.c_str(), &members, nullptr, WMOP_UNION);
        // With the default of 0 the pieces are stored without a thickness attribute, and the
        // source's attributes are not copied to them either.
        if (thickness > 0) {
            // The attribute is set through the directory entry, which exists only after the piece
            // has been written.
            struct directory *fdp = db_lookup(dbip, fname.c_str(), 0);
            if (!fdp) {
                zu_vls_printf(out, ": failed to create brep for face %d", fi);
                mk_freemembers(&members);
                return finish(1);
            }
            int code = 0;
            if (add_attribute(dbip, gb->entry, fdp, "_plate_mode_thickness", tvalue, &code)) {
                // A code of 1 means the source's attributes could not be read and a code of 2 that
                // the piece's could not be written, which decides between the two messages. The
                // members gathered so far are freed on the way out.
                if (code == 1)
                    zu_vls_printf(out, ": failed to get attributes from face brep  %s",
                                  fname.c_str());
                else
                    zu_vls_printf(out, ": failed to set plate mode thickness for face %d", fi);
                mk_freemembers(&members);
                return finish(1);
            }
        }
    }
    if (counted == 0) {
        mk_freemembers(&members);
        return finish(1);
    }
    // The pieces are already stored, so only the combination that unites them under the root name
    // is still to be written.
    if (per_face) {
        const int w = mk_comb(gb->writer, rname, &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                              0, 0, 0);
        mk_freemembers(&members);
        return finish(w == 0 ? 0 : 1);
    }
    if (mk_brep(gb->writer, rname, &combined) != 0) return finish(1);
    if (thickness > 0) {
        struct directory *rdp = db_lookup(dbip, rname, 0);
        if (!rdp) {
            zu_vls_printf(out, ": failed to create brep");
            return finish(1);
        }
        int code = 0;
        if (add_attribute(dbip, gb->entry, rdp, "_plate_mode_thickness", tvalue, &code)) {
            zu_vls_printf(out, code == 1 ? ": failed to get attributes from brep"
                                         : ": failed to set plate mode thickness");
            return finish(1);
        }
    }
    return finish(0);
}

int brep_selection_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (brep_leaf_probe(gb, argc, argv,
                        "brep [options] <objname> selection <append/translate> <selection_name> "
                        "startx starty startz dirx diry dirz",
                        "select specific components of a BRep object"))
        return 0;
    if (!brep_require(gb)) return 1;
    if (argc < 2) return 1;
    const struct rt_functab *ft = gb->internal.idb_functab;
    const char *verb = argv[1];
    if (std::strcmp(verb, "append") == 0) {
        // The nine arguments are the subcommand, the verb, the selection name, three numbers for
        // the start point and three for the direction. With k = 2, argv[5] is startz and argv[8]
        // is dirz.
        if (argc != 9) {
            zu_log("wrong args for selection append");
            return 1;
        }
        struct rt_selection_query query;
        for (int k = 0; k < 3; ++k) {
            query.start[k] = std::atof(argv[3 + k]);
            query.dir[k] = std::atof(argv[6 + k]);
        }
        // The search goes through the function table of the object's type, and a type without this
        // entry is treated as finding nothing.
        struct rt_selection_set *found =
            ft && ft->ft_find_selections ? ft->ft_find_selections(&gb->internal, &query) : nullptr;
        if (!found) {
            zu_log("no matching selections");
            return 1;
        }
        // Keep the nearest selection only.
        rt_selection *kept = nullptr;
        for (int64_t k = 0; k < found->selections.count; ++k) {
            auto *s = static_cast<rt_selection *>(ZU_PTBL_GET(&found->selections, k));
            if (!kept)
                kept = s;
            else if (found->free_selection)
                found->free_selection(s);
        }
        // Saved before the found set is released, because the kept selection outlives that set and
        // still needs its release function.
        auto free_one = found->free_selection;
        zu_ptbl_free(&found->selections);
        // This frees the container only; the kept selection is referenced by the local pointer and
        // moves into the named set below.
        std::free(found);
        struct rt_selection_set *set =
            ged_get_selection_set(gb->ged_context, gb->object_name.c_str(), argv[2]);
        // Without a set to store it in, the kept selection would have no owner, so it is released
        // here.
        if (!set) {
            if (kept && free_one) free_one(kept);
            return 1;
        }
        set->free_selection = free_one;
        for (int64_t k = 0; k < set->selections.count; ++k) {
            auto *s = static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, k));
            if (s && set->free_selection) set->free_selection(s);
        }
        // The earlier selections have just been released, so their pointers must leave the table
        // before the new one goes in. Afterwards the set holds one selection, or none when the
        // search gave an empty table.
        zu_ptbl_reset(&set->selections);
        if (kept) zu_ptbl_ins(&set->selections, kept);
        return 0;
    }
    if (std::strcmp(verb, "translate") == 0) {
        if (argc != 6) return 1;
        struct rt_selection_set *set =
            ged_get_selection_set(gb->ged_context, gb->object_name.c_str(), argv[2]);
        // There must be something selected under this name, put there by an earlier append.
        if (!set || set->selections.count == 0) return 1;
        struct rt_selection_operation op;
        op.type = RT_SELECTION_TRANSLATION;
        op.translation.dx = std::atof(argv[3]);
        op.translation.dy = std::atof(argv[4]);
        op.translation.dz = std::atof(argv[5]);
        struct db_i *dbip = gb->ged_context->dbip;
        // The moves change the B-rep in memory one after another. The first one that fails ends
        // the command before the write, so the database keeps the old geometry.
        for (int64_t k = 0; k < set->selections.count; ++k) {
            auto *s = static_cast<rt_selection *>(ZU_PTBL_GET(&set->selections, k));
            if (!ft || !ft->ft_process_selection ||
                ft->ft_process_selection(&gb->internal, dbip, s, &op) != 0)
                return 1;
        }
        if (rt_db_put_internal(gb->entry, dbip, &gb->internal, nullptr) < 0) {
            zu_vls_printf(brep_result(gb), "Database write failure.");
            return 1;
        }
        // The write took the internal's record over.
        RT_DB_INTERNAL_INIT(&gb->internal);
        return 0;
    }
    return 0;
}

int brep_info_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    struct zu_vls *out = brep_result(gb);
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", "print detailed information about components of the BRep object");
        return 0;
    }
    // Help is answered before brep_require and with a null B-rep, so it does not depend on the
    // object being usable.
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0)
        return info_dispatch(out, nullptr, argc, argv);
    if (!brep_require(gb)) return 1;
    ON_Brep *brep = brep_of(gb);
    if (!brep) return 1;
    // Without further arguments a one-line summary is printed first, and the dispatcher is still
    // called, then with a count of 0.
    if (argc == 1) {
        const bool plate = rt_brep_plate_mode(&gb->internal) != 0;
        zu_vls_printf(out, "%s -- Valid: %s,", gb->object_name.c_str(),
                      rt_brep_valid(nullptr, &gb->internal, 0) ? "YES" : "NO");
        zu_vls_printf(out, " Solid: %s,", brep->IsSolid() ? "YES" : "NO");
        zu_vls_printf(out, " Plate mode: %s", plate ? "YES" : "NO");
        if (plate) {
            double thickness = 0;
            int nocos = 0;
            rt_brep_plate_mode_getvals(&thickness, &nocos, &gb->internal);
            zu_vls_printf(out, nocos ? "[%f (NOCOS)]\n" : "[%f (COS)]\n", thickness);
        } else {
            zu_vls_printf(out, "\n");
        }
    }
    return info_dispatch(out, brep, argc - 1, argv + 1);
}

int brep_intersect_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    static const char usage[] =
        "brep [options] <objname> intersect <obj2> <i> <j> [PP|PC|PS|CC|CS|SS]\n";
    static const char purpose[] = "calculate intersections between BRep object components";
    struct zu_vls *out = brep_result(gb);
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(out, "%s\n%s\n", usage, purpose);
        return 0;
    }
    if (!brep_require(gb)) return 1;
    if (argc != 4 && argc != 5) {
        zu_vls_printf(out, "%s", usage);
        return 1;
    }
    int i = 0, j = 0;
    // The indices are parsed before the second object is read, so a bad number can return without
    // anything to free.
    if (zu_opt_int(out, 1, &argv[2], &i) < 0 || zu_opt_int(out, 1, &argv[3], &j) < 0) return 1;
    struct rt_db_internal second;
    RT_DB_INTERNAL_INIT(&second);
    if (read_second(gb, argv[1], &second)) return 1;
    // A second object that is not a B-rep is refused before any kind runs.
    if (!holds_brep(&second)) {
        zu_vls_printf(out, ": object %s is not of type brep\n", argv[1]);
        rt_db_free_internal(&second);
        return 1;
    }
    // A call with four arguments names no kind and gets the surface-surface intersection.
    const char *kind = argc == 4 ? "SS" : argv[4];
    using Kind = void (*)(const rt_db_internal *, const rt_db_internal *, int, int);
    // These kinds share one signature. The surface-surface routine also takes the plot block and
    // is therefore called separately.
    static const std::pair<const char *, Kind> kinds[] = {
        {"PP", brep_intersect_point_point},     {"PC", brep_intersect_point_curve},
        {"PS", brep_intersect_point_surface},   {"CC", brep_intersect_curve_curve},
        {"CS", brep_intersect_curve_surface}};
    if (std::strcmp(kind, "SS") == 0) {
        brep_intersect_surface_surface(&gb->internal, &second, i, j, gb->plots);
    } else {
        bool known = false;
        for (const auto &k : kinds) {
            if (std::strcmp(kind, k.first) != 0) continue;
            k.second(&gb->internal, &second, i, j);
            known = true;
        }
        // An unknown kind is only reported: the second object is still freed below and the command
        // returns 0.
        if (!known) zu_vls_printf(out, "Invalid intersection type %s.\n", kind);
    }
    brep_hand_over_plots(gb, "brep_intersect");
    rt_db_free_internal(&second);
    return 0;
}
