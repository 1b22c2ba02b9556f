/*
 * Sets up inputs for the facetize stages and turns their results into plain values a test can
 * compare. TestState owns a zeroed run state with its strings and directory buffer, but borrows
 * the ged and the database, which must outlive it. box_bot and comb write geometry through an
 * rt_wdb, and read_bot later looks a mesh up by name in a database and copies it out, so its
 * result stays valid after the library's own form is freed.
 */
#pragma once
// Helpers of the conversion tests: a run state built by hand for calling the stages directly,
// closed box BoTs, and reading result BoTs back.

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "facetize_pipeline.h"

namespace facetize_test {

/// A run state as the front end makes it, for calling the stages directly.
class TestState {
  public:
    TestState(struct ged *gedp, struct db_i *dbip, const std::string &wdir = "",
              const std::string &wfile = "") {
        // Zeroed memory matters: fields not set below, such as plan and tolerate_failures, start
        // as null or 0.
        s = static_cast<_ged_facetize_state *>(
            zu_calloc(1, sizeof(_ged_facetize_state), "facetize state"));
        s->wfile = zu_vls_vlsinit();
        s->bname = zu_vls_vlsinit();
        s->log_file = zu_vls_vlsinit();
        s->first_error = zu_vls_vlsinit();
        s->tolerated_details = zu_vls_vlsinit();
        s->prefix = zu_vls_vlsinit();
        s->suffix = zu_vls_vlsinit();
        s->output_suffix = zu_vls_vlsinit();
        s->use_plan = 1;
        s->ged = gedp;
        s->dbip = dbip;
        // The state points into this object, so a test can change t.opts after construction and
        // the stages see it. A TestState must therefore stay in place and not be copied.
        s->method_opts = &opts;
        s->wdir = static_cast<char *>(zu_calloc(1024, 1, "wdir"));
        // At most 1023 of the 1024 zeroed bytes are written, so the path stays terminated; a
        // longer one is cut.
        strncpy(s->wdir, wdir.c_str(), 1023);
        zu_vls_strcpy(s->wfile, wfile.c_str());
    }
    ~TestState() {
        // Covers a plan stored in the state. A plan that a test holds in a local variable is freed
        // by that test.
        perturb_plan_free(s->plan);
        zu_free(s->wdir, "wdir");
        for (zu_vls *v : {s->wfile, s->bname, s->log_file, s->first_error, s->tolerated_details,
                          s->prefix, s->suffix, s->output_suffix})
            zu_vls_vlsfree(v);
        zu_free(s, "facetize state");
    }
    std::string error() const { return zu_vls_cstr(s->first_error); }
    std::string tolerated() const { return zu_vls_cstr(s->tolerated_details); }

    facetize_method_opts opts;
    _ged_facetize_state *s = nullptr;
};

/// Writes a closed box BoT from lo to hi, faces counter-clockwise seen from outside.
inline int box_bot(rt_wdb *w, const char *name, std::array<double, 3> lo, std::array<double, 3> hi,
                   unsigned char orientation = RT_BOT_CCW, bool flip = false) {
    // Vertices 0 to 3 go round the box at the low z, and vertex i + 4 lies above vertex i.
    const double v[] = {lo[0], lo[1], lo[2], hi[0], lo[1], lo[2], hi[0], hi[1], lo[2],
                        lo[0], hi[1], lo[2], lo[0], lo[1], hi[2], hi[0], lo[1], hi[2],
                        hi[0], hi[1], hi[2], lo[0], hi[1], hi[2]};
    int f[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
               3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    // Swapping two corners reverses a face: (0, 2, 1) becomes (0, 1, 2), whose normal points into
    // the box. The orientation flag is left as given.
    if (flip)
        for (int k = 0; k < 12; k++) std::swap(f[k * 3 + 1], f[k * 3 + 2]);
    return mk_bot(w, name, RT_BOT_SOLID, orientation, 0, 8, 12, v, f, nullptr, nullptr);
}

/// A combination of (operator, member) pairs, members without matrix unless given.
inline int comb(rt_wdb *w, const char *name,
                const std::vector<std::pair<int, std::string>> &members,
                const double *mat = nullptr) {
    wmember head;
    ZU_LIST_INIT(&head.l);
    for (const auto &[op, m] : members) mk_addmember(m.c_str(), &head.l, mat, op);
    return mk_comb(w, name, &head.l, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
}

/// A BoT read back: its vertices' box, face count and "facetized" attribute.
struct BotInfo {
    size_t faces = 0, vertices = 0;
    std::array<double, 3> lo{}, hi{};
    std::string facetized;
    std::vector<double> coords;  // x, y, z of every vertex
};

inline std::optional<BotInfo> read_bot(struct db_i *dbip, const char *name) {
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp || dp->d_minor_type != ID_BOT) return std::nullopt;
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return std::nullopt;
    auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
    BotInfo info;
    info.faces = bot->num_faces;
    info.vertices = bot->num_vertices;
    // With no vertices these start values remain, so lo is greater than hi.
    info.lo = {1e300, 1e300, 1e300};
    info.hi = {-1e300, -1e300, -1e300};
    if (bot->vertices) info.coords.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    for (size_t i = 0; i < bot->num_vertices; i++)
        for (int k = 0; k < 3; k++) {
            info.lo[k] = std::min(info.lo[k], bot->vertices[i * 3 + k]);
            info.hi[k] = std::max(info.hi[k], bot->vertices[i * 3 + k]);
        }
    rt_db_free_internal(&in);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) == 0) {
        const char *v = zu_avs_get(&avs, "facetized");
        // A missing attribute reads as an empty string, as does a failed attribute read.
        info.facetized = v ? v : "";
    }
    zu_avs_free(&avs);
    return info;
}

}  // namespace facetize_test
