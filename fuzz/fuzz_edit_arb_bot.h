#pragma once
// The ARB and BoT command mode of the edit-parameter fuzz program: the input picks a small ARB
// (one of the five forms) and a small BoT, then runs a stream of editor commands, menu choices,
// mouse edits, context operations and shape operations on them with arbitrary numbers.
//
// Input: the mode byte, then commands of one opcode byte, a value-count byte and values. A value
// is one byte k: k < 0xf0 gives the small number (k - 120) / 4, 0xf0..0xfe an extreme number
// (NaN, infinities, 1e300, ...), 0xff eight raw bytes of a double.

#include <math.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/bot_edit.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <string>

namespace fuzz_edit_arb_bot {

// The first byte of an input of this mode.
constexpr uint8_t kModeByte = 0x01;

class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    double number() {
        const uint8_t k = byte();
        if (k < 0xf0) return (static_cast<int>(k) - 120) / 4.0;
        static const double kExtreme[15] = {
            NAN,          INFINITY,      -INFINITY,    1e300, -1e300, 1e-300, 0.0, -0.0,
            2147483648.0, -2147483649.0, 4294967296.0, 1e19,  255.5,  0.5,    7.0};
        if (k < 0xff) return kExtreme[k - 0xf0];
        double d = 0;
        for (size_t i = 0; i < sizeof(d); i++) reinterpret_cast<uint8_t *>(&d)[i] = byte();
        return d;
    }

  private:
    const uint8_t *p_;
    const uint8_t *end_;
};

inline zview *view() {
    static zview v;
    static bool ready = false;
    if (!ready) {
        zv_init(&v, nullptr);
        zv_update(&v);
        ready = true;
    }
    return &v;
}

inline const zn_tol *tol() {
    static const zn_tol t = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    return &t;
}

// An unbound context that holds `ptr` as an object of type `id`, with its editor state.
inline rt_edit *context(int id, void *ptr) {
    rt_edit *s = rt_edit_create(nullptr, nullptr, tol(), view());
    RT_DB_INTERNAL_INIT(&s->internal);
    s->internal.idb_major_type = 1;
    s->internal.idb_minor_type = id;
    s->internal.idb_type = id;
    s->internal.idb_functab = &OBJ[id];
    s->internal.idb_ptr = ptr;
    if (EDOBJ[id].ft_prim_edit_create) {
        s->prim_state = EDOBJ[id].ft_prim_edit_create(s);
        s->prim_state_type = id;
    }
    return s;
}

// Host callbacks: a fixed-vertex label from the input, and quiet handlers for the other keys.
inline int g_fixv_label = 1;
inline int host_key(int, const char **, void *, void *) {
    return g_fixv_label;
}
inline void register_hosts(rt_edit *s) {
    for (int key : {10, 20, 30, 40, 50, RT_EDIT_KEY_ARB_ROTFACE, RT_EDIT_KEY_ARB_MENU,
                    RT_EDIT_KEY_ARB_FIXV, ECMD_BOT_PICKT, ECMD_BOT_MODE, ECMD_BOT_ORIENT,
                    ECMD_BOT_THICK, ECMD_BOT_FMODE, ECMD_BOT_FLAGS})
        rt_edit_map_clbk_set(s->callbacks, key, 0, host_key, nullptr);
}

// One of the five ARB forms around the unit box.
inline rt_arb_internal *small_arb(int form) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "fuzz arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const double box[8][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1},
                              {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
    for (int i = 0; i < 8; i++) VMOVE(arb->pt[i], box[i]);
    switch (form) {
        case 7:
            VMOVE(arb->pt[7], arb->pt[4]);
            break;
        case 6:
            VMOVE(arb->pt[5], arb->pt[4]);
            VMOVE(arb->pt[7], arb->pt[6]);
            break;
        case 5:
            for (int i = 5; i < 8; i++) VMOVE(arb->pt[i], arb->pt[4]);
            break;
        case 4:
            VMOVE(arb->pt[3], arb->pt[0]);
            for (int i = 5; i < 8; i++) VMOVE(arb->pt[i], arb->pt[4]);
            break;
        default:
            break;
    }
    return arb;
}

// A closed tetrahedron, in plate mode when `plate`.
inline rt_bot_internal *small_bot(bool plate) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "fuzz bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = plate ? RT_BOT_PLATE : RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 4;
    bot->num_faces = 4;
    bot->vertices = static_cast<fastf_t *>(zu_malloc(12 * sizeof(fastf_t), "fuzz bot vertices"));
    const fastf_t v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(bot->vertices, v, sizeof(v));
    bot->faces = static_cast<int *>(zu_malloc(12 * sizeof(int), "fuzz bot faces"));
    const int f[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    memcpy(bot->faces, f, sizeof(f));
    if (plate) {
        bot->thickness = static_cast<fastf_t *>(zu_calloc(4, sizeof(fastf_t), "fuzz thickness"));
        bot->face_mode = zu_bitv_new(4);
    }
    return bot;
}

inline void take_values(Reader &in, rt_edit *s) {
    const int n = in.byte() % 8;
    for (int i = 0; i < n; i++) s->e_para[i] = in.number();
    s->e_inpara = n;
}

constexpr int kArbCodes[] = {1, 2, 3, 4009, 4010, 4011, 4012, 4013, 4014, 4015, 7};
constexpr int kBotCodes[] = {1,     2,     3,     30061, 30062, 30063, 30064, 30065, 30066, 30067,
                             30068, 30069, 30070, 30071, 30072, 30073, 30074, 30075, 30076, 30077};

// Runs the menu row `pick` of the menu (submenus reached through key 70 are not followed).
inline void menu_row(rt_edit *s, const edit_menu_row *menu, int pick) {
    int n = 0;
    while (menu[n + 1].menu_string[0]) n++;
    if (n == 0) return;
    const edit_menu_row &row = menu[1 + pick % n];
    if (row.menu_func) row.menu_func(s, row.menu_arg);
}

inline void arb_commands(Reader &in, rt_edit *s) {
    auto *arb = static_cast<rt_arb_internal *>(s->internal.idb_ptr);
    for (int step = 0; step < 48 && in.more(); step++) {
        const uint8_t op = in.byte();
        switch (op % 10) {
            case 0:
            case 1:
            case 2: {
                s->edflag = kArbCodes[in.byte() % (sizeof(kArbCodes) / sizeof(int))];
                if (auto *st = static_cast<rt_arb8_edit *>(s->prim_state))
                    st->edit_index = static_cast<int8_t>(in.byte());
                take_values(in, s);
                rt_edit_process(s);
                break;
            }
            case 3: {
                const vect_t mouse = {in.number(), in.number(), 0};
                s->edflag = kArbCodes[in.byte() % (sizeof(kArbCodes) / sizeof(int))];
                EDOBJ[ID_ARB8].ft_edit_xy(s, mouse);
                break;
            }
            case 4:
                menu_row(s, EDOBJ[ID_ARB8].ft_menu_item(nullptr), in.byte());
                break;
            case 5: {
                const std::string a = std::to_string(in.number()), b = std::to_string(in.number()),
                                  c = std::to_string(in.number());
                const char *argv[] = {"cmd", a.c_str(), b.c_str(), c.c_str()};
                const int argc = 3 + (in.byte() & 1);
                if (op & 0x10)
                    rt_arb_f_eqn(s, argc + 1 > 4 ? 4 : argc + 1, argv);
                else
                    rt_arb_edgedir(s, argc, argv);
                break;
            }
            case 6: {
                zu_vls msg = ZU_VLS_EMPTY;
                plane_t planes[7];
                memset(planes, 0, sizeof(planes));
                rt_arb_calc_planes(nullptr, arb, 8, planes, tol());
                fastf_t pt[3] = {in.number(), in.number(), in.number()};
                rt_arb_edit(&msg, arb, (op & 0x10) ? s : nullptr, in.byte() % 10,
                            static_cast<int8_t>(in.byte()), op & 0x20, pt, planes, tol());
                zu_vls_free(&msg);
                break;
            }
            case 7: {
                plane_t planes[7];
                memset(planes, 0, sizeof(planes));
                const int face = (in.byte() << 8) | in.byte();
                if (op & 0x10)
                    arb_extrude(arb, face, tol(), planes, in.number());
                else
                    arb_mirror_face_axis(arb, planes, face, (op & 0x20) ? "y" : "x", tol());
                break;
            }
            case 8: {
                char perm[6] = {0};
                const int len = in.byte() % 6;
                for (int i = 0; i < len; i++) perm[i] = static_cast<char>('0' + in.byte() % 10);
                arb_permute(arb, perm, tol());
                break;
            }
            default:
                g_fixv_label = static_cast<int8_t>(in.byte());
                break;
        }
    }
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_ARB8].ft_edit_write_params(&text, &s->internal, tol(), 1.0);
    EDOBJ[ID_ARB8].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), tol(), 1.0);
    EDOBJ[ID_ARB8].ft_menu_str(&text, &s->internal, tol());
    EDOBJ[ID_ARB8].ft_edit_axes_pos(s, &s->internal);
    zu_vls_free(&text);
}

inline void bot_commands(Reader &in, rt_edit *s) {
    for (int step = 0; step < 48 && in.more(); step++) {
        const uint8_t op = in.byte();
        s->edflag = kBotCodes[in.byte() % (sizeof(kBotCodes) / sizeof(int))];
        switch (op % 4) {
            case 0:
            case 1:
                take_values(in, s);
                rt_edit_process(s);
                break;
            case 2: {
                const vect_t mouse = {in.number(), in.number(), 0};
                EDOBJ[ID_BOT].ft_edit_xy(s, mouse);
                if (op & 0x10) rt_edit_process(s);
                break;
            }
            default: {
                fastf_t vals[RT_EDIT_MAXPARA];
                EDOBJ[ID_BOT].ft_edit_get_params(s, s->edflag, vals);
                int nlines = 0;
                point_t lines[6];
                rt_point_labels labels[3];
                mat_t idn;
                MAT_IDN(idn);
                EDOBJ[ID_BOT].ft_edit_labels(&nlines, lines, labels, 3, idn, s, tol());
                break;
            }
        }
    }
}

// Runs the mode on the input after its mode byte.
inline void run(const uint8_t *data, size_t size) {
    Reader in(data, size);
    const uint8_t setup = in.byte();
    rt_edit *arb_s = context(ID_ARB8, small_arb(4 + setup % 5));
    register_hosts(arb_s);
    if (setup & 0x10) rt_edit_set_opt(arb_s, "type", (setup & 0x20) ? "arb8" : "5");
    rt_edit *bot_s = context(ID_BOT, small_bot(setup & 0x40));
    register_hosts(bot_s);
    if (setup & 0x80)
        bot_commands(in, bot_s);
    else
        arb_commands(in, arb_s);
    rt_edit_destroy(arb_s);
    rt_edit_destroy(bot_s);
}

}  // namespace fuzz_edit_arb_bot
