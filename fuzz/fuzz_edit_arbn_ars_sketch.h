#pragma once
// The command mode of fuzz_rt_edit_params: an input whose first byte is kEditCommandMode runs
// ARBN, ARS and sketch edit commands with arbitrary numbers on a small record of the kind that
// its second byte picks. Each command after that is
//   op byte, command byte, count byte, then `count` values,
// where a value byte below 0xf0 is a small number ((b - 64) / 4) and 0xf0 or above takes the
// next eight bytes as a double (NaN, infinities and huge values included). The op byte decides
// how the command runs: processed, through the edit slot, the mouse slot, the mode slot, or as a
// checkpoint, revert, keypoint, label or parameter request.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/arbn_edit.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/ars_edit.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_edit {

constexpr uint8_t kEditCommandMode = 0xe8;

// The commands of each kind: its own codes, then generic ones and codes no editor knows.
inline const std::vector<int> &codes_of(int id) {
    static const std::vector<int> arbn = {14010, 14011, 14012, 14013, 14014, 14015, 1, 2, 3, 0, 5};
    static const std::vector<int> ars = {5034, 5035, 5036, 5037, 5038, 5039, 5040, 5041, 5042,
                                         5043, 5044, 5045, 5046, 5047, 5048, 5049, 5050, 1, 2, 3};
    static const std::vector<int> sketch = {26001, 26002, 26003, 26004, 26005, 26006, 26007,
                                            26008, 26009, 26010, 26011, 26012, 26013, 26014,
                                            26015, 26016, 26017, 26018, 26019, 26020, 1, 2, 0};
    return id == ID_ARBN ? arbn : id == ID_ARS ? ars : sketch;
}

// A unit cube of six planes.
inline void *make_arbn() {
    auto *a = static_cast<rt_arbn_internal *>(zu_calloc(1, sizeof(rt_arbn_internal), "fuzz arbn"));
    a->magic = RT_ARBN_INTERNAL_MAGIC;
    a->neqn = 6;
    a->eqn = static_cast<plane_t *>(zu_calloc(6, sizeof(plane_t), "fuzz eqn"));
    for (int i = 0; i < 6; i++) {
        a->eqn[i][i / 2] = (i % 2) ? -1.0 : 1.0;
        a->eqn[i][3] = (i % 2) ? 0.0 : 1.0;
    }
    return a;
}

// Three curves of three points, each closed on its first point.
inline void *make_ars() {
    auto *a = static_cast<rt_ars_internal *>(zu_calloc(1, sizeof(rt_ars_internal), "fuzz ars"));
    a->magic = RT_ARS_INTERNAL_MAGIC;
    a->ncurves = 3;
    a->pts_per_curve = 3;
    a->curves = static_cast<fastf_t **>(zu_calloc(4, sizeof(fastf_t *), "fuzz curves"));
    const double shape[4][2] = {{0, 0}, {2, 0}, {0, 2}, {0, 0}};
    for (int i = 0; i < 3; i++) {
        a->curves[i] = static_cast<fastf_t *>(zu_calloc(12, sizeof(fastf_t), "fuzz curve"));
        for (int j = 0; j < 4; j++) VSET(&a->curves[i][3 * j], shape[j][0], shape[j][1], i);
    }
    return a;
}

inline void add_segment(rt_sketch_internal *s, void *seg) {
    rt_curve &c = s->curve;
    c.segment = static_cast<void **>(zu_realloc(c.segment, (c.count + 1) * sizeof(void *), "fuzz segs"));
    c.reverse = static_cast<int *>(zu_realloc(c.reverse, (c.count + 1) * sizeof(int), "fuzz rev"));
    c.segment[c.count] = seg;
    c.reverse[c.count] = 0;
    c.count++;
}

// Four vertices with a line, an arc, a full circle, a Bezier, a NURB and a line to a vertex the
// sketch lacks.
inline void *make_sketch() {
    auto *s = static_cast<rt_sketch_internal *>(zu_calloc(1, sizeof(rt_sketch_internal), "fuzz sketch"));
    s->magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(s->u_vec, 1, 0, 0);
    VSET(s->v_vec, 0, 1, 0);
    s->vert_count = 4;
    s->verts = static_cast<point2d_t *>(zu_calloc(4, sizeof(point2d_t), "fuzz verts"));
    V2SET(s->verts[1], 2, 0);
    V2SET(s->verts[2], 2, 2);
    V2SET(s->verts[3], 0, 2);
    auto line = [&](int a, int b) {
        auto *l = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "curve segment"));
        l->magic = CURVE_LSEG_MAGIC;
        l->start = a;
        l->end = b;
        add_segment(s, l);
    };
    auto arc = [&](int a, int b, double r) {
        auto *c = static_cast<carc_seg *>(zu_calloc(1, sizeof(carc_seg), "curve segment"));
        c->magic = CURVE_CARC_MAGIC;
        c->start = a;
        c->end = b;
        c->radius = r;
        c->center = -1;
        add_segment(s, c);
    };
    line(0, 1);
    arc(1, 2, 1.5);
    arc(3, 0, -1);
    auto *b = static_cast<bezier_seg *>(zu_calloc(1, sizeof(bezier_seg), "curve segment"));
    b->magic = CURVE_BEZIER_MAGIC;
    b->degree = 2;
    b->ctl_points = static_cast<int *>(zu_calloc(3, sizeof(int), "bsg->ctl_points"));
    b->ctl_points[0] = 2;
    b->ctl_points[1] = 3;
    b->ctl_points[2] = 0;
    add_segment(s, b);
    auto *n = static_cast<nurb_seg *>(zu_calloc(1, sizeof(nurb_seg), "curve segment"));
    n->magic = CURVE_NURB_MAGIC;
    n->order = 2;
    n->pt_type = 66;
    n->c_size = 2;
    n->ctl_points = static_cast<int *>(zu_calloc(2, sizeof(int), "nsg->ctl_points"));
    n->ctl_points[1] = 2;
    n->k.magic = NMG_KNOT_VECTOR_MAGIC;
    n->k.k_size = 4;
    n->k.knots = static_cast<fastf_t *>(zu_calloc(4, sizeof(fastf_t), "nsg->k.knots"));
    n->k.knots[2] = n->k.knots[3] = 1.0;
    add_segment(s, n);
    line(3, 9);
    return s;
}

// Reads the bytes of the command stream.
struct Reader {
    const uint8_t *p;
    size_t left;
    bool byte(uint8_t &b) {
        if (!left) return false;
        b = *p++;
        left--;
        return true;
    }
    double value() {
        uint8_t b = 0;
        if (!byte(b)) return 0.0;
        if (b < 0xf0 || left < 8) return (static_cast<int>(b) - 64) / 4.0;
        double d;
        memcpy(&d, p, 8);
        p += 8;
        left -= 8;
        return d;
    }
};

inline void run_commands(const uint8_t *data, size_t size) {
    static zview view;
    static bool ready = false;
    if (!ready) {
        zv_init(&view, nullptr);
        view.gv_coord = 'm';
        zv_update(&view);
        ready = true;
    }
    Reader in{data, size};
    uint8_t kind = 0;
    if (!in.byte(kind)) return;
    const int id = (kind % 3 == 0) ? ID_ARBN : (kind % 3 == 1) ? ID_ARS : ID_SKETCH;
    const bool with_view = (kind & 4) == 0;

    rt_edit *s = rt_edit_create(nullptr, nullptr, nullptr, with_view ? &view : nullptr);
    RT_DB_INTERNAL_INIT(&s->internal);
    s->internal.idb_major_type = 1;
    s->internal.idb_type = id;
    s->internal.idb_functab = &OBJ[id];
    s->internal.idb_ptr = (id == ID_ARBN) ? make_arbn() : (id == ID_ARS) ? make_ars() : make_sketch();
    const rt_edit_functab &row = EDOBJ[id];
    s->prim_state = row.ft_prim_edit_create(s);
    s->prim_state_type = id;
    if (kind & 8) {
        s->local2base = 10.0;
        s->base2local = 0.1;
    }

    const std::vector<int> &codes = codes_of(id);
    for (int n = 0; n < 64; n++) {
        uint8_t op = 0, code = 0, count = 0;
        if (!in.byte(op) || !in.byte(code) || !in.byte(count)) break;
        rt_edit_set_edflag(s, codes[code % codes.size()]);
        const int nvals = count % (RT_EDIT_MAXPARA + 1);
        for (int i = 0; i < nvals; i++) s->e_para[i] = in.value();
        s->e_inpara = nvals;
        s->model_coords = (op >> 4) & 1;
        s->snap = (op >> 5) & 1;
        if ((op >> 6) & 1) {
            s->e_mvalid = 1;
            VSET(s->e_mpoint, s->e_para[0], s->e_para[1], s->e_para[2]);
        }
        switch (op % 10) {
            case 0: case 1: case 2:
                rt_edit_process(s);
                break;
            case 3:
                row.ft_edit(s);
                break;
            case 4: {
                const vect_t mouse = {s->e_para[0], s->e_para[1], 0.0};
                row.ft_edit_xy(s, mouse);
                break;
            }
            case 5:
                row.ft_set_edit_mode(s, s->edflag);
                break;
            case 6:
                rt_edit_checkpoint(s);
                break;
            case 7:
                rt_edit_revert(s);
                break;
            case 8: {
                point_t kp;
                rt_get_solid_keypoint(s, &kp, &s->keypoint_name, s->path_mat);
                if (row.ft_edit_labels) {
                    rt_point_labels pl[4];
                    row.ft_edit_labels(nullptr, nullptr, pl, 1 + nvals % 4, s->path_mat, s, nullptr);
                }
                break;
            }
            default: {
                fastf_t vals[RT_EDIT_MAXPARA];
                if (row.ft_edit_get_params) row.ft_edit_get_params(s, s->edflag, vals);
                const edit_menu_row *menu = row.ft_menu_item ? row.ft_menu_item(nullptr) : nullptr;
                if (menu && menu[1].menu_func) menu[1 + code % 2].menu_func(s, s->edflag);
                break;
            }
        }
        zu_vls_trunc(s->msgs, 0);
    }
    // The edited record must still be one the library can store.
    rt_edit_checkpoint(s);
    rt_edit_destroy(s);
}

// Builds command-mode inputs for the seeds.
struct CommandWriter {
    std::vector<uint8_t> bytes;
    explicit CommandWriter(uint8_t kind) : bytes{kEditCommandMode, kind} {}
    // One command: how it runs (op), its index in codes_of(), its values.
    CommandWriter &cmd(uint8_t op, uint8_t code, std::vector<double> vals = {}) {
        bytes.push_back(op);
        bytes.push_back(code);
        bytes.push_back(static_cast<uint8_t>(vals.size()));
        for (double v : vals) {
            const double small = v * 4.0 + 64.0;
            if (small >= 0.0 && small < 240.0 && small == static_cast<int>(small)) {
                bytes.push_back(static_cast<uint8_t>(small));
            } else {
                bytes.push_back(0xf0);
                uint8_t raw[8];
                memcpy(raw, &v, 8);
                bytes.insert(bytes.end(), raw, raw + 8);
            }
        }
        return *this;
    }
};

// The seeds of the command mode and of the metaball and grip parameter texts, written into
// `dir`; false when a file cannot be written.
inline bool write_seeds(const std::string &dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Kinds: 0 ARBN, 1 ARS, 2 sketch; 4 adds "no view", 8 centimetres.
    seeds.push_back({"gen_edit_arbn", CommandWriter(0)
                                          .cmd(0, 0, {2}).cmd(0, 2, {0, 0, 2}).cmd(0, 1, {3})
                                          .cmd(0, 3, {0, 0, 90}).cmd(6, 0).cmd(0, 4, {0, 3, 4, 10})
                                          .cmd(7, 0).cmd(0, 5).cmd(9, 1).cmd(4, 7, {0.5, 0.5})
                                          .bytes});
    seeds.push_back({"gen_edit_ars", CommandWriter(1)
                                         .cmd(0, 0, {2, 0, 9}).cmd(0, 1).cmd(0, 4).cmd(6, 0)
                                         .cmd(0, 8).cmd(0, 16).cmd(0, 7, {1, 1, 1}).cmd(7, 0)
                                         .cmd(0, 14, {2}).cmd(0, 6).cmd(0, 11, {0, 0, 5})
                                         .cmd(0, 13).cmd(8, 12, {1}).cmd(4, 5, {0.1, 0.2})
                                         .bytes});
    seeds.push_back({"gen_edit_sketch", CommandWriter(2)
                                            .cmd(0, 10, {0, 0.25}).cmd(0, 10, {1, 0.5})
                                            .cmd(0, 10, {3, 0.5}).cmd(0, 11, {2, 0, 1, 2})
                                            .cmd(0, 2, {6}).cmd(0, 12, {5, 0, 0, 1, 2, 2})
                                            .cmd(0, 13, {4, 3, 1, 2, 3}).cmd(0, 2, {1})
                                            .cmd(0, 15).cmd(0, 16, {2}).cmd(0, 17, {0, 0.1})
                                            .cmd(0, 18, {0, 0, 0, 1, 0, 0, 1, 1, 0})
                                            .cmd(0, 7, {0}).cmd(0, 0, {0}).cmd(0, 7)
                                            .cmd(0, 14, {5, 5}).cmd(0, 9, {1, 1, 0, 4, 99})
                                            .cmd(0, 19).cmd(0, 8).cmd(4, 0, {0.2, 0.3})
                                            .cmd(0, 0).cmd(0, 3, {1, 1}).bytes});
    seeds.push_back({"gen_edit_sketch_cm_noview", CommandWriter(2 + 4 + 8)
                                                      .cmd(0, 2, {1}).cmd(0, 3, {1, -1})
                                                      .cmd(0, 4, {0, 3}).cmd(0, 5, {0, 2, 1, 1, 0})
                                                      .cmd(0, 6, {0, 1, 2, 3}).cmd(5, 1)
                                                      .bytes});
    const char *metaball = "method: 1\nthreshold: 0.5\npoint[0]: 1 2 3 field_strength=2 blobbiness=1\n"
                           "point[1]: 4 5 6\npoint[2: 1\n";
    const char *grip = "Center: 1 2 3\r\nNormal: 0 0 1\r\nMagnitude: 5\r\n";
    seeds.push_back({"gen_metaball_text", std::vector<uint8_t>(metaball, metaball + strlen(metaball))});
    seeds.push_back({"gen_grip_text", std::vector<uint8_t>(grip, grip + strlen(grip))});
    bool ok = true;
    for (const auto &seed : seeds) {
        FILE *fp = fopen((dir + "/" + seed.first).c_str(), "wb");
        ok = fp && fwrite(seed.second.data(), 1, seed.second.size(), fp) == seed.second.size() && ok;
        if (fp) fclose(fp);
    }
    return ok;
}

}  // namespace fuzz_edit
