// The world-space bounding box of one object path: the object is placed by the matrices along
// its path and asked for its box through its preparation slot.

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/trace.h>
#include <geocmd/view_args.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/magic.h>
#include <zu/vls.h>

namespace {

constexpr double kBoundsStart = 1e73;

// The path elements named by the arguments: one word with '/' separators (empty pieces
// skipped), else one word per element.
std::vector<std::string> path_words(int argc, const char *argv[]) {
    std::vector<std::string> words;
    if (argc == 1 && argv[0] && std::strchr(argv[0], '/')) {
        std::string piece;
        for (const char *c = argv[0];; c++) {
            if (*c == '/' || *c == '\0') {
                if (!piece.empty()) words.push_back(piece);
                piece.clear();
                if (*c == '\0') break;
            } else {
                piece.push_back(*c);
            }
        }
        return words;
    }
    for (int k = 0; k < argc; k++) words.emplace_back(argv[k] ? argv[k] : "");
    return words;
}

}  // namespace

extern "C" int _ged_get_obj_bounds2(struct ged *gedp, int argc, const char *argv[],
                                    struct ged_trace_data *gtdp, point_t rpp_min,
                                    point_t rpp_max) {
    VSETALL(rpp_min, kBoundsStart);
    VSETALL(rpp_max, -kBoundsStart);
    if (!gedp || !gedp->dbip || !gtdp || argc < 1 || !argv) return GED_ERROR;

    gtdp->gedp = gedp;
    gtdp->found = 0;
    gtdp->mode = GED_TRACE_SUM_NOMAT;

    const std::vector<std::string> words = path_words(argc, argv);
    if (words.empty()) return GED_ERROR;
    // The record has room for GED_TRACE_MAX_DEPTH wanted elements; a longer path is refused
    // and the bounds keep their start values.
    if (words.size() > GED_TRACE_MAX_DEPTH) {
        zu_vls_printf(gedp->ged_result, "get_objpath_mat: path too long\n");
        return GED_ERROR;
    }
    for (size_t k = 0; k < words.size(); k++) {
        struct directory *dp = db_lookup(gedp->dbip, words[k].c_str(), 1);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "get_objpath_mat: Failed to find %s",
                          words[k].c_str());
            return GED_ERROR;
        }
        gtdp->wanted[k] = dp;
    }
    gtdp->wanted_len = static_cast<int>(words.size());

    MAT_IDN(gtdp->matrix);
    ged_trace(gtdp->wanted[0], 0, zn_mat_identity, gtdp, 1);

    struct directory *last = gtdp->wanted[gtdp->wanted_len - 1];
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, last, gedp->dbip, gtdp->matrix) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    struct rt_i *rtip = rt_i_create(gedp->dbip);
    if (!rtip) {
        zu_vls_printf(gedp->ged_result, "rt_i_create failure for %s",
                      gedp->dbip->dbi_filename ? gedp->dbip->dbi_filename : "");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }

    // A transient solid, prepared only for its box.
    struct soltab st;
    std::memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_dp = last;
    mat_t identity;
    MAT_IDN(identity);
    st.st_matp = identity;
    st.st_meth = intern.idb_functab;
    VSETALL(st.st_min, kBoundsStart);
    VSETALL(st.st_max, -kBoundsStart);
    const struct rt_functab *ft = intern.idb_functab;
    if (ft && ft->ft_prep) {
        // The box counts whatever the slot returned.
        ft->ft_prep(&st, &intern, rtip);
        // The prepared data is not kept.
        if (st.st_specific && ft->ft_free) ft->ft_free(&st);
    }
    VMOVE(rpp_min, st.st_min);
    VMOVE(rpp_max, st.st_max);

    rt_free_rti(rtip);
    rt_db_free_internal(&intern);
    return GED_OK;
}
