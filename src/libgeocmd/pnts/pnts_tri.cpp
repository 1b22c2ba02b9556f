// pnts tri: point clouds with normals meshed by per-point triangles (unit), ball pivoting
// (ballpivot) or screened Poisson reconstruction (spsr).

#include <cmath>
#include <cstring>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <zg/ball_pivot.h>
#include <zg/spsr.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "../ged_private.h"
#include "pnts_private.h"

namespace {

const char *TRI_USAGE =
    "Usage: pnts tri <subcommand> [options] <pnts> <output_bot>\nSubcommands:\n  unit       - Generate per-point oriented triangles (original tri behavior)\n  spsr       - Screened Poisson Surface Reconstruction\n";

/// Positions and normals of a cloud, in list order; false with the message when it has none.
bool positions_normals(struct ged *gedp, const rt_pnts_internal *pnts, std::vector<double> &pos,
                       std::vector<double> &nrm) {
    // Bit 4 of the type marks normals, so kinds 4 to 7 pass and 0 to 3 stop here. The unknown kind
    // is refused by name, whatever bits its value happens to carry.
    if (!(pnts->type & 4) || pnts->type == RT_PNT_UNKNOWN) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Error: point cloud data does not define normals\n");
        return false;
    }
    // The walk below starts from the list head, so a null head must be caught here as well as a
    // zero count.
    if (!pnts->count || !pnts->point) {
        zu_vls_printf(gedp->ged_result, "Error: zero points in input pnts object\n");
        return false;
    }
    const zu_list *head = static_cast<const zu_list *>(pnts->point);
    // The list is a ring whose head carries no point, so the walk starts one link past the head
    // and ends on coming back to it. The stored count plays no part in the walk.
    for (zu_list *l = head->forw; l != head; l = l->forw) {
        // A record starts with its list link, so the link's address serves as the record's
        // address. The type check above guarantees that the normal pointer is not null for this
        // kind.
        pnt_fields f = pnt_access(l, pnts->type);
        // Three numbers go into each array per point, so point i has its position at pos[3 * i]
        // and its normal at nrm[3 * i]. Callers rely on both arrays keeping this same order and
        // length.
        pos.insert(pos.end(), f.v, f.v + 3);
        nrm.insert(nrm.end(), f.n, f.n + 3);
    }
    return !pos.empty();
}

/// Method help on "--print-help" / "--print-purpose"; -1 when neither applies.
int method_meta(struct ged *gedp, int argc, const char **argv, const char *usage, const char *purpose) {
    // Only the method name followed by this single word counts. With more words, the text goes on
    // to the normal option parsing.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        return GED_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        return GED_OK;
    }
    // Callers return at once on any value of zero or more, so this negative value is what lets a
    // method carry on.
    return -1;
}

/// Reads the named cloud; GED_OK for a logged miss, GED_ERROR on other failures, -1 when read.
int read_cloud(struct ged *gedp, const char *name, rt_db_internal *in, const char *not_pnts_fmt,
               const char *who) {
    struct directory *dp = db_lookup(gedp->dbip, name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name);
        return GED_OK;
    }
    if (rt_db_get_internal(in, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (in->idb_minor_type != ID_PNTS) {
        // The format has to agree with who: two string fields when a caller name is given, one
        // when it is null. Changing one without the other would make the printing read a missing
        // argument.
        if (who)
            zu_vls_printf(gedp->ged_result, not_pnts_fmt, who, name);
        else
            zu_vls_printf(gedp->ged_result, not_pnts_fmt, name);
        // The record was read successfully but has the wrong kind, so it is released here. The
        // caller sees an error and must not free it again.
        rt_db_free_internal(in);
        return GED_ERROR;
    }
    // This is the only exit on which the caller holds a loaded record and has to free it.
    return -1;
}

// Prepares an empty surface mesh inside a database record. The caller still has to set the
// orientation, the counts and the arrays, which start as zero and null because the block is
// zeroed. The mesh hangs on the record, so it is released together with it.
rt_bot_internal *new_bot(rt_db_internal *ip) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_BOT;
    // The method table entry must belong to the same kind as the minor type, since the record is
    // later handled through that table.
    ip->idb_functab = &OBJ[ID_BOT];
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SURFACE;
    ip->idb_ptr = bot;
    return bot;
}

// Gives each point a triangle of its own, centred on the point and turned to face along its
// normal. Nothing is shared between neighbours, so n points give n faces and 3n vertices. The
// cloud is copied into plain arrays first and released before the mesh is built.
int tri_unit(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts tri unit [options] <pnts> <output_bot>\n";
    static const char *purpose = "Generate unit or scaled triangles for each point in a set, oriented by point normals";
    const int meta = method_meta(gedp, argc, argv, usage, purpose);
    if (meta >= 0) return meta;
    int help = 0;
    // Zero stands for "no scale given" and is replaced once the cloud has been read.
    fastf_t scale = 0;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"s", "scale", "#", &zu_opt_fastf_t, &scale, "Specify scale factor to apply to unit triangle - will scale the triangle size, with the triangle centered on the original point."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The argument count and vector are changed by reference. After a negative result, argv[0] is
    // the cloud and argv[1] the output name.
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    rt_db_internal in;
    const int got = read_cloud(gedp, argv[0], &in, "pnts tri: %s is not a pnts object!", nullptr);
    if (got >= 0) return got;
    auto *pnts = static_cast<rt_pnts_internal *>(in.idb_ptr);
    // The cloud is already loaded at this point, so this exit has to release it. The
    // reconstruction path tests the name before reading and has nothing to release there.
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[1]);
        rt_db_free_internal(&in);
        return GED_ERROR;
    }
    std::vector<double> pos, nrm;
    if (!positions_normals(gedp, pnts, pos, nrm)) {
        rt_db_free_internal(&in);
        return GED_ERROR;
    }
    // Without a usable option, kinds 6 and 7, which carry both scale and normals, take the cloud's
    // own scale, and the others take 1. An explicit 0 counts as not given. This has to run before
    // the release below, because pnts points into that record.
    if (std::fabs(scale) < 1e-77) scale = (pnts->type == 6 || pnts->type == 7) ? pnts->scale : 1.0;
    rt_db_free_internal(&in);

    const size_t n = pos.size() / 3;
    rt_db_internal out;
    rt_bot_internal *bot = new_bot(&out);
    // The corners run top, lower left, lower right, which is counter-clockwise seen from +z. After
    // the rotation the winding therefore agrees with the point's normal.
    bot->orientation = RT_BOT_CCW;
    bot->num_faces = n;
    bot->num_vertices = 3 * n;
    // For two points this makes 6 indices and 18 coordinates, giving the faces 0 1 2 and 3 4 5.
    bot->faces = static_cast<int *>(zu_calloc(3 * n, sizeof(int), "faces"));
    bot->vertices = static_cast<fastf_t *>(zu_calloc(9 * n, sizeof(fastf_t), "vertices"));
    const zn_tol tol = ZN_TOL_INIT_STD;
    const vect_t up = {0, 0, 1};
    // An equilateral triangle in the xy plane with side length equal to the scale and its centre
    // at the origin: 0.577 up is balanced by twice 0.289 down. Centring it here is what keeps the
    // finished triangle centred on its point.
    const double corners[3][3] = {{0, 0.5773502691896257 * scale, 0},
                                  {-0.5 * scale, -0.28867513459481287 * scale, 0},
                                  {0.5 * scale, -0.28867513459481287 * scale, 0}};
    for (size_t i = 0; i < n; ++i) {
        mat_t rot;
        // Builds the rotation that carries +z, the facing direction of the template triangle, onto
        // this point's normal.
        zn_mat_fromto(rot, up, &nrm[3 * i], &tol);
        for (int c = 0; c < 3; ++c) {
            vect_t v;
            // Only the rotation is applied here; the point's position is added when the vertex is
            // stored.
            MAT4X3VEC(v, rot, corners[c]);
            // Triangle i owns nine numbers starting at 9 * i. For the second point (i = 1) and its
            // last corner (c = 2), x lands at index 9 + 6 + 0 = 15.
            for (int k = 0; k < 3; ++k) bot->vertices[9 * i + 3 * c + k] = v[k] + pos[3 * i + k];
            bot->faces[3 * i + c] = static_cast<int>(3 * i + c);
        }
    }
    // The helper releases the record and its arrays when it fails, so freeing them here would be a
    // double release.
    if (pnts_put_object(gedp, argv[1], &out) != GED_OK) return GED_ERROR;
    zu_vls_printf(gedp->ged_result, "Generated BoT object %s with %d triangles", argv[1], static_cast<int>(n));
    return GED_OK;
}

/// Writes a reconstructed mesh, taking over its arrays.
int write_mesh(struct ged *gedp, const char *name, int *faces, int nf, point_t *pts, int np) {
    rt_db_internal out;
    rt_bot_internal *bot = new_bot(&out);
    // Unlike the unit triangles, a reconstructed mesh is stored without any claim about its
    // winding.
    bot->orientation = RT_BOT_UNORIENTED;
    bot->faces = faces;
    bot->num_faces = static_cast<size_t>(nf);
    // An array of np points is the same memory as 3 * np consecutive numbers, so it is handed over
    // without a copy. The count below stays in points, not numbers.
    bot->vertices = reinterpret_cast<fastf_t *>(pts);
    bot->num_vertices = static_cast<size_t>(np);
    return pnts_put_object(gedp, name, &out);
}

using Reconstruct = int (*)(int **, int *, point_t **, int *, const std::vector<double> &,
                            const std::vector<double> &, const void *);

// Shared path of the two reconstruction methods: check the output name, read the cloud, copy out
// its points, run the method and store the mesh. The method's settings pass through data
// untouched, and they may be locals of the caller because run finishes before this returns. The
// done text must take the object name and then the face count.
int reconstruct(struct ged *gedp, const char **argv, const char *who, const char *failed,
                const char *done, Reconstruct run, const void *data) {
    // Tested before the cloud is read, so a name clash costs no reading or meshing and leaves
    // nothing to release.
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    rt_db_internal in;
    const int got = read_cloud(gedp, argv[0], &in, "%s: %s is not a PNTS primitive", who);
    if (got >= 0) return got;
    std::vector<double> pos, nrm;
    const bool ok = positions_normals(gedp, static_cast<rt_pnts_internal *>(in.idb_ptr), pos, nrm);
    // The points are copies by now, so the record is released before the outcome is tested, which
    // covers both cases with one call.
    rt_db_free_internal(&in);
    if (!ok) return GED_ERROR;
    int *faces = nullptr, nf = 0, np = 0;
    point_t *pts = nullptr;
    // A run that reports success but yields no faces or no points counts as a failure too. Either
    // array may have been allocated by then, so each one is tested and freed separately.
    if (run(&faces, &nf, &pts, &np, pos, nrm, data) != 0 || nf <= 0 || np <= 0) {
        if (faces) zu_free(faces, "faces");
        if (pts) zu_free(pts, "points");
        zu_vls_printf(gedp->ged_result, "%s", failed);
        return GED_ERROR;
    }
    // From this call on the arrays belong to the mesh record, which is released on failure. They
    // must not be freed again in this branch.
    if (write_mesh(gedp, argv[1], faces, nf, pts, np) != GED_OK) {
        zu_vls_printf(gedp->ged_result, "Failed to write BoT object %s", argv[1]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, done, argv[1], nf);
    return GED_OK;
}

/// --radii: comma-separated numbers, empty pieces skipped.
int radii_list(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (argc < 1 || !argv[0]) return -1;
    auto *radii = static_cast<std::vector<double> *>(target);
    std::string text = argv[0];
    size_t start = 0;
    // The test includes the end of the text, so the last piece and a trailing comma are both
    // handled. For "0.5,,2" the starts are 0, 4 and 5, the middle piece is empty and skipped, and
    // start becomes 7, which ends the loop with 0.5 and 2 stored.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            char *end = nullptr;
            const double v = std::strtod(piece.c_str(), &end);
            // The whole piece must be a number: "abc" leaves end at the beginning, and "2x" leaves
            // it on the x. Both are refused.
            if (end == piece.c_str() || *end) {
                if (msgs) zu_vls_printf(msgs, "invalid radius %s\n", piece.c_str());
                return -1;
            }
            // Values are appended, so a list adds to radii given earlier by either option.
            radii->push_back(v);
        }
        start = comma + 1;
    }
    // Tells the parser that one word was used up, however many radii it held.
    return 1;
}

// Reads one number and appends it, so that repeating the option collects radii instead of
// overwriting the last one. The number of words used is passed back for the parser to skip.
int one_radius(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    fastf_t v;
    const int used = zu_opt_fastf_t(msgs, argc, argv, &v);
    if (used < 0) return -1;
    static_cast<std::vector<double> *>(target)->push_back(v);
    return used;
}

// Collects the ball radii from both options into one list, in command-line order, and leaves the
// rest to reconstruct.
int tri_ballpivot(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts tri ballpivot [options] <pnts> <output_bot>\n";
    static const char *purpose = "Surface reconstruction from oriented points using Ball Pivoting";
    const int meta = method_meta(gedp, argc, argv, usage, purpose);
    if (meta >= 0) return meta;
    int help = 0;
    std::vector<double> radii;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"r", "radius", "#", &one_radius, &radii, "Ball radius to try (can be specified multiple times)"},
        {"", "radii", "r1,r2,r3,...", &radii_list, &radii, "Comma-separated list of radii to try"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    // The function passed below captures nothing, which is what allows it to become a plain
    // function pointer. The radii reach it through the data argument instead.
    return reconstruct(
        gedp, argv, "_ged_pnts_tri_cmd_ballpivot", "Ball Pivoting reconstruction failed",
        "Generated BoT object %s (Ball Pivoting) with %d faces",
        [](int **f, int *nf, point_t **p, int *np, const std::vector<double> &pos,
           const std::vector<double> &nrm, const void *data) {
            // This cast must match the address given as the last argument below. An empty list
            // goes on as a null pointer with a count of 0.
            const auto *rs = static_cast<const std::vector<double> *>(data);
            // The flat arrays are viewed as arrays of three-number points and vectors. This holds
            // only while fastf_t is double, the element type of the two arrays.
            return zg_3d_ballpivot(f, nf, p, np, reinterpret_cast<const point_t *>(pos.data()),
                                   reinterpret_cast<const vect_t *>(nrm.data()),
                                   static_cast<int>(pos.size() / 3), rs->empty() ? nullptr : rs->data(),
                                   static_cast<int>(rs->size()));
        },
        &radii);
}

// Fills one settings block from the options and hands it to reconstruct. Values not named on the
// command line keep the defaults set below.
int tri_spsr(struct ged *gedp, int argc, const char **argv) {
    static const char *usage = "Usage: pnts tri spsr [options] <pnts> <output_bot>\n";
    static const char *purpose = "Screened Poisson Surface Reconstruction from oriented points";
    const int meta = method_meta(gedp, argc, argv, usage, purpose);
    if (meta >= 0) return meta;
    int help = 0;
    // The values are matched to the members by position, so adding or moving a member in the
    // structure shifts the defaults after it.
    zg_spsr_options o{1, 2, 11, 0, 0, 0, 0, 0, 0, 0, 1.1, 1.0, 0, 0, 0, 0.001, 8.0, 0, 0, 1};
    // Read as a plain int because that is what the option reader writes. It is checked and widened
    // after parsing, unlike the other settings, which go straight into the block.
    int threads = 0;
    zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"", "degree", "#", &zu_opt_int, &o.degree, "Finite element degree"},
        {"", "btype", "#", &zu_opt_int, &o.btype, "Boundary type (1:FREE, 2:NEUMANN, 3:DIRICHLET)"},
        {"", "depth", "#", &zu_opt_int, &o.depth, "Max reconstruction depth"},
        {"", "kerneldepth", "#", &zu_opt_int, &o.kernel_depth, "Kernel depth"},
        {"", "iterations", "#", &zu_opt_int, &o.iterations, "Solver iterations"},
        {"", "full-depth", "#", &zu_opt_int, &o.full_depth, "Full depth"},
        {"", "base-depth", "#", &zu_opt_int, &o.base_depth, "Coarse MG depth"},
        {"", "base-vcycles", "#", &zu_opt_int, &o.base_vcycles, "Coarse MG v-cycles"},
        {"", "max-mem", "#", &zu_opt_int, &o.max_memory, "Max memory (GB)"},
        {"", "threads", "#", &zu_opt_int, &threads, "Threads to use"},
        {"", "samples-per-node", "#", &zu_opt_fastf_t, &o.samples_per_node, "Min samples per node"},
        {"", "scale", "#", &zu_opt_fastf_t, &o.scale, "Scale factor"},
        {"", "width", "#", &zu_opt_fastf_t, &o.width, "Voxel width"},
        {"", "confidence", "#", &zu_opt_fastf_t, &o.confidence, "Normal confidence exponent"},
        {"", "confidence-bias", "#", &zu_opt_fastf_t, &o.confidence_bias, "Normal confidence bias exponent"},
        {"", "cg-accuracy", "#", &zu_opt_fastf_t, &o.cg_accuracy, "CG solver accuracy"},
        {"", "point-weight", "#", &zu_opt_fastf_t, &o.point_weight, "Interpolation weight"},
        {"", "nonmanifold", "#", &zu_opt_int, &o.nonmanifold, "NonManifold (0/1)"},
        {"", "linearfit", "#", &zu_opt_int, &o.linear_fit, "Linear Fit (0/1)"},
        {"", "exact", "#", &zu_opt_int, &o.exact, "Exact interpolation (0/1)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int r = pnts_args(gedp, argc, argv, usage, d, help);
    if (r >= 0) return r;
    // Tested before the conversion to unsigned, where -1 would turn into 18446744073709551615
    // threads.
    if (threads < 0) {
        _ged_cmd_help(gedp, usage, d);
        return GED_ERROR;
    }
    o.threads = static_cast<uint64_t>(threads);
    return reconstruct(
        gedp, argv, "_ged_pnts_tri_cmd_spsr", "SPSR reconstruction failed",
        "Generated BoT object %s (SPSR) with %d faces",
        [](int **f, int *nf, point_t **p, int *np, const std::vector<double> &pos,
           const std::vector<double> &nrm, const void *data) {
            // Positions and normals are viewed as point and vector arrays in the same way as for
            // ball pivoting, and the count is in points, not numbers.
            return zg_3d_spsr(f, nf, p, np, reinterpret_cast<const point_t *>(pos.data()),
                              reinterpret_cast<const vect_t *>(nrm.data()),
                              static_cast<int>(pos.size() / 3),
                              static_cast<const zg_spsr_options *>(data));
        },
        &o);
}

}  // namespace

// Finds the method word, parses the options in front of it as its own, and gives the method the
// rest. Without a method word the whole line goes to unit.
int pnts_tri(struct ged *gedp, int argc, const char **argv) {
    struct Method {
        const char *name;
        int (*run)(struct ged *, int, const char **);
    };
    static const Method methods[] = {{"unit", tri_unit}, {"ballpivot", tri_ballpivot}, {"spsr", tri_spsr}};
    if (argc <= 1) {
        zu_vls_printf(gedp->ged_result, "%s", TRI_USAGE);
        return GED_OK;
    }
    int pos = -1;
    const Method *m = nullptr;
    // The first word that equals a method name exactly wins, wherever it stands, and its position
    // splits the line into the words before and after it.
    for (int i = 1; i < argc && !m; ++i)
        for (const Method &c : methods)
            if (std::strcmp(argv[i], c.name) == 0) {
                m = &c;
                pos = i;
                break;
            }
    int help = 0;
    zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help"},
                       {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    if (!m) {
        // No method word: unit runs on all the words, options included.
        std::vector<const char *> words(argv, argv + argc);
        // The copy stands in for the caller's vector, which stays unchanged. For example, "tri
        // cloud out" is run as "unit cloud out".
        words[0] = "unit";
        return tri_unit(gedp, argc, words.data());
    }
    // These are the words between the subcommand name and the method word. For "tri -h spsr a b"
    // pos is 2 and only "-h" is parsed here.
    std::vector<const char *> opts(argv + 1, argv + pos);
    const int left = opts.empty() ? 0 : zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    if (help) {
        zu_vls_printf(gedp->ged_result, "%s", TRI_USAGE);
        return GED_OK;
    }
    // A positive count means words that are not options stood before the method, and a negative
    // one means the parsing failed. Only the first case has a word to name in the message.
    if (left != 0) {
        if (left > 0) zu_vls_printf(gedp->ged_result, "pnts tri: subcommand %s not defined\n", opts[0]);
        zu_vls_printf(gedp->ged_result, "%s", TRI_USAGE);
        return GED_ERROR;
    }
    // The method sees its own name as argv[0]. For "tri spsr a b" pos is 1, so it is called with
    // three words.
    return m->run(gedp, argc - pos, argv + pos);
}
