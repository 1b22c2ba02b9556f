// The missing-reference check: combination members that name no object, and terrains and
// extrusions whose data file, data object or sketch is missing.

#include <cstring>
#include <string>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "lint_private.h"

namespace {

// Offsets into the stored bodies: an extrusion's sketch name follows its four vectors and key
// point; a terrain's data-source kind and name follow its matrix, sizes and smoothing flag.
// A body too short to reach its name is passed over like an unreadable one.
constexpr size_t kExtrudeSketchAt = 100;
constexpr size_t kDspKindAt = 138;
constexpr size_t kDspNameAt = 140;

// The text at `at` up to the end of the body or the first NUL.
std::string body_text(const struct zu_external &body, size_t at) {
    const char *s = reinterpret_cast<const char *>(body.ext_buf) + at;
    const size_t room = body.ext_nbytes - at;
    return std::string(s, strnlen(s, room));
}

void examine_comb(lint_data &ld, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, ld.gedp->dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb) lint_missing_members(ld, dp->d_namep, ld.gedp->dbip, comb->tree);
    rt_db_free_internal(&intern);
}

}  // namespace

void lint_missing_members(lint_data &ld, const char *comb_name, struct db_i *dbip,
                          union tree *tp) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            lint_missing_members(ld, comb_name, dbip, tp->tr_b.tb_right);
            lint_missing_members(ld, comb_name, dbip, tp->tr_b.tb_left);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            lint_missing_members(ld, comb_name, dbip, tp->tr_b.tb_left);
            return;
        case OP_DB_LEAF:
            if (!db_lookup(dbip, tp->tr_l.tl_name, 0))
                ld.add({{"problem_type", "missing_comb_ref"},
                        {"path", std::string(comb_name) + "/" + tp->tr_l.tl_name}});
            return;
        default:
            // Trees read from a database hold no other node kinds.
            zu_log("ged_lint: comb_find_invalid: unrecognized operator %d\n", tp->tr_op);
            zu_bomb("ged_lint: comb_find_invalid\n");
    }
}

void lint_missing_data(lint_data &ld, struct db_i *dbip, struct directory *dp) {
    if (!dbip || !dp) return;
    if (dp->d_minor_type != ID_EXTRUDE && dp->d_minor_type != ID_DSP) return;
    struct zu_external ext;
    if (db_get_external(&ext, dp, dbip) < 0) return;
    struct db5_raw_internal raw;
    if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes)) {
        const struct zu_external &body = raw.body;
        const std::string name = dp->d_namep;
        if (dp->d_minor_type == ID_EXTRUDE) {
            if (body.ext_buf && body.ext_nbytes > kExtrudeSketchAt) {
                const std::string sketch = body_text(body, kExtrudeSketchAt);
                if (!db_lookup(dbip, sketch.c_str(), 0))
                    ld.add({{"problem_type", "missing_extrude_sketch"},
                            {"path", name + "/" + sketch}});
            }
        } else if (body.ext_buf && body.ext_nbytes > kDspNameAt) {
            const char kind = static_cast<char>(body.ext_buf[kDspKindAt]);
            const std::string src = body_text(body, kDspNameAt);
            if (kind == 'f' && !zu_file_exists(src.c_str(), nullptr))
                ld.add({{"problem_type", "missing_dsp_file"}, {"path", name + "/" + src}});
            else if (kind == 'o' && !db_lookup(dbip, src.c_str(), 0))
                ld.add({{"problem_type", "missing_dsp_obj"}, {"path", name + "/" + src}});
        }
    }
    zu_free_external(&ext);
}

int lint_missing_check(lint_data &ld) {
    struct db_i *dbip = ld.gedp->dbip;
    if (!ld.argc || !ld.dpa) {
        for (int i = RT_DBNHASH - 1; i >= 0; i--)
            for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next) {
                if (dp->d_flags & RT_DIR_COMB)
                    examine_comb(ld, dp);
                else
                    lint_missing_data(ld, dbip, dp);
            }
        return 0;
    }
    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "lint combinations");
    if (db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, "-type comb", ld.argc, ld.dpa, dbip, nullptr,
                  nullptr, nullptr) < 0) {
        zu_ptbl_free(&found);
        return 1;
    }
    for (size_t i = 0; i < static_cast<size_t>(found.count); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, i));
        if (dp) examine_comb(ld, dp);
    }
    zu_ptbl_free(&found);
    return 0;
}
