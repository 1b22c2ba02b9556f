// Mesh editing subcommands of bot: convex hull, flipping and the inside-out test, principal-axis
// alignment, property setting, splitting into connected parts, thin-region stripping and
// orientation sync; and the helpers the editing commands share for writing new meshes.

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zg/hull.h>
#include <zg/obr.h>
#include <zg/trimesh.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bot_edit.h"

// ---- Shared helpers ----

bool bot_edit_faces_ok(struct zu_vls *out, const struct rt_bot_internal *bot, const char *name) {
    // Gate for the commands that follow face indices into the vertex array: split, strip, sync and
    // the flip test call it before any such work. The message goes to the caller's string, with
    // "BoT" standing in for a null name.
    if (bot_faces_in_range(bot)) return true;
    zu_vls_printf(out, "%s has a face naming a vertex it does not have\n", name ? name : "BoT");
    return false;
}

// Wraps without copying: the wrapper holds the caller's pointer, so freeing the wrapper through
// rt_db_free_internal also releases the mesh. The table entry must match the minor type, since
// generic object code works through it.
void bot_edit_wrap(struct rt_db_internal *ip, struct rt_bot_internal *bot) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_BOT;
    ip->idb_functab = &OBJ[ID_BOT];
    ip->idb_ptr = bot;
}

struct rt_bot_internal *bot_edit_new_mesh(unsigned char mode, unsigned char orientation,
                                          size_t num_vertices, const fastf_t *vertices,
                                          size_t num_faces, const int *faces) {
    // The structure is zeroed, so every field not set below, such as thickness and face_mode,
    // starts out null. The arrays are copied, which leaves the caller owning, and still having to
    // free, the ones it passed in.
    auto *bot = static_cast<rt_bot_internal *>(
        zu_calloc(1, sizeof(rt_bot_internal), "bot edit mesh"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = mode;
    bot->orientation = orientation;
    bot->num_vertices = num_vertices;
    bot->num_faces = num_faces;
    // A zero count leaves the pointer null and never touches the source pointer, so that may be
    // null too. Otherwise there are three numbers per entry: 8 vertices take 24 fastf_t and 12
    // faces take 36 ints.
    if (num_vertices) {
        bot->vertices =
            static_cast<fastf_t *>(zu_malloc(3 * num_vertices * sizeof(fastf_t), "BOT vertices"));
        std::memcpy(bot->vertices, vertices, 3 * num_vertices * sizeof(fastf_t));
    }
    if (num_faces) {
        bot->faces = static_cast<int *>(zu_malloc(3 * num_faces * sizeof(int), "BOT faces"));
        std::memcpy(bot->faces, faces, 3 * num_faces * sizeof(int));
    }
    return bot;
}

// Takes over the mesh: both failure paths free it, so callers only report the code and must not
// free it again. The two codes let them tell a name that could not be added (-1) from data that
// could not be written (-2).
int bot_edit_write_new(struct db_i *dbip, const char *name, struct rt_bot_internal *bot) {
    struct rt_db_internal intern;
    bot_edit_wrap(&intern, bot);
    int minor = ID_BOT;
    struct directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&intern);
        return -1;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        rt_db_free_internal(&intern);
        // The directory entry was made before the data was written, so it is removed again;
        // otherwise the name would stay listed with no object behind it.
        db_dirdelete(dbip, dp);
        return -2;
    }
    return 0;
}

namespace {

// Writes the loaded object back under its own entry.
int write_back(struct bot_state *gb) {
    // Stores gb->intern, so it saves only edits made in place on the loaded mesh. Flip, set and
    // sync rely on this and call it last, which means an earlier error return leaves the stored
    // object as it was.
    if (rt_db_put_internal(gb->dp, gb->gedp->dbip, gb->intern, nullptr) < 0) {
        zu_vls_printf(gb->gedp->ged_result, "Failed to update BoT");
        return 1;
    }
    return 0;
}

const char kChullUsage[] = "bot [options] chull <objname> [output_bot]";
const char kChullPurpose[] = "Generate the BoT's convex hull and store it in an object";
const char kFlipUsage[] = "bot flip [-t] <objname>";
const char kFlipPurpose[] = "Flip BoT triangle normal directions (turns the BoT \"inside out\")";
const char kPcaUsage[] = "bot pca <objname> [output_name]";
const char kPcaPurpose[] = "Calculate Principle Component Analysis for BoT";
const char kSetUsage[] =
    "bot set <orientation|type> <objname> <val>\nbot set thickness <objname> <#|#:#>";
const char kSetPurpose[] = "Set BoT object properties";
const char kSplitUsage[] = "bot split <objname>";
const char kSplitPurpose[] =
    "Split BoT into objects containing topologically connected triangle subsets";
const char kStripUsage[] = "bot strip <objname> <outputname>";
const char kStripPurpose[] = "Remove triangles forming degenerate volume from a mesh.";
const char kSyncUsage[] = "bot sync <objname>";
const char kSyncPurpose[] = "Synchronize connected BoT triangle orientations";

// Matches whole words regardless of case: "CCW" matches "ccw", but "cc" does not.
bool word_in(const char *w, std::initializer_list<const char *> words) {
    for (const char *c : words)
        if (zu_strcasecmp(w, c) == 0) return true;
    return false;
}

}  // namespace

// ---- chull ----

int bot_chull_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    // Documentation requests are answered before anything is loaded and count as success, whereas
    // the bare command below prints the same texts and returns 1.
    if (bot_doc_request(out, argc, argv, kChullUsage, kChullPurpose)) return 0;
    if (argc == 1) {
        zu_vls_printf(out, "%s\n%s\n", kChullUsage, kChullPurpose);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);

    int *faces = nullptr, nfaces = 0, nverts = 0;
    point_t *verts = nullptr;
    // Only a return of 3 counts as success. On any other value either array may already have been
    // allocated, so each is tested and freed separately.
    if (zg_3d_chull(&faces, &nfaces, &verts, &nverts, reinterpret_cast<const point_t *>(bot->vertices),
                    static_cast<int>(bot->num_vertices)) != 3) {
        if (faces) zu_free(faces, "free faces");
        if (verts) zu_free(verts, "free verts");
        return 1;
    }
    // Without a third word the name comes from the source: "tank" gives "tank.hull". The lookup
    // covers a given name and a derived one alike, so the command does not overwrite an existing
    // object.
    std::string name = argc > 2 ? argv[2] : gb->solid_name + ".hull";
    if (db_lookup(gb->gedp->dbip, name.c_str(), 0)) {
        zu_vls_printf(out, "Object %s already exists!\n", name.c_str());
        zu_free(faces, "free faces");
        zu_free(verts, "free verts");
        return 1;
    }
    struct rt_wdb *wdbp = wdb_dbopen(gb->gedp->dbip, 0);
    // The hull is stored as a counterclockwise solid whatever the mode and orientation of the
    // source mesh. The last two arguments are null because a solid carries no per-face thickness
    // or face mode. The hull arrays still belong to this function after the call and are freed
    // below.
    const int r = mk_bot(wdbp, name.c_str(), RT_BOT_SOLID, RT_BOT_CCW, 0, static_cast<size_t>(nverts),
                         static_cast<size_t>(nfaces), reinterpret_cast<fastf_t *>(verts), faces,
                         nullptr, nullptr);
    zu_free(faces, "free faces");
    zu_free(verts, "free verts");
    return r < 0 ? 1 : 0;
}

// ---- flip ----

int bot_flip_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kFlipUsage, kFlipPurpose)) return 0;
    int test = 0;
    // The row of nulls ends the option table. Giving -t sets test to nonzero.
    struct zu_opt_desc d[] = {{"t", "test", "", nullptr, &test, "Test if the specified bot is inside-out"},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The parser gets its own array of words because it rearranges what it is given and argv
    // should stay intact. The closing null is left out of the count that is passed.
    std::vector<const char *> words(argv + 1, argv + argc);
    words.push_back(nullptr);
    // n is the number of words left over once options are taken out, and they are moved to the
    // front. "flip -t tank" leaves one word, so words[0] is "tank"; no name or two names print the
    // usage.
    const int n = zu_opt_parse(nullptr, words.size() - 1, words.data(), d);
    if (n != 1) {
        zu_vls_printf(out, "%s", kFlipUsage);
        return 1;
    }
    if (bot_load_object(gb, words[0])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    if (test) {
        if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;
        // The result has three cases: negative is a failure, zero means the mesh is fine and
        // positive means it is inside out. This branch returns before the flip, so testing does
        // not change the stored object.
        const int r = rt_bot_inside_out(bot);
        if (r < 0) return 1;
        zu_vls_printf(out, "%s", r ? "BoT is inside out" : "OK");
        return 0;
    }
    rt_bot_flip(bot);
    if (write_back(gb)) return 1;
    zu_vls_printf(out, "BoT faces flipped");
    return 0;
}

// ---- pca ----

int bot_pca_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kPcaUsage, kPcaPurpose)) return 0;
    if (argc == 1) {
        zu_vls_printf(out, "%s", kPcaUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    point_t c;
    vect_t a1, a2, a3;
    // A nonzero return is a failure. On success c holds the centre and a1, a2 and a3 hold the
    // three axes.
    if (zg_pca(c, a1, a2, a3, bot->num_vertices, reinterpret_cast<const point_t *>(bot->vertices)))
        return 1;
    zu_log("X axis:  %g %g %g\n", a1[0], a1[1], a1[2]);
    zu_log("Y axis:  %g %g %g\n", a2[0], a2[1], a2[2]);
    zu_log("Z axis:  %g %g %g\n", a3[0], a3[1], a3[2]);
    mat_t R, T, M;
    // The matrices are stored row by row, so indices 0-2, 4-6 and 8-10 are the rows of the
    // rotation part. Putting one axis in each row turns a product with a point into its
    // coordinates along those axes.
    MAT_IDN(R);
    for (int k = 0; k < 3; ++k) {
        R[k] = a1[k];
        R[4 + k] = a2[k];
        R[8 + k] = a3[k];
    }
    MAT_IDN(T);
    // Elements 3, 7 and 11 form the translation column, which moves the centre to the origin.
    T[3] = -c[0];
    T[7] = -c[1];
    T[11] = -c[2];
    // The order matters: R times T moves a point first and rotates it second. With centre (5,0,0)
    // and first axis (0,1,0), vertex (5,2,0) moves to (0,2,0) and its new x is 2. Swapping the
    // factors would rotate about the old origin and leave the mesh off centre.
    zn_mat_mul(M, R, T);
    zn_mat_print("Rotation & Translation matrix", M);
    // Without an output name the command only reports: axes and matrix have gone to the log and
    // nothing is written.
    if (argc == 2) return 0;

    const char *name = argv[2];
    if (db_lookup(gb->gedp->dbip, name, 0)) {
        zu_vls_printf(out, "Object %s already exists in the database - not writing\n", name);
        return 1;
    }
    // The vertices are changed on a duplicate, so the loaded mesh and its database entry keep
    // their coordinates. bot_edit_write_new takes over the duplicate, which is why neither error
    // branch below frees it.
    struct rt_bot_internal *copy = rt_bot_dup(bot);
    for (size_t i = 0; i < copy->num_vertices; ++i) {
        fastf_t *p = copy->vertices + 3 * i;
        // The 4x4 product needs a fourth coordinate of 1 for the translation to take effect. M is
        // a rotation times a translation, so w comes out as 1; the test below merely keeps a zero
        // out of the division.
        hpoint_t h = {p[0], p[1], p[2], 1.0}, q;
        MAT4X4PNT(q, M, h);
        const double w = q[3] != 0.0 ? q[3] : 1.0;
        p[0] = q[0] / w;
        p[1] = q[1] / w;
        p[2] = q[2] / w;
    }
    const int r = bot_edit_write_new(gb->gedp->dbip, name, copy);
    if (r == -1) {
        zu_vls_printf(out, "Cannot add %s to directory\n", name);
        return 1;
    }
    if (r == -2) {
        zu_vls_printf(out, "Failed to write %s to database\n", name);
        return 1;
    }
    return 0;
}

// ---- set ----

int bot_set_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kSetUsage, kSetPurpose)) return 0;
    if (argc != 4) {
        zu_vls_printf(out, "%s", kSetUsage);
        return 1;
    }
    const char *prop = argv[1];
    const char *val = argv[3];
    // Property names must match exactly, case included, and "mode" is accepted for "type". The
    // value words further down ignore case. An unknown property is refused before the object is
    // loaded.
    const bool is_orient = std::strcmp(prop, "orientation") == 0;
    const bool is_type = std::strcmp(prop, "type") == 0 || std::strcmp(prop, "mode") == 0;
    const bool is_thick = std::strcmp(prop, "thickness") == 0;
    if (!is_orient && !is_type && !is_thick) {
        zu_vls_printf(out, "%s", kSetUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[2])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);

    // This changes only the recorded orientation; the vertex order within the faces stays the
    // same. To reverse the triangles themselves, use flip.
    if (is_orient) {
        if (word_in(val, {"none", "unoriented", "no"}))
            bot->orientation = RT_BOT_UNORIENTED;
        else if (word_in(val, {"ccw", "counterclockwise", "rh"}))
            bot->orientation = RT_BOT_CCW;
        else if (word_in(val, {"cw", "clockwise", "lh"}))
            bot->orientation = RT_BOT_CW;
        else {
            zu_vls_printf(out, "Possible orientations are: none (no), ccw (rh), and cw (lh)");
            return 1;
        }
    } else if (is_type) {
        unsigned char mode;
        if (word_in(val, {"surface", "surf"}))
            mode = RT_BOT_SURFACE;
        else if (word_in(val, {"solid", "sol"}))
            mode = RT_BOT_SOLID;
        else if (word_in(val, {"plate"}))
            mode = RT_BOT_PLATE;
        else if (word_in(val, {"plate_nocos"}))
            mode = RT_BOT_PLATE_NOCOS;
        else {
            zu_vls_printf(out, "Possible types are: surface solid plate plate_nocos");
            return 1;
        }
        // Plate meshes carry a thickness and a face-mode bit for each face, and other modes carry
        // neither, so the arrays must follow the mode. A change between plate and plate_nocos
        // matches neither branch below and keeps the existing values.
        const bool was_plate = bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS;
        const bool to_plate = mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS;
        if (was_plate && !to_plate) {
            // Leaving plate mode discards the thicknesses for good: switching to solid and back to
            // plate gives zeros, not the old values. The pointers are cleared so that nothing
            // later uses or frees the released memory.
            if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
            if (bot->face_mode) zu_bitv_free(bot->face_mode);
            bot->thickness = nullptr;
            bot->face_mode = nullptr;
        } else if (!was_plate && to_plate) {
            // Any arrays a non-plate mesh happens to hold are released before they are replaced,
            // as they would leak otherwise.
            if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
            if (bot->face_mode) zu_bitv_free(bot->face_mode);
            // Each face starts with thickness 0: a solid of 12 faces turned into a plate gets 12
            // zeros, to be filled in with "set thickness". A mesh with no faces gets null pointers
            // instead of empty allocations.
            bot->thickness = bot->num_faces ? static_cast<fastf_t *>(zu_calloc(
                                                  bot->num_faces, sizeof(fastf_t), "BOT thickness"))
                                            : nullptr;
            bot->face_mode = bot->num_faces ? zu_bitv_new(bot->num_faces) : nullptr;
        }
        bot->bot_mode = mode;
    } else {
        if (bot->bot_mode != RT_BOT_PLATE && bot->bot_mode != RT_BOT_PLATE_NOCOS) {
            zu_vls_printf(out,
                          "BoT is not plate mode - thickness can only be set on plate-mode BoTs");
            return 1;
        }
        // A colon selects one face and its absence selects the whole mesh: "3:0.5" gives face 3 a
        // thickness of 0.5, while "0.5" applies to every face.
        const char *colon = std::strchr(val, ':');
        if (colon) {
            const std::string idx(val, colon);
            // The option parsers read from an argument list, so each half of the value is wrapped
            // in a one-word, null-ended array. idx has to outlive iw, which points into its
            // buffer.
            const char *iw[] = {idx.c_str(), nullptr};
            const char *tw[] = {colon + 1, nullptr};
            int face = 0;
            fastf_t t = 0;
            if (zu_opt_int(nullptr, 1, iw, &face) < 0) {
                zu_vls_printf(out, "Invalid face index specification: %s\n", idx.c_str());
                return 1;
            }
            if (zu_opt_fastf_t(nullptr, 1, tw, &t) < 0) {
                zu_vls_printf(out, "Invalid index specification: %s\n", colon + 1);
                return 1;
            }
            // A face the mesh does not have is refused rather than written past the array.
            if (face < 0 || static_cast<size_t>(face) >= bot->num_faces || !bot->thickness) {
                zu_vls_printf(out, "Invalid face index specification: %s\n", idx.c_str());
                return 1;
            }
            // Indices count from 0, so with 12 faces only 0 to 11 get this far. The sign was
            // tested before the cast to size_t, which would have turned -1 into a huge number.
            bot->thickness[face] = t;
        } else {
            const char *tw[] = {val, nullptr};
            fastf_t t = 0;
            if (zu_opt_fastf_t(nullptr, 1, tw, &t) < 0) {
                zu_vls_printf(out, "Invalid thickness specification: %s\n", val);
                return 1;
            }
            // The null test is part of the loop condition, so a mesh with no thickness array is
            // left unchanged here.
            for (size_t f = 0; bot->thickness && f < bot->num_faces; ++f) bot->thickness[f] = t;
        }
    }
    // All three kinds of property end here. Every refusal above returns first, so a bad value is
    // never stored, even where the loaded copy has been touched.
    return write_back(gb);
}

// ---- split ----

int bot_split_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kSplitUsage, kSplitPurpose)) return 0;
    if (argc != 2) {
        zu_vls_printf(out, "%s", kSplitUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    // Must come before the split, because the per-part step below uses the face indices to pick
    // points out of the vertex array.
    if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;

    int **sets = nullptr;
    int *counts = nullptr;
    // Each connected group of triangles becomes one entry: sets[i] holds its faces, still numbered
    // against the original vertices, and counts[i] says how many there are.
    const int n = zg_trimesh_split(&sets, &counts, bot->faces, static_cast<int>(bot->num_faces));
    // Frees the inner arrays before the container that points to them, and copes with null
    // pointers. Every way out from here on has to call it once.
    auto release = [&]() {
        for (int i = 0; sets && i < n; ++i)
            if (sets[i]) zu_free(sets[i], "free mesh array");
        if (sets) zu_free(sets, "free mesh array container");
        if (counts) zu_free(counts, "free cnts array");
    };
    if (n <= 0) {
        release();
        zu_vls_printf(out, "BoT split unsuccessful");
        return 1;
    }
    // A single group would only duplicate the source under a new name, so nothing is written and
    // the command still succeeds.
    if (n == 1) {
        release();
        zu_vls_printf(out, "BoT is fully connected topologically, not splitting");
        return 0;
    }
    int ret = 0;
    for (int i = 0; i < n; ++i) {
        int *nfaces = nullptr;
        point_t *npts = nullptr;
        int npts_n = 0;
        // Reduces the group to the points it uses and renumbers its faces to match. A triangle on
        // vertices 4, 5 and 6 comes back with three points and indices into that short list, so
        // each part is complete without the source's vertices.
        const int nf = zg_trimesh_3d_gc(&nfaces, &npts, &npts_n, sets[i], counts[i],
                                        reinterpret_cast<const point_t *>(bot->vertices));
        if (nf < 0) {
            // The output arrays may be partly allocated on failure. The break, rather than a
            // return, makes sure release still runs.
            if (nfaces) zu_free(nfaces, "gc faces");
            if (npts) zu_free(npts, "gc points");
            ret = 1;
            break;
        }
        // The part inherits mode and orientation from the source. Its arrays are copies, so the
        // two temporary ones can be freed straight after.
        struct rt_bot_internal *part =
            bot_edit_new_mesh(bot->bot_mode, bot->orientation, static_cast<size_t>(npts_n),
                              reinterpret_cast<const fastf_t *>(npts), static_cast<size_t>(nf),
                              nfaces);
        if (nfaces) zu_free(nfaces, "gc faces");
        if (npts) zu_free(npts, "gc points");
        // Parts are numbered from 0: splitting "tank" into two gives "tank.0" and "tank.1".
        const std::string name = gb->solid_name + "." + std::to_string(i);
        const int r = bot_edit_write_new(gb->gedp->dbip, name.c_str(), part);
        if (r == -1) zu_vls_printf(out, "Cannot add %s to directory\n", name.c_str());
        if (r == -2) zu_vls_printf(out, "Failed to write %s to database\n", name.c_str());
        // The first failure ends the loop. Parts already written stay in the database, and the
        // source object is not changed in either case.
        if (r) {
            ret = 1;
            break;
        }
    }
    release();
    zu_vls_printf(out, "Split into %d objects", n);
    return ret;
}

// ---- strip ----

int bot_strip_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kStripUsage, kStripPurpose)) return 0;
    if (argc != 3) {
        zu_vls_printf(out, "%s", kStripUsage);
        return 1;
    }
    const char *oname = argv[2];
    // The output name is checked before loading and ray-trace preparation, so a name already in
    // use is refused before the expensive work.
    if (db_lookup(gb->gedp->dbip, oname, 0)) {
        zu_vls_printf(out, "Object %s already exists!\n", oname);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;

    // The check needs the mesh in two forms: bot in memory, to name its faces, and the same object
    // loaded by name from the database into a ray-trace instance.
    struct rt_i *rtip = rt_i_create(gb->gedp->dbip);
    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 64, "strip faces");
    if (rt_gettree(rtip, gb->solid_name.c_str()) == 0) {
        // The order is fixed: the object must be in the instance before rt_prep, and rays can only
        // be shot once it is prepared. The check collects the faces to drop in the table.
        rt_prep(rtip);
        rt_bot_thin_check(&faces, bot, rtip, gb->verbosity, 1.1920928955078125e-07);
    }
    rt_i_destroy(rtip);
    // With no faces collected there is nothing to strip: the command succeeds without creating the
    // output object.
    if (faces.count == 0) {
        zu_ptbl_free(&faces);
        return 0;
    }
    // The result is a separate mesh and the source entry is not written back. The table is needed
    // only for this call, so it is freed before the null test and both outcomes are covered.
    struct rt_bot_internal *nbot = rt_bot_remove_faces(&faces, bot);
    zu_ptbl_free(&faces);
    if (!nbot) return 1;
    const int r = bot_edit_write_new(gb->gedp->dbip, oname, nbot);
    if (r == -1) {
        zu_vls_printf(out, "Cannot add %s to directory\n", oname);
        return 1;
    }
    if (r == -2) {
        zu_vls_printf(out, "Failed to write %s to database\n", oname);
        return 1;
    }
    return 0;
}

// ---- sync ----

int bot_sync_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<bot_state *>(bs);
    struct zu_vls *out = gb->gedp->ged_result;
    if (bot_doc_request(out, argc, argv, kSyncUsage, kSyncPurpose)) return 0;
    if (argc != 2) {
        zu_vls_printf(out, "%s", kSyncUsage);
        return 1;
    }
    if (bot_load_object(gb, argv[1])) return 1;
    struct rt_bot_internal *bot = bot_mesh(gb);
    if (!bot_edit_faces_ok(out, bot, gb->solid_name.c_str())) return 1;
    // Input and output are the same array, so the loaded mesh is changed in place. n counts the
    // triangles that were flipped; 0 means they already agreed, and a negative value means
    // failure.
    const int n = zg_trimesh_sync(bot->faces, bot->faces, static_cast<int>(bot->num_faces));
    if (n < 0) {
        zu_vls_printf(out, "Failed to perform BoT sync");
        return 1;
    }
    // Runs only after a successful sync, so a failed one cannot reach the database. The object is
    // stored even when n is 0.
    if (write_back(gb)) return 1;
    zu_vls_printf(out, "Performed %d face flipping operations", n);
    return 0;
}
