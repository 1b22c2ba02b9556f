// The tikz subcommand: a LaTeX document drawing a B-rep, or every B-rep under a combination
// coloured by its combinations, seen from the current view.

#include <cstdio>
#include <string>

#include <brepkit/text_string.h>
#include <nurbsolid/brep_debug.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/prim/brep.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <zu/log.h>
#include <zu/ptbl.h>
#include <zv/view.h>

#include "brep_private.h"

namespace {

// Starting colour of a combination walk; it holds for every leaf until a combination with a
// non-zero colour replaces it.
const char kDefaultColor[] = "color={rgb:red,255;green,0;blue,0}";

// Declared ahead because the two walkers call each other: a tree leaf may name a combination,
// whose own tree is walked in turn.
int tikz_comb(struct ged *gedp, ON_String &doc, const struct directory *dp, std::string &color,
              int *counter);

// Recurses into right operands and loops down the left ones, so only right nesting deepens the
// stack and the right side is drawn first. For (a u b) u c the order is c as OBJ1, b as OBJ2, a as
// OBJ3. A null tree returns 0.
int tikz_tree(struct ged *gedp, ON_String &doc, const union tree *tp, std::string &color,
              int *counter) {
    int ret = 0;
    while (tp) {
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                ret |= tikz_tree(gedp, doc, tp->tr_b.tb_right, color, counter);
                tp = tp->tr_b.tb_left;
                continue;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                tp = tp->tr_b.tb_left;
                continue;
            case OP_DB_LEAF: {
                struct db_i *dbip = gedp->dbip;
                struct directory *dp = db_lookup(dbip, tp->tr_l.tl_name, 0);
                // A leaf whose name is not in the database is passed over without raising the
                // status.
                if (!dp) return ret;
                if (dp->d_flags & RT_DIR_COMB) return ret | tikz_comb(gedp, doc, dp, color, counter);
                struct rt_db_internal intern;
                if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 1;
                if (intern.idb_minor_type == ID_BREP) {
                    const auto *bi = static_cast<const rt_brep_internal *>(intern.idb_ptr);
                    RT_BREP_CK_MAGIC(bi);
                    if (bi->brep) {
                        // The counter is shared by the whole walk and moves only for a B-rep that
                        // is drawn, so prefixes run without gaps. An object referenced twice is
                        // drawn twice, under two different prefixes.
                        ++*counter;
                        const std::string prefix = "OBJ" + std::to_string(*counter);
                        ON_BrepTikz(doc, bi->brep, color.c_str(), prefix.c_str());
                    }
                }
                rt_db_free_internal(&intern);
                return ret;
            }
            default:
                zu_log("huh??\n");
                return ret;
        }
    }
    return ret;
}

// The combination's colour applies to everything below it until a deeper combination sets its own.
// The caller's colour is put back on the way out.
int tikz_comb(struct ged *gedp, ON_String &doc, const struct directory *dp, std::string &color,
              int *counter) {
    const std::string kept = color;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) return 0;
    const auto *comb = static_cast<const rt_comb_internal *>(intern.idb_ptr);
    RT_CK_COMB(comb);
    int ret = 0;
    if (comb->tree) {
        // A colour of 0/0/0 counts as unset, so the inherited colour stays in force. For 0/128/255
        // the string becomes color={rgb:red,0;green,128;blue,255}.
        if (comb->rgb[0] || comb->rgb[1] || comb->rgb[2]) {
            char buf[128];
            std::snprintf(buf, sizeof(buf), "color={rgb:red,%d;green,%d;blue,%d}", comb->rgb[0],
                          comb->rgb[1], comb->rgb[2]);
            color = buf;
        }
        ret = tikz_tree(gedp, doc, comb->tree, color, counter);
    }
    // The tree belongs to this internal form, so it can be released only after the walk is over.
    rt_db_free_internal(&intern);
    // Without this the next sibling in the parent's tree would be drawn in this combination's
    // colour.
    color = kept;
    return ret;
}

}  // namespace

int brep_tikz_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    static const char usage[] = "brep [options] <objname> tikz <outfile>";
    if (brep_leaf_probe(gb, argc, argv, usage, "generate PGF/TikZ 3D plot of BRep object")) return 0;
    struct zu_vls *out = brep_result(gb);
    // Combinations are accepted here as well, so the type is tested directly instead of through
    // brep_require, which passes B-reps only.
    const bool is_comb = gb->internal.idb_minor_type == ID_COMBINATION;
    if (gb->internal.idb_minor_type != ID_BREP && !is_comb) {
        zu_vls_printf(out, ": object %s is not of type brep\n", gb->object_name.c_str());
        return 1;
    }
    if (argc != 2) {
        zu_vls_printf(out, "%s\n", usage);
        return 1;
    }
    struct ged *gedp = gb->ged_context;
    struct db_i *dbip = gedp->dbip;
    const struct zview *v = gedp->ged_current_view;
    // Without a current view both angles fall back to 0, which gives main coordinates of 90 and
    // 90. With azimuth 35 and elevation 25 they are 65 and 125.
    const double az = v ? v->gv_aet[0] : 0, el = v ? v->gv_aet[1] : 0;
    char line[512];
    ON_String doc;
    std::string text = "\\documentclass{article}\n\\usepackage{tikz}\n\\usepackage{tikz-3dplot}\n\n"
                       "\\begin{document}\n\n";
    std::snprintf(line, sizeof(line), "\\tdplotsetmaincoords{%f}{%f}\n", 90 - el, 90 + az);
    text += line;

    // The picture's scale comes from the box of every B-rep involved.
    ON_BoundingBox box;
    // The box starts inside out, so the first B-rep found replaces all six bounds and later ones
    // can only widen it.
    box.m_min = ON_3dPoint(1e300, 1e300, 1e300);
    box.m_max = ON_3dPoint(-1e300, -1e300, -1e300);
    db_update_nref(dbip);
    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "tikz breps");
    struct directory *start = gb->entry;
    // Unique objects are enough here, because reading the same B-rep again could not change the
    // box.
    db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, "-type brep", 1, &start, dbip, nullptr, nullptr,
              nullptr);
    for (int64_t k = 0; k < found.count; ++k) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, k));
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_ptbl_free(&found);
            return 1;
        }
        const auto *bi = static_cast<const rt_brep_internal *>(intern.idb_ptr);
        if (intern.idb_minor_type == ID_BREP && bi && bi->brep) {
            const ON_BoundingBox bb = bi->brep->BoundingBox();
            for (int a = 0; a < 3; ++a) {
                if (bb.m_min[a] < box.m_min[a]) box.m_min[a] = bb.m_min[a];
                if (bb.m_max[a] > box.m_max[a]) box.m_max[a] = bb.m_max[a];
            }
        }
        rt_db_free_internal(&intern);
    }
    zu_ptbl_free(&found);
    // The scale is 100 divided by the box diagonal: a 3 by 4 by 12 box has diagonal 13 and gets
    // scale 7.692308.
    std::snprintf(line, sizeof(line), "\\begin{tikzpicture}[scale=%f,tdplot_main_coords]\n",
                  100.0 / box.Diagonal().Length());
    text += line;
    // The drawing calls append to an ON_String, so the preamble moves into one here and the result
    // returns to a std::string for the closing lines.
    doc = ON_String(text);

    if (is_comb) {
        // A modifiable copy, since tikz_comb overwrites and restores the string as it descends.
        std::string color = kDefaultColor;
        int counter = 0;
        tikz_comb(gedp, doc, gb->entry, color, &counter);
    } else if (ON_Brep *b = brep_of(gb)) {
        ON_BrepTikz(doc, b, nullptr, nullptr);
    }
    std::string all = doc.Array();
    all += "\\end{tikzpicture}\n\n\\end{document}\n";
    // The file is opened only once the whole document is built, so an earlier failure leaves an
    // existing file of that name untouched.
    FILE *fp = std::fopen(argv[1], "w");
    if (!fp) {
        zu_vls_printf(out, "Unable to open %s for writing\n", argv[1]);
        return 1;
    }
    std::fwrite(all.data(), 1, all.size(), fp);
    std::fclose(fp);
    // Drops whatever the result string held before, so that the success message stands alone.
    zu_vls_trunc(out, 0);
    zu_vls_printf(out, "Output written to file %s", argv[1]);
    return 0;
}
