// nmg: the NMG object editing dispatcher and its operations (mm, cmface, kill V, kill F,
// move V, make V), also run under their own names.

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr double kMatch = 0.0005;  // a vertex matches a point closer than this on every axis

// The third value is the square of the second, and the fifth is one minus the fourth. Each pair
// has to be changed together.
const struct zn_tol kRebound = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// The first argument is printed where a command word would stand. For an object box, the kill
// operation prints "Usage: box kill V x y z", which is the word order after nmg.
int op_usage(struct ged *gedp, const char *obj, const char *text) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", obj, text);
    return GED_HELP;
}

// The opening checks of an operation: drawable (with_drawable) and writable database.
int op_checks(struct ged *gedp, int argc, const char *argv[], bool with_drawable) {
    // A failed check returns before the result is cleared, so any message it left there reaches
    // the user.
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (with_drawable && _ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    return GED_OK;
}

bool matches(const struct vertex *v, const point_t pt) {
    const struct vertex_g *vg = v->vg_p;
    return vg && fabs(vg->coord[X] - pt[X]) < kMatch && fabs(vg->coord[Y] - pt[Y]) < kMatch &&
           fabs(vg->coord[Z] - pt[Z]) < kMatch;
}

bool is_vertex_loop(const struct loopuse *lu) {
    // Vertex uses and edge uses both begin with a list link whose first field is the magic number,
    // so it can be read before the type of the element is known. A loop holds either a single
    // vertex use or a ring of edge uses.
    return *reinterpret_cast<const uint32_t *>(lu->down_hd.forw) == NMG_VERTEXUSE_MAGIC;
}

// Calls f with every vertex use of the loop.
template <typename F> void loop_vertexuses(struct loopuse *lu, F f) {
    if (is_vertex_loop(lu)) {
        f(reinterpret_cast<struct vertexuse *>(lu->down_hd.forw));
        return;
    }
    struct edgeuse *eu;
    // Each edge use supplies only the vertex it starts from. As the ring is closed, this still
    // reaches every corner, each once per use.
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) f(eu->vu_p);
}

bool loop_matches(struct loopuse *lu, const point_t pt) {
    bool hit = false;
    loop_vertexuses(lu, [&](struct vertexuse *vu) { hit = hit || matches(vu->v_p, pt); });
    return hit;
}

// The first loop of the list that uses a vertex at pt, or null.
struct loopuse *matching_loop(struct zu_list *hd, const point_t pt) {
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, hd) if (loop_matches(lu, pt)) return lu;
    return nullptr;
}

int write_back(struct ged *gedp, const char *obj, struct rt_db_internal *intern) {
    // The factor 1.0 stores the coordinates unscaled.
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), obj, intern, 1.0) < 0) {
        zu_vls_printf(gedp->ged_result, "wdb_put_internal(%s)", obj);
        return GED_ERROR;
    }
    return GED_OK;
}

// The first region of the model, made when there is none.
struct nmgregion *first_region(struct model *m) {
    // nmg_mrsv makes a region together with a shell, so a region made here has the first shell
    // that _ged_nmg_cmface takes from it.
    if (ZU_LIST_IS_EMPTY(&m->r_hd)) nmg_mrsv(m);
    return reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
}

// Reads the object, lets edit change its model and writes it back.
template <typename F> int edit_nmg(struct ged *gedp, const char *obj, F edit) {
    // The model belongs to intern, and edit changes it in place, which is how the changes reach
    // write_back. The object is written even when edit found nothing to change, for example when
    // no vertex matched.
    struct rt_db_internal intern;
    struct model *m = _ged_nmg_read(gedp, obj, &intern);
    if (!m) return GED_ERROR;
    edit(m);
    return write_back(gedp, obj, &intern);
}

void read_point(const char *argv[], point_t pt) {
    // The caller must have made sure that three words follow. A word that is not a number reads as
    // 0, as atof reports no error.
    VSET(pt, atof(argv[0]), atof(argv[1]), atof(argv[2]));
}

// Removes, one at a time, every element of the list that pred picks; each removal may take a
// neighbour with it, so the walk starts again from the front.
template <typename T, typename P, typename K> void kill_all(struct zu_list *hd, P pred, K kill) {
    // The loop ends only when a full pass finds no match, so kill must really take the element off
    // the list. After a kill, neither e nor p may be used again, hence the break before the step
    // to p->forw. In a list A, B, C where A and B are mates, killing A also removes B, and the
    // next pass begins at C.
    for (bool again = true; again;) {
        again = false;
        for (struct zu_list *p = hd->forw; p != hd; p = p->forw) {
            T *e = reinterpret_cast<T *>(p);
            if (pred(e)) {
                kill(e);
                again = true;
                break;
            }
        }
    }
}

// The work goes from the highest topology down: loops of faces, faces left empty, loose loops,
// wire edges, then the shell's single vertex. The same vertex can be used at several of these
// levels, so each is searched.
void kill_v(struct model *m, const point_t pt) {
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            // A loop dies with its mate, which may be the next one on the list: look again
            // from the front after every removal
            struct faceuse *fu;
            // Only loops are removed during this walk, so the face use it stands on stays on the
            // list. The mates lose their loops too, and the emptied face uses are collected
            // afterwards.
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                while (struct loopuse *lu = matching_loop(&fu->lu_hd, pt)) nmg_klu(lu);
            }
            // A face without loops could not be read back: it goes with its last loop
            kill_all<struct faceuse>(
                &s->fu_hd, [](struct faceuse *f) { return ZU_LIST_IS_EMPTY(&f->lu_hd); }, nmg_kfu);
            while (struct loopuse *lu = matching_loop(&s->lu_hd, pt)) nmg_klu(lu);
            // An edge use also dies with its mate, which may be its neighbour on this list, so
            // kill_all restarts here as it does for faces.
            kill_all<struct edgeuse>(
                &s->eu_hd, [&](struct edgeuse *eu) { return matches(eu->vu_p->v_p, pt); }, nmg_keu);
            // The pointer is null when the shell has no lone vertex, so it is tested before use.
            if (s->vu_p && matches(s->vu_p->v_p, pt)) nmg_kvu(s->vu_p);
        }
    }
}

// The index is the one labelface draws. Both uses of a face point to the same face and so both
// match; killing one takes the other along, and the restart in kill_all then looks at what is
// left.
void kill_f(struct model *m, long index) {
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            kill_all<struct faceuse>(
                &s->fu_hd, [&](struct faceuse *fu) { return fu->f_p->index == index; }, nmg_kfu);
        }
    }
}

void move_v(struct model *m, const point_t from, const point_t to) {
    auto move = [&](struct vertexuse *vu) {
        // Uses of one vertex share its coordinates, so the first visit moves it for all of them.
        // Moving x from 1 to 5 makes later visits compare 5 with 1 and do nothing. If the new
        // point lies within the match range of the old one, later visits just store the same
        // values again. Separate vertices that coincide at the old point all move.
        if (matches(vu->v_p, from)) VMOVE(vu->v_p->vg_p->coord, to);
    };
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) loop_vertexuses(lu, move);
            }
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &s->lu_hd) loop_vertexuses(lu, move);
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) move(eu->vu_p);
            if (s->vu_p) move(s->vu_p);
        }
    }
}

}  // namespace

// On success the caller owns what intern holds and must free it or write it back. On null there is
// nothing left for the caller to free, since the wrong-type branch releases the object itself.
struct model *_ged_nmg_read(struct ged *gedp, const char *obj, struct rt_db_internal *intern) {
    struct directory *dp = db_lookup(gedp->dbip, obj, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s does not exist\n", obj);
        return nullptr;
    }
    // The identity matrix leaves the model in the object's own coordinates, so points given by the
    // user are compared without any path transformation.
    if (rt_db_get_internal(intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_get_internal() error\n");
        return nullptr;
    }
    // The type must be checked before the cast below, because idb_ptr points to a different
    // structure for each kind of object.
    if (intern->idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, "%s is not an NMG solid\n", obj);
        rt_db_free_internal(intern);
        return nullptr;
    }
    struct model *m = static_cast<struct model *>(intern->idb_ptr);
    NMG_CK_MODEL(m);
    return m;
}

// The operations, each given a vector whose first element is the object.

namespace {

// Writes an empty model under name (argv[0] run through nmg, argv[1] run as nmg_mm).
int make_model(struct ged *gedp, int argc, const char *argv[], int name_at) {
    if (op_checks(gedp, argc, argv, false) != GED_OK) return GED_ERROR;
    if (argc != 2) return op_usage(gedp, argv[0], "name");
    const char *name = argv[name_at];
    // An existing name is refused, so this operation never replaces an object.
    if (db_lookup(gedp->dbip, name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    _ged_nmg_internal(&intern, nmg_mm());
    // Interrupts wait while the new object is written, and only then
    void (*previous)(int) = signal(SIGINT, SIG_IGN);
    int ret = GED_OK;
    unsigned char minor = ID_NMG;
    struct directory *dp = db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        // The model has not been handed to rt_db_put_internal at this point, so it is released
        // here.
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", name);
        ret = GED_ERROR;
    } else if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        db_dirdelete(gedp->dbip, dp);  // no entry without an object
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        ret = GED_ERROR;
    }
    // SIG_ERR means that signal failed above and gave no handler that could be restored.
    if (previous != SIG_ERR) signal(SIGINT, previous);
    return ret;
}

}  // namespace

int ged_nmg_mm_core(struct ged *gedp, int argc, const char *argv[]) {
    // Both forms have two words, which is why one count check serves them: "nmg_mm name" has the
    // name at 1, while "nmg name mm" arrives as name, mm with the name at 0.
    return make_model(gedp, argc, argv, 1);
}

int _ged_nmg_cmface(struct ged *gedp, int argc, const char *argv[]) {
    if (op_checks(gedp, argc, argv, false) != GED_OK) return GED_ERROR;
    // The count is the object, the word cmface and three numbers per vertex, with at least three
    // vertices. A triangle gives 2 + 9 = 11 and a quadrilateral 14, while 12 is refused.
    if (argc < 11 || (argc - 2) % 3 != 0)
        return op_usage(gedp, argv[0], "nmg_name cmface x0 y0 z0 ... xn yn zn");
    return edit_nmg(gedp, argv[0], [&](struct model *m) {
        struct nmgregion *r = first_region(m);
        struct shell *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
        const int n = (argc - 2) / 3;
        std::vector<struct vertex *> verts(n, nullptr);
        std::vector<struct vertex **> vp(n);
        // nmg_cmface takes pointers to vertex pointers and creates a vertex for each slot that is
        // null, storing it there. The slots live in verts, so that vector must not be resized
        // while vp is in use.
        for (int i = 0; i < n; i++) vp[i] = &verts[i];
        nmg_cmface(s, vp.data(), n);
        for (int i = 0; i < n; i++) {
            point_t pt;
            // Vertex i starts at word 2 + 3 * i, so the second one (i = 1) is read from argv[5] to
            // argv[7].
            read_point(argv + 2 + 3 * i, pt);
            if (verts[i]) nmg_vertex_gv(verts[i], pt);
        }
        struct faceuse *fu;
        // Planes are computed from vertex coordinates, so this has to come after all of them are
        // set. It covers every face of the shell, not just the new one. A face's two uses share
        // its geometry, so the OT_SAME use is enough.
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation == OT_SAME) nmg_calc_face_g(fu, &rt_vlfree);
        }
        // Bounding boxes depend on the geometry set above, so they are renewed last.
        nmg_rebound(m, &kRebound);
    });
}

int _ged_nmg_kill_v(struct ged *gedp, int argc, const char *argv[]) {
    if (op_checks(gedp, argc, argv, true) != GED_OK) return GED_ERROR;
    // The point follows the object, "kill" and "V", so it starts at argv[3]. Words after the sixth
    // are ignored.
    if (argc < 6) return op_usage(gedp, argv[0], "kill V x y z");
    point_t pt;
    read_point(argv + 3, pt);
    return edit_nmg(gedp, argv[0], [&](struct model *m) { kill_v(m, pt); });
}

int _ged_nmg_kill_f(struct ged *gedp, int argc, const char *argv[]) {
    if (op_checks(gedp, argc, argv, true) != GED_OK) return GED_ERROR;
    if (argc < 4) return op_usage(gedp, argv[0], "kill F id");
    // A word that is not a number becomes 0 and is then searched for like any other index.
    const long index = atoi(argv[3]);
    return edit_nmg(gedp, argv[0], [&](struct model *m) { kill_f(m, index); });
}

int _ged_nmg_move_v(struct ged *gedp, int argc, const char *argv[]) {
    if (op_checks(gedp, argc, argv, true) != GED_OK) return GED_ERROR;
    // The count is exact: three leading words and two points of three numbers, 3 + 6 = 9.
    if (argc != 9) return op_usage(gedp, argv[0], "move V x_old y_old z_old x_new y_new z_new");
    point_t from, to;
    read_point(argv + 3, from);
    read_point(argv + 6, to);
    return edit_nmg(gedp, argv[0], [&](struct model *m) { move_v(m, from, to); });
}

int _ged_nmg_make_v(struct ged *gedp, int argc, const char *argv[]) {
    if (op_checks(gedp, argc, argv, false) != GED_OK) return GED_ERROR;
    // Three leading words are followed by one or more whole points. A count of 9 makes two
    // vertices, and 8 is refused.
    if (argc < 6 || (argc - 3) % 3 != 0)
        return op_usage(gedp, argv[0], "make V x0 y0 z0 ... xn yn zn");
    return edit_nmg(gedp, argv[0], [&](struct model *m) {
        struct nmgregion *r = first_region(m);
        for (int i = 0; i < (argc - 3) / 3; i++) {
            point_t pt;
            read_point(argv + 3 + 3 * i, pt);
            // Each point gets a shell of its own, because a shell has room for just one lone
            // vertex in vu_p. nmg_msv fills vu_p, so it can be followed at once.
            struct shell *s = nmg_msv(r);
            nmg_vertex_gv(s->vu_p->v_p, pt);
        }
        nmg_rebound(m, &kRebound);
    });
}

namespace {

// Runs an operation under its own name: the object (argv[1]) first, then the subcommand words,
// then the rest.
int direct(struct ged *gedp, int argc, const char *argv[], std::vector<const char *> words,
           int (*op)(struct ged *, int, const char *[])) {
    // Without an object the command's own name takes its place, and the list is then too short for
    // any of the operations passed in. "nmg_kill_v" alone becomes nmg_kill_v, kill, V: three words
    // where six are needed, so the operation prints its usage and reads no object.
    if (argc < 2 || !argv) {
        if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
        zu_vls_trunc(gedp->ged_result, 0);
        if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
        words.insert(words.begin(), argv[0]);
        return op(gedp, static_cast<int>(words.size()), words.data());
    }
    // The words are reordered to the layout that the operations index. "nmg_move_v box 0 0 0 1 1
    // 1" becomes box, move, V and the six numbers, which is the count of 9 that _ged_nmg_move_v
    // expects. Only pointers are copied, so the strings must outlive the call.
    std::vector<const char *> v{argv[1]};
    v.insert(v.end(), words.begin(), words.end());
    v.insert(v.end(), argv + 2, argv + argc);
    return op(gedp, static_cast<int>(v.size()), v.data());
}

}  // namespace

int ged_nmg_cmface_core(struct ged *gedp, int argc, const char *argv[]) {
    // The number of words inserted must agree with the offsets in the operation: one word here
    // puts the points at argv[2], while the two-word operations read from argv[3].
    return direct(gedp, argc, argv, {"cmface"}, _ged_nmg_cmface);
}
int ged_nmg_kill_v_core(struct ged *gedp, int argc, const char *argv[]) {
    return direct(gedp, argc, argv, {"kill", "V"}, _ged_nmg_kill_v);
}
int ged_nmg_kill_f_core(struct ged *gedp, int argc, const char *argv[]) {
    return direct(gedp, argc, argv, {"kill", "F"}, _ged_nmg_kill_f);
}
int ged_nmg_move_v_core(struct ged *gedp, int argc, const char *argv[]) {
    return direct(gedp, argc, argv, {"move", "V"}, _ged_nmg_move_v);
}
int ged_nmg_make_v_core(struct ged *gedp, int argc, const char *argv[]) {
    return direct(gedp, argc, argv, {"make", "V"}, _ged_nmg_make_v);
}

int ged_nmg_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n\t%s\n", argv[0],
                      "nmg object subcommand [V|F|R|S] [suffix]");
        zu_vls_printf(gedp->ged_result, "commands:\n");
        zu_vls_printf(gedp->ged_result, "\tmm             -  creates a new NMG model structure and fills the appropriate fields. The result is an empty model.\n");
        zu_vls_printf(gedp->ged_result, "\tcmface         -  creates a manifold face in the first encountered shell of the NMG object. Vertices are listed as the suffix and define the winding-order of the face.\n");
        zu_vls_printf(gedp->ged_result, "\tkill V         -  removes the vertexuse and vertex geometry of the selected vertex (via its coordinates) and higher-order topology containing the vertex. When specifying vertex to be removed, user generally will display vertex coordinates in object via the GED command labelvert.\n");
        zu_vls_printf(gedp->ged_result, "\tkill F         -  removes the faceuse and face geometry of the selected face (via its index). When specifying the face to be removed, user generally will display face indices in object via the KEDRA command labelface.\n");
        zu_vls_printf(gedp->ged_result, "\tmove V         -  moves an existing vertex specified by the coordinates x_initial y_initial z_initial to the position with coordinates x_final y_final z_final.\n");
        zu_vls_printf(gedp->ged_result, "\tmake V         -  creates a new vertex in the nmg object.\n");
        return GED_HELP;
    }
    const char *sub = argv[2];
    // An empty string stands in for a missing letter, so the strcmp calls below never receive a
    // null pointer.
    const char *letter = argc > 3 ? argv[3] : "";
    const int n = argc - 1;
    // Dropping the command name puts the object at v[0], the layout the operations share with
    // direct.
    const char **v = argv + 1;
    if (strcmp(sub, "mm") == 0) {
        make_model(gedp, n, v, 0);
    } else if (strcmp(sub, "cmface") == 0) {
        _ged_nmg_cmface(gedp, n, v);
    } else if (strcmp(sub, "kill") == 0) {
        if (strcmp(letter, "V") == 0) _ged_nmg_kill_v(gedp, n, v);
        else if (strcmp(letter, "F") == 0) _ged_nmg_kill_f(gedp, n, v);
    } else if (strcmp(sub, "move") == 0) {
        if (strcmp(letter, "V") == 0) _ged_nmg_move_v(gedp, n, v);
    } else if (strcmp(sub, "make") == 0) {
        if (strcmp(letter, "V") == 0) _ged_nmg_make_v(gedp, n, v);
    } else {
        zu_vls_printf(gedp->ged_result, "%s is not a subcommand.", sub);
        return GED_ERROR;
    }
    return GED_OK;
}
