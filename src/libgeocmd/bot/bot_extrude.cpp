// bot extrude: turns a plate-mode BoT into a closed solid, either a volumetric BoT from the
// plate-to-volume converter or a region of spheres (vertices), cylinders (edges) and six-point
// prisms (faces) sized by the face thicknesses.

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bot_private.h"

namespace {

// Gives a plate-mode mesh real volume. bot_extrude_cmd parses the options, loads the object and
// then checks plate mode, per-face mode bits, thickness, face indices and finite numbers in turn;
// only when these pass does it branch. With -C it hands the mesh to write_csg, which writes one
// primitive per vertex, edge and face and joins them in a region. Otherwise the library converter
// builds a new mesh, stored over the input or under a new name. The checks must stay ahead of the
// branch because write_csg indexes vertices and thicknesses without testing them.
const char kUsage[] = "bot extrude [options] <objname> [output_obj]";
const char kPurpose[] =
    "generate a volumetric BoT or CSG tree from the specified plate mode BoT object";
// Used for two limits: a face counts as having thickness only above it, and a normal whose squared
// length is this close to 1 is taken as already unit length.
constexpr double kThickEps = 1.1920928955078125e-7;  // 2^-23
// Cross products shorter than this are not divided by their length, which would blow up rounding
// noise or divide by zero.
constexpr double kLenEps = 2.220446049250313e-16;    // 2^-52

// The option table of bot_extrude_cmd fills these through their addresses. in_place also sets how
// many names must remain after parsing: one instead of two.
struct Options {
    int quiet = 0, in_place = 0, round = 0, comb = 0, force = 0;
};

// Sums and counts of the half-thicknesses met at a vertex or an edge.
struct Tally {
    // The radius is half / uses, the mean of the half-thicknesses. An edge shared by faces 2 and 4
    // thick collects 1 + 2 = 3 over 2 uses, so its cylinder has radius 1.5.
    double half = 0;
    int uses = 0;
};

// Writes the region of spheres, cylinders and prisms; 0, or 1 when the region exists.
int write_csg(struct ged *gedp, const char *name, const std::string &region,
              const rt_bot_internal *bot, const Options &o) {
    struct zu_vls *out = gedp->ged_result;
    // Tested before the first primitive is written, so a refusal leaves nothing behind. The caller
    // has tested a name given by the user, but not the one it derives for -i.
    if (db_lookup(gedp->dbip, region.c_str(), 0)) {
        if (!o.quiet) zu_vls_printf(out, "Object %s already exists!\n", region.c_str());
        return 1;
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    struct zu_list members;
    ZU_LIST_INIT(&members);

    // Ordered maps make the primitives come out in ascending index order, so the same mesh gives
    // the same member order each time.
    std::map<int, Tally> verts;
    std::map<std::pair<int, int>, Tally> edges;
    for (size_t j = 0; j < bot->num_faces; ++j) {
        const double h = bot->thickness[j] * 0.5;
        const int *c = bot->faces + 3 * j;
        for (int k = 0; k < 3; ++k) {
            Tally &t = verts[c[k]];
            t.half += h;
            ++t.uses;
        }
        for (int k = 0; k < 3; ++k) {
            // The modulo closes the triangle: for k = 2 the edge runs from the third corner back
            // to the first.
            const int a = c[k], b = c[(k + 1) % 3];
            // The smaller index goes first so that two faces walking a shared edge in opposite
            // directions meet in one entry: 7 to 3 and 3 to 7 both count under {3, 7}. Without
            // this, inner edges would look like outer ones.
            Tally &t = edges[{std::min(a, b), std::max(a, b)}];
            t.half += h;
            ++t.uses;
        }
    }
    // An edge used by one face lies on the open border, and both its ends are then border
    // vertices. For a single triangle all three edges and vertices are on the border, so without
    // -R only its prism is written.
    std::unordered_set<int> boundary;
    for (const auto &[e, t] : edges)
        if (t.uses == 1) boundary.insert(e.first), boundary.insert(e.second);

    const fastf_t *v = bot->vertices;
    // A member is listed only when its primitive was written: a refused primitive (a cylinder
    // on a zero-length edge, say) would leave the region naming an object that does not exist.
    auto add = [&](const std::string &member, int written) {
        if (written == 0) mk_addmember(member.c_str(), &members, nullptr, 'u');
    };
    for (const auto &[i, t] : verts) {
        // Without -R the border gets no sphere, so the plate ends at the flat sides of its prisms
        // instead of bulging past them.
        if (!o.round && boundary.count(i)) continue;
        const std::string sph = std::string(name) + ".sph." + std::to_string(i);
        add(sph, mk_sph(wdbp, sph.c_str(), v + 3 * i, t.half / t.uses));
    }
    for (const auto &[e, t] : edges) {
        // The same rule for edges: one with a single use is on the border and gets a cylinder only
        // with -R.
        if (!o.round && t.uses == 1) continue;
        const std::string rcc =
            std::string(name) + ".rcc." + std::to_string(e.first) + "_" + std::to_string(e.second);
        vect_t hgt;
        // The height vector runs from the first end to the second, so the cylinder spans exactly
        // the edge.
        VSUB2(hgt, v + 3 * e.second, v + 3 * e.first);
        add(rcc, mk_rcc(wdbp, rcc.c_str(), v + 3 * e.first, hgt, t.half / t.uses));
    }
    for (size_t j = 0; j < bot->num_faces; ++j) {
        const int *c = bot->faces + 3 * j;
        const fastf_t *A = v + 3 * c[0], *B = v + 3 * c[1], *C = v + 3 * c[2];
        vect_t ab, ac, n;
        VSUB2(ab, B, A);
        VSUB2(ac, C, A);
        VCROSS(n, ab, ac);
        // The length of this cross product is twice the triangle's area, so it has to be scaled to
        // 1 before the half-thickness can be used as a distance along it.
        const double sq = MAGSQ(n);
        if (std::fabs(sq - 1.0) > kThickEps) {
            const double len = std::sqrt(sq);
            // A triangle without area has no direction to extrude in. A zero normal puts both
            // layers of the prism on the same three corners, and add() leaves the result out if
            // the writer refuses it.
            if (len < kLenEps)
                VSETALL(n, 0.0);
            else
                VSCALE(n, n, 1.0 / len);
        }
        // The prism reaches h to both sides of the face, so reversing the normal swaps its two
        // layers and changes the order of the points, not the space it fills.
        if (bot->orientation == RT_BOT_CW) VREVERSE(n, n);
        const double h = bot->thickness[j] / 2.0;
        // Six points of three coordinates. The first four go round the quadrilateral that stands
        // on edge AB, and the last two are the edge through C opposite it; the order is part of
        // what mk_arb6 expects.
        fastf_t pts[18];
        VJOIN1(pts + 0, B, -h, n);
        VJOIN1(pts + 3, A, -h, n);
        VJOIN1(pts + 6, A, h, n);
        VJOIN1(pts + 9, B, h, n);
        VJOIN1(pts + 12, C, -h, n);
        VJOIN1(pts + 15, C, h, n);
        const std::string arb = std::string(name) + ".arb6." + std::to_string(j);
        add(arb, mk_arb6(wdbp, arb.c_str(), pts));
    }
    // Has to follow the three loops, since they fill the member list that the region unites. The
    // list is released right after.
    mk_comb(wdbp, region.c_str(), &members, 1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&members);
    return 0;
}

}  // namespace

int bot_extrude_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct ged *gedp = gb->gedp;
    struct zu_vls *out = gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kUsage, kPurpose)) return 0;

    Options o;
    int help = 0;
    // Both start outside the range 0 to 1, so a value that was not given and one out of range are
    // replaced by the same defaults before the conversion.
    fastf_t max_area = -1.0, min_tri = -1.0;
    struct zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"q", "quiet", "", nullptr, &o.quiet, "Suppress output messages"},
        {"i", "in-place", "", nullptr, &o.in_place, "Overwrite input BoT"},
        {"R", "round-edges", "", nullptr, &o.round, "Apply rounding to outer BoT edges"},
        {"C", "comb", "", nullptr, &o.comb, "Write out a CSG tree rather than a volumetric BoT"},
        {"F", "force", "", nullptr, &o.force,
         "Generate output even if source bot is view dependent."},
        {"", "max-area-delta", "#", zu_opt_fastf_t, &max_area,
         "Maximum surface area percent change allowed when simplifying (scale 0 to 1).  0 == no "
         "change allowed, 1 = any change allowed"},
        {"", "min-tri-delta", "#", zu_opt_fastf_t, &min_tri,
         "Minimum percentage of triangles that need to be removed (scale 0 to 1) before "
         "simplified mesh is used. 0 = any triangle count change is accepted, 1 = no change "
         "allowed"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The command word is left out, and the words that are not options are read from the front of
    // this array after parsing: words[0] is the input, words[1] the output.
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    const int npos = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), words.data(), options);

    if (help || npos == 0) {
        zu_vls_sprintf(out, "Usage: %s [options] input_bot [output_name]\n", "bot extrude");
        if (char *desc = zu_opt_describe(options, nullptr)) {
            zu_vls_printf(out, "Options:\n%s\n", desc);
            zu_free(desc, "help str");
        }
        // Help answers 2, which a caller can tell from the 1 of an error and the 0 of a finished
        // run.
        return 2;
    }
    if ((o.in_place && npos != 1) || (!o.in_place && npos != 2)) {
        zu_vls_printf(out, "%s", kUsage);
        return 1;
    }
    // The output name is refused before the mesh is loaded or converted. With -i there is no
    // second name to look at.
    if (!o.in_place && db_lookup(gedp->dbip, words[1], 0)) {
        zu_vls_printf(out, "Object %s already exists!\n", words[1]);
        return 1;
    }

    if (bot_load_object(gb, words[0]) != 0) return 1;
    rt_bot_internal *bot = bot_mesh(gb);
    const char *n = gb->solid_name.c_str();
    if (bot->bot_mode != RT_BOT_PLATE && bot->bot_mode != RT_BOT_PLATE_NOCOS) {
        zu_vls_printf(out, "Object %s is not a plate mode bot\n", n);
        return 1;
    }
    // This mode needs -F to go on. The quiet flag drops the text, not the refusal, which still
    // returns 1.
    if (bot->bot_mode == RT_BOT_PLATE_NOCOS) {
        if (!o.force) {
            if (!o.quiet)
                zu_vls_printf(out,
                              "bot %s is using RT_BOT_PLATE_NOCOS mode.\n\nCannot be accurately "
                              "represented as a volume.  To force volumetric BoT generation, use "
                              "the -F flag.\n",
                              n);
            return 1;
        }
        if (!o.quiet)
            zu_vls_printf(out,
                          "WARNING: object %s is using RT_BOT_PLATE_NOCOS mode\n\nConversion will "
                          "report different thicknesses depending on incoming ray directions.\n",
                          n);
    }
    if (bot->face_mode) {
        bool any = false;
        // The bit vector may be shorter than the face list, so both lengths bound the loop; it
        // stops at the first set bit, as one is enough.
        for (size_t j = 0; j < bot->num_faces && j < bot->face_mode->nbits && !any; ++j)
            any = zu_bitv_test(bot->face_mode, j) != 0;
        if (any) {
            if (!o.force) {
                if (!o.quiet)
                    zu_vls_printf(out,
                                  "bot %s has face_mode set (i.e. it exhibits view-dependent "
                                  "shotline behavior).\n\nCannot be accurately represented as a "
                                  "volume.  To force volumetric BoT generation, use the -F "
                                  "flag.\n",
                                  n);
                return 1;
            }
            if (!o.quiet)
                zu_vls_printf(out,
                              "WARNING: object %s has one or more faces with face_mode "
                              "set.\n\nVolumetric BoT will report different in/out hit points "
                              "than the original.\n",
                              n);
        }
    }
    // One face thick enough lets the mesh through. A missing thickness array leaves this false,
    // and the command then ends with 0 and writes nothing.
    bool thick = false;
    for (size_t j = 0; bot->thickness && j < bot->num_faces && !thick; ++j)
        thick = bot->thickness[j] > kThickEps;
    if (!thick) {
        if (!o.quiet)
            zu_vls_printf(out, "bot %s does not have any non-degenerate face thicknesses\n", n);
        return 0;
    }
    // Every corner read below must name a vertex of the mesh.
    if (!bot_faces_in_range(bot)) {
        zu_vls_printf(out, "bot %s has a face naming a vertex it does not have\n", n);
        return 1;
    }

    // Neither the converter nor the primitives can be built around infinite or undefined
    // numbers (the converter's predicates fail on them).
    bool finite = true;
    // Runs after the range check because it follows face indices into the vertex array. Vertices
    // that no face names are not tested.
    for (size_t j = 0; j < bot->num_faces && finite; ++j) {
        finite = std::isfinite(bot->thickness[j]);
        for (int k = 0; k < 3 && finite; ++k) {
            const fastf_t *p = bot->vertices + 3 * bot->faces[3 * j + k];
            finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        }
    }
    if (!finite) {
        zu_vls_printf(out, "bot %s has a vertex or thickness that is not a finite number\n", n);
        return 1;
    }

    if (o.comb) {
        // With -i the region still gets a name of its own: plate.s becomes plate.s_extrusion.r,
        // and the input mesh stays as it is.
        const std::string region =
            npos == 1 ? std::string(gb->dp->d_namep) + "_extrusion.r" : std::string(words[1]);
        return write_csg(gedp, gb->dp->d_namep, region, bot, o);
    }

    if (!o.quiet) zu_log("Processing %s\n", n);
    const int64_t start = zu_gettime();
    if (max_area < 0 || max_area > 1)
        max_area = 0.01 * zg_trimesh_area(bot->faces, bot->num_faces,
                                          reinterpret_cast<const point_t *>(bot->vertices),
                                          bot->num_vertices);
    if (min_tri < 0 || min_tri > 1) min_tri = 0.2;
    rt_bot_internal *made = nullptr;
    const int rc = rt_bot_plate_to_vol(&made, bot, o.round, o.quiet, max_area, min_tri);
    // A result can come back along with a failure code, so it is released here in two steps, first
    // its arrays and then the record.
    if (rc != 0 || !made) {
        if (made) {
            rt_bot_internal_free(made);
            zu_free(made, "rt_bot_internal");
        }
        if (!o.quiet) zu_vls_printf(out, "Volumetric conversion failed");
        return 1;
    }
    zu_log("BoT %s extruded in %g seconds\n", n,
           static_cast<double>(zu_gettime() - start) / 1e6);

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    // From here the mesh belongs to intern, so the failure path below releases it through intern
    // and not by itself.
    intern.idb_ptr = made;
    struct directory *dp = gb->dp;
    const char *target = o.in_place ? gb->dp->d_namep : words[1];
    // In place, the loaded object's own directory entry is reused; otherwise a new one is made for
    // the output name.
    if (!o.in_place) {
        int minor = ID_BOT;
        dp = db_diradd(gedp->dbip, target, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    }
    if (!dp) {
        rt_db_free_internal(&intern);
        if (!o.quiet) zu_vls_printf(out, "Failed to write out new BoT %s", target);
        return 1;
    }
    // With -i this is the step that replaces the old mesh. The checks and the conversion are over
    // by now, so a refusal before it leaves the input intact.
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        if (!o.quiet) zu_vls_printf(out, "Failed to write out new BoT %s", target);
        return 1;
    }
    return 0;
}
