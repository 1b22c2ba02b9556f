#pragma once
// Command mode of the edit fuzz target: a stream of edit commands with arbitrary numbers for a
// pipe, an NMG model holding one wire loop, or a combination in an in-memory database.
//
// Stream: one byte choosing the object (pipe, NMG, combination), then per command one byte of
// how it is run (processed, through the mode selector, through the menu handler, or a mouse
// edit then processing), one byte choosing the code, one byte giving the count of values, and
// the values (each a tag byte and its bytes: a small integer, a raw double, a fraction or a
// special value). Integers reach the editors as doubles and are taken through the edit
// context's conversion helper.

#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/comb_edit.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/nmg_edit.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pipe_edit.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fuzz_edit_cmds {

struct Reader {
    const uint8_t *p;
    size_t n;
    bool more() const { return n > 0; }
    uint8_t byte() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    double number() {
        const uint8_t tag = byte();
        switch (tag % 4) {
            case 0:
                return static_cast<int8_t>(byte());
            case 1: {
                double d = 0.0;
                uint8_t b[8] = {};
                for (uint8_t &x : b) x = byte();
                memcpy(&d, b, sizeof(d));
                return d;
            }
            case 2:
                return byte() / 16.0 - 4.0;
            default: {
                static const double special[] = {0.0,
                                                 -0.0,
                                                 1e308,
                                                 -1e308,
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::quiet_NaN(),
                                                 1e-300,
                                                 2147483648.0,
                                                 -2147483649.0};
                return special[byte() % 10];
            }
        }
    }
};

inline zn_tol tolerance() {
    zn_tol t = {};
    t.magic = ZN_TOL_MAGIC;
    t.dist = 0.0005;
    t.dist_sq = t.dist * t.dist;
    t.perp = 1e-6;
    t.para = 1 - 1e-6;
    return t;
}

// A context holding `rec` as an object of `type`, with the row's state and keypoint.
inline rt_edit *bind(int type, void *rec, const zn_tol *tol, zview *view) {
    rt_edit *s = rt_edit_create(nullptr, nullptr, tol, view);
    s->internal.idb_major_type = 1;
    s->internal.idb_minor_type = type;
    s->internal.idb_functab = &OBJ[type];
    s->internal.idb_ptr = rec;
    if (EDOBJ[type].ft_prim_edit_create) {
        s->prim_state = EDOBJ[type].ft_prim_edit_create(s);
        s->prim_state_type = type;
    }
    s->keypoint_name = "";
    rt_get_solid_keypoint(s, &s->keypoint_pos, &s->keypoint_name, s->path_mat);
    return s;
}

inline rt_pipe_internal *sample_pipe() {
    auto *p = static_cast<rt_pipe_internal *>(zu_calloc(1, sizeof(rt_pipe_internal), "fuzz pipe"));
    p->magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&p->points);
    const double pts[3][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    for (const auto &q : pts) {
        auto *w = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "fuzz pnt"));
        w->l.magic = WDB_PIPESEG_MAGIC;
        VMOVE(w->coord, q);
        w->id = 2;
        w->od = 10;
        w->bend_radius = 20;
        zu_list_insert(&p->points, &w->l);
    }
    return p;
}

// A model whose shell holds one square wire loop.
inline model *sample_model() {
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    const double pts[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    vertex *v[4] = {};
    for (int k = 3; k >= 0; k--) {
        edgeuse *eu = nmg_me(v[k], v[(k + 1) % 4], s);
        v[k] = eu->vu_p->v_p;
        v[(k + 1) % 4] = eu->eumate_p->vu_p->v_p;
    }
    for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    nmg_ml(s);
    return m;
}

inline bool store_comb(db_i *dbip, const char *name, const char *tree) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    zu_vls msg = ZU_VLS_EMPTY;
    c->tree = db_tree_parse(&msg, tree);
    zu_vls_free(&msg);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    bool ok = rt_db_cvt_to_ext5(&ext, name, &ip, dbip, 1, 1.0) == 0;
    rt_db_free_internal(&ip);
    ok = ok && wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name, RT_DIR_COMB,
                                   ID_COMBINATION) == 0;
    zu_free_external(&ext);
    return ok;
}

const int kPipeCodes[] = {0, 1, 2, 3, ECMD_PIPE_SELECT_POINT, ECMD_PIPE_SPLIT_SEGMENT,
                          ECMD_PIPE_APPEND_POINT, ECMD_PIPE_PREPEND_POINT, ECMD_PIPE_DELETE_POINT,
                          ECMD_PIPE_MOVE_POINT, ECMD_PIPE_NEXT_POINT, ECMD_PIPE_PREV_POINT,
                          ECMD_PIPE_SET_POINT_OD, ECMD_PIPE_SET_POINT_ID, ECMD_PIPE_SET_OD,
                          ECMD_PIPE_SET_ID, ECMD_PIPE_SET_POINT_BEND, ECMD_PIPE_SET_BEND};
const int kNmgCodes[] = {0, 1, 2, 3, ECMD_NMG_EPICK, ECMD_NMG_EMOVE, ECMD_NMG_EDEBUG,
                         ECMD_NMG_ENEXT, ECMD_NMG_EPREV, ECMD_NMG_ERADIAL, ECMD_NMG_ESPLIT,
                         ECMD_NMG_EDELETE, ECMD_NMG_LEXTRU, ECMD_NMG_VPICK, ECMD_NMG_VMOVE,
                         ECMD_NMG_FPICK, ECMD_NMG_FMOVE, ECMD_NMG_LEXTRU_DIR};
const int kCombCodes[] = {1, 2, ECMD_COMB_ADD_MEMBER, ECMD_COMB_DEL_MEMBER, ECMD_COMB_SET_OP,
                          ECMD_COMB_SET_MATRIX, ECMD_COMB_SET_REGION, ECMD_COMB_SET_COLOR,
                          ECMD_COMB_SET_SHADER, ECMD_COMB_SET_MATERIAL, ECMD_COMB_SET_REGION_ID,
                          ECMD_COMB_SET_AIRCODE, ECMD_COMB_SET_DUVOMATER, ECMD_COMB_SET_LOS};

// Runs one command on `s`: its values, then the way the byte chose.
inline void one_command(rt_edit *s, Reader &in, const int *codes, size_t ncodes) {
    const uint8_t how = in.byte();
    const int code = codes[in.byte() % ncodes];
    const uint8_t c = in.byte();
    const int count = (c % 8 == 7) ? 17 : c % 6;
    for (int i = 0; i < count; i++) s->e_para[i] = in.number();
    s->e_inpara = count;
    const rt_edit_functab *row = &EDOBJ[s->internal.idb_minor_type];
    switch (how % 4) {
        case 0:
            rt_edit_set_edflag(s, code);
            rt_edit_process(s);
            break;
        case 1:
            if (row->ft_set_edit_mode) row->ft_set_edit_mode(s, code);
            break;
        case 2:
            if (row->ft_set_edit_mode) row->ft_set_edit_mode(s, code);
            rt_edit_process(s);
            break;
        default: {
            rt_edit_set_edflag(s, code);
            const vect_t mouse = {in.number(), in.number(), 0.0};
            if (row->ft_edit_xy) row->ft_edit_xy(s, mouse);
            rt_edit_process(s);
            break;
        }
    }
}

inline void run(const uint8_t *data, size_t size) {
    Reader in{data, size};
    static zview view;
    static bool ready = false;
    if (!ready) {
        zv_init(&view, nullptr);
        view.gv_coord = 'm';
        zv_update(&view);
        ready = true;
    }
    const zn_tol tol = tolerance();
    const int kind = in.byte() % 3;
    if (kind == 0 || kind == 1) {
        rt_edit *s = kind == 0 ? bind(ID_PIPE, sample_pipe(), &tol, &view)
                               : bind(ID_NMG, sample_model(), &tol, &view);
        for (int i = 0; i < 48 && in.more(); i++) {
            if (kind == 0)
                one_command(s, in, kPipeCodes, sizeof(kPipeCodes) / sizeof(kPipeCodes[0]));
            else
                one_command(s, in, kNmgCodes, sizeof(kNmgCodes) / sizeof(kNmgCodes[0]));
        }
        rt_edit_destroy(s);
        return;
    }

    db_i *dbip = db_create_inmem();
    if (!store_comb(dbip, "c", "u {l a} {- {l b} {l a}}")) {
        db_close(dbip);
        return;
    }
    db_full_path path;
    db_full_path_init(&path);
    db_string_to_path(&path, dbip, "c");
    rt_edit *s = rt_edit_create(&path, dbip, &tol, &view);
    static const char *const names[] = {"a", "b", "c", "new", ""};
    for (int i = 0; s && i < 48 && in.more(); i++) {
        // Each command that wrote the combination back leaves the context empty: read it again.
        if (s->internal.idb_minor_type != ID_COMBINATION &&
            rt_edit_reinit(s, &path, dbip, &tol, &view) != 0)
            break;
        auto *st = static_cast<rt_comb_edit *>(s->prim_state);
        const uint8_t pick = in.byte();
        zu_vls_strcpy(&st->es_name, names[pick % 5]);
        zu_vls_strcpy(&st->es_shader, names[(pick >> 3) % 5]);
        zu_vls_strcpy(&st->es_material, names[(pick >> 5) % 5]);
        st->es_mat_valid = pick & 1;
        one_command(s, in, kCombCodes, sizeof(kCombCodes) / sizeof(kCombCodes[0]));
    }
    rt_edit_destroy(s);
    db_free_full_path(&path);
    db_close(dbip);
}

}  // namespace fuzz_edit_cmds
