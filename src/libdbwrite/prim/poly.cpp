// Polyhedra and meshes: ARBN, ARS, the BoT writers and NMG models.

#include <string.h>

#include <dbwrite/wdb.h>
#include <topomesh/nmg.h>
#include <tracer/functab.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "prim/record.h"

namespace {

// A new array of n elements copied from src (zero-filled without a source); null for n = 0,
// which the allocator refuses.
template <typename T>
T *array_copy(const T *src, size_t n, const char *label) {
    // The count is tested before anything is allocated, so an empty array becomes a null field and
    // not an error.
    if (n == 0) return nullptr;
    T *out = static_cast<T *>(zu_calloc(n, sizeof(T), label));
    // A null source with a non-zero count leaves n zeros in place. A plate-mode mesh of 12 faces
    // written without thicknesses therefore gets twelve thicknesses of 0, not a null array.
    if (src) memcpy(out, src, n * sizeof(T));
    return out;
}

// The notes on an old-format database, which stores neither normals nor texture coordinates.
void note_old_format_bot(const char *name, size_t num_normals, size_t num_uvs) {
    // The general note is logged whatever the counts are. With counts of 0 and 0, as mk_bot passes
    // them, none of the branches below applies and just this note and the closing hint appear.
    zu_log("NOTE: You are using an old database format which does not support.\n"
           "      surface normals or uv texture coordinates for BOT primitives.\n\n");
    // The case with both kinds of data must be tested first, since either of the single tests
    // below would also accept it and then mention half of what is dropped.
    if (num_normals && num_uvs) {
        zu_log("You are attempting to create a BOT named \"%s\" with normals and uv texture "
               "coordinates.\n",
               name);
        zu_log("WARNING: The surface normals and uv texture coordinates will NOT be saved.\n");
    } else if (num_normals) {
        zu_log("You are attempting to create a BOT named \"%s\" with normals.\n", name);
        zu_log("WARNING: The surface normals will NOT be saved.\n");
    } else if (num_uvs) {
        zu_log("You are attempting to create a BOT named \"%s\" with uv texture coordinates.\n",
               name);
        zu_log("WARNING: The surface uv texture coordinates will NOT be saved.\n");
    }
    zu_log("Please upgrade to the current database format by using \"viruredov\"\n");
}

}  // namespace

extern "C" {

// An arbn without planes is refused with -1 before a record exists. The plane equations are
// copied, so the caller's array is not tied to the record.
int mk_arbn(struct rt_wdb *wdbp, const char *name, size_t neqn, const plane_t *eqn) {
    if (neqn == 0) return -1;
    auto *arbn = new_record<rt_arbn_internal>(RT_ARBN_INTERNAL_MAGIC, "rt_arbn_internal");
    arbn->neqn = neqn;
    arbn->eqn = array_copy(eqn, neqn, "arbn plane eqns");
    return wdb_export(wdbp, name, arbn, ID_ARBN, mk_conv2mm);
}

// Unlike the plane equations of mk_arbn, the curves are not copied: the record holds the caller's
// own pointer. The array must therefore hold ncurves curves of pts_per_curve points and stay valid
// through the export.
int mk_ars(struct rt_wdb *wdbp, const char *name, size_t ncurves, size_t pts_per_curve,
           fastf_t **curves) {
    auto *ars = new_record<rt_ars_internal>(RT_ARS_INTERNAL_MAGIC, "rt_ars_internal");
    ars->ncurves = ncurves;
    ars->pts_per_curve = pts_per_curve;
    ars->curves = curves;
    return wdb_export(wdbp, name, ars, ID_ARS, mk_conv2mm);
}

// Passing zero counts leaves the normal and uv fields of the record as new_record zeroed them.
// Plate handling and the old-format rules are those of mk_bot_w_normals_and_uvs.
int mk_bot(struct rt_wdb *wdbp, const char *name, unsigned char mode, unsigned char orientation,
           unsigned char flags, size_t num_vertices, size_t num_faces, const fastf_t *vertices,
           const int *faces, const fastf_t *thickness, const struct zu_bitv *face_mode) {
    return mk_bot_w_normals_and_uvs(wdbp, name, mode, orientation, flags, num_vertices, num_faces,
                                    vertices, faces, thickness, face_mode, 0, nullptr, nullptr, 0,
                                    nullptr, nullptr);
}

int mk_bot_w_normals(struct rt_wdb *wdbp, const char *name, unsigned char mode,
                     unsigned char orientation, unsigned char flags, size_t num_vertices,
                     size_t num_faces, const fastf_t *vertices, const int *faces,
                     const fastf_t *thickness, const struct zu_bitv *face_mode,
                     size_t num_normals, const fastf_t *normals, const int *face_normals) {
    return mk_bot_w_normals_and_uvs(wdbp, name, mode, orientation, flags, num_vertices, num_faces,
                                    vertices, faces, thickness, face_mode, num_normals, normals,
                                    face_normals, 0, nullptr, nullptr);
}

// Common body of the three array-based mesh writers. The arrays passed in are copied into the
// record, so the caller keeps its own. On an old-format database the mesh is still written, but
// without normals and uvs and with its flags cleared.
int mk_bot_w_normals_and_uvs(struct rt_wdb *wdbp, const char *name, unsigned char mode,
                             unsigned char orientation, unsigned char flags, size_t num_vertices,
                             size_t num_faces, const fastf_t *vertices, const int *faces,
                             const fastf_t *thickness, const struct zu_bitv *face_mode,
                             size_t num_normals, const fastf_t *normals, const int *face_normals,
                             size_t num_uvs, const fastf_t *uvs, const int *face_uvs) {
    RT_CK_WDB(wdbp);
    // Read once, because the answer both triggers the notice and later decides which fields are
    // filled. Version 4 counts as old, version 5 does not.
    const bool old_format = db_version(wdbp->wdb_dbip) <= 4;
    // The notice is no refusal: the function carries on, and the caller gets the result of the
    // export, so dropped normals show up in the log and not in the return value.
    if (old_format) note_old_format_bot(name, num_normals, num_uvs);

    auto *bot = new_record<rt_bot_internal>(RT_BOT_INTERNAL_MAGIC, "rt_bot_internal");
    bot->bot_mode = mode;
    bot->orientation = orientation;
    bot->bot_flags = flags;
    bot->num_vertices = num_vertices;
    bot->num_faces = num_faces;
    // Coordinates are stored flat, three to a vertex, so 8 vertices copy 24 values.
    bot->vertices = array_copy(vertices, 3 * num_vertices, "BOT vertices");
    // Three vertex indices per face, so 12 faces copy 36 integers. The indices are not checked
    // against num_vertices.
    bot->faces = array_copy(faces, 3 * num_faces, "BOT faces");

    // Thickness and face mode go with the two plate modes. In other modes both arguments are
    // ignored and the fields stay null.
    if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
        bot->thickness = array_copy(thickness, num_faces, "BOT thickness");
        bot->face_mode = zu_bitv_dup(face_mode);
    }

    if (old_format) {
        // This overrides the flags stored above, so it has to come after that assignment.
        bot->bot_flags = 0;
    } else {
        if (num_normals) {
            bot->num_normals = num_normals;
            bot->normals = array_copy(normals, 3 * num_normals, "BOT normals");
            // The index list runs by face and not by normal, hence num_faces. A mesh of 12 faces
            // sharing 8 normals copies 24 normal components but 36 normal indices.
            bot->num_face_normals = num_faces;
            bot->face_normals = array_copy(face_normals, 3 * num_faces, "BOT face normals");
        }
        if (num_uvs) {
            bot->num_uvs = num_uvs;
            // A uv entry takes three values here, not two, so the source must hold 3 * num_uvs
            // numbers.
            bot->uvs = array_copy(uvs, 3 * num_uvs, "BOT uvs");
            bot->num_face_uvs = num_faces;
            bot->face_uvs = array_copy(face_uvs, 3 * num_faces, "BOT face uvs");
        }
    }
    return wdb_export(wdbp, name, bot, ID_BOT, mk_conv2mm);
}

// The shell is converted with the tolerance of the target database. The record comes ready-made
// from nmg_bot, so new_record and array_copy are not involved.
int mk_bot_from_nmg(struct rt_wdb *wdbp, const char *name, struct shell *s) {
    RT_CK_WDB(wdbp);
    struct rt_bot_internal *bot = nmg_bot(s, &rt_vlfree, &wdbp->wdb_tol);
    // nmg_bot has said why; a missing mesh is not handed to the write.
    if (!bot) return -1;
    return wdb_export(wdbp, name, bot, ID_BOT, mk_conv2mm);
}

// The model itself goes to the export as the record, with no copy made here.
int mk_nmg(struct rt_wdb *wdbp, const char *name, struct model *m) {
    NMG_CK_MODEL(m);
    return wdb_export(wdbp, name, m, ID_NMG, mk_conv2mm);
}

}  // extern "C"
