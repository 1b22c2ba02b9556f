// Point-cloud point helpers: format strings, setters and the point list.

#include <geocmd/pnts_util.h>

#include <cstring>
#include <type_traits>

#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// The members of one point kind, reached through its record type.
template <typename P>
struct members {
    // Each flag is settled at compile time by asking whether the record type has a member of that
    // name. The setters and the copy test it with if constexpr, so code touching a member that a
    // kind lacks is never compiled for that kind.
    static constexpr bool has_c = requires(P p) { p.c; };
    static constexpr bool has_s = requires(P p) { p.s; };
    static constexpr bool has_n = requires(P p) { p.n; };
};

// Calls fn with a typed null pointer of the kind's record; false for an unknown kind.
template <typename Fn>
bool with_kind(rt_pnt_type type, Fn &&fn) {
    // The pointer only carries the record type into fn and is never followed; callers take its
    // type and cast their real pointer to it. A new kind needs a case here, or the setters, the
    // allocation and the copy will do nothing for it.
    switch (type) {
        case RT_PNT_TYPE_PNT: fn(static_cast<pnt *>(nullptr)); return true;
        case RT_PNT_TYPE_COL: fn(static_cast<pnt_color *>(nullptr)); return true;
        case RT_PNT_TYPE_SCA: fn(static_cast<pnt_scale *>(nullptr)); return true;
        case RT_PNT_TYPE_COL_SCA: fn(static_cast<pnt_color_scale *>(nullptr)); return true;
        case RT_PNT_TYPE_NRM: fn(static_cast<pnt_normal *>(nullptr)); return true;
        case RT_PNT_TYPE_COL_NRM: fn(static_cast<pnt_color_normal *>(nullptr)); return true;
        case RT_PNT_TYPE_SCA_NRM: fn(static_cast<pnt_scale_normal *>(nullptr)); return true;
        case RT_PNT_TYPE_COL_SCA_NRM: fn(static_cast<pnt_color_scale_normal *>(nullptr)); return true;
        default: return false;
    }
}

// Index of a letter in a three-letter group, or -1.
int axis(char key, const char *group) {
    // The position in the group doubles as the array index, so 'y' in "xyz" gives 1. Callers treat
    // -1 as a letter to ignore.
    for (int i = 0; i < 3; ++i)
        if (key == group[i]) return i;
    return -1;
}

}  // namespace

// The table is indexed by the kind itself, which is a sum of bits: 1 for colour, 2 for scale, 4
// for normal. Kind 6 is therefore scale plus normal, "xyzijks". Null marks an unknown kind, and
// other functions here use that as their validity test.
extern "C" const char *_ged_pnt_default_fmt_str(rt_pnt_type type) {
    static const char *const fmts[] = {"xyz",     "xyzrgb",    "xyzs",    "xyzsrgb",
                                       "xyzijk",  "xyzijkrgb", "xyzijks", "xyzijksrgb"};
    if (type < RT_PNT_TYPE_PNT || type > RT_PNT_TYPE_COL_SCA_NRM) return nullptr;
    return fmts[type];
}

// No compile-time test is needed, as each kind has a position. A null point, a foreign letter or
// an unknown kind leaves everything unchanged.
extern "C" void _ged_pnt_v_set(void *point, rt_pnt_type type, char key, fastf_t val) {
    int i = axis(key, "xyz");
    if (!point || i < 0) return;
    with_kind(type, [&](auto *tag) { static_cast<decltype(tag)>(point)->v[i] = val; });
}

extern "C" void _ged_pnt_c_set(void *point, rt_pnt_type type, char key, fastf_t val) {
    int i = axis(key, "rgb");
    if (!point || i < 0) return;
    with_kind(type, [&](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        // For a kind without colour this compiles to nothing, so the call is silently ignored. The
        // scale and normal setters work the same way.
        if constexpr (members<P>::has_c) static_cast<P *>(point)->c.zuc_rgb[i] = val;
    });
}

extern "C" void _ged_pnt_s_set(void *point, rt_pnt_type type, char key, fastf_t val) {
    if (!point || key != 's') return;
    with_kind(type, [&](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        if constexpr (members<P>::has_s) static_cast<P *>(point)->s = val;
    });
}

extern "C" void _ged_pnt_n_set(void *point, rt_pnt_type type, char key, fastf_t val) {
    int i = axis(key, "ijk");
    if (!point || i < 0) return;
    with_kind(type, [&](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        if constexpr (members<P>::has_n) static_cast<P *>(point)->n[i] = val;
    });
}

// Works out the kind from the letters present, in whatever order they stand. The three position
// letters are required, and the colour and normal groups count only when complete: "xyzrg" is a
// plain point, while "xyzijks" gives 2 + 4 = 6.
extern "C" rt_pnt_type _ged_pnts_fmt_type(const char *fmt) {
    if (!fmt || !*fmt) return RT_PNT_UNKNOWN;
    auto all = [fmt](const char *letters) {
        for (const char *l = letters; *l; ++l)
            if (!std::strchr(fmt, *l)) return false;
        return true;
    };
    if (!all("xyz")) return RT_PNT_UNKNOWN;
    int type = 0;
    if (all("rgb")) type |= 1;
    if (std::strchr(fmt, 's')) type |= 2;
    if (all("ijk")) type |= 4;
    return static_cast<rt_pnt_type>(type);
}

// Chooses a kind from the count of numbers per point alone. Six fits both colour and normal, and
// seven fits scale with either of them, so those two cases log which reading was taken. Five and
// eight fit no kind.
extern "C" rt_pnt_type _ged_pnts_fmt_guess(int numcnt) {
    switch (numcnt) {
        case 3: return RT_PNT_TYPE_PNT;
        case 4: return RT_PNT_TYPE_SCA;
        case 6:
            zu_log("Warning - found 6 numbers, which is ambiguous - assuming RT_PNT_TYPE_NRM.  To "
                   "read in as RT_PNT_TYPE_COL, specify the format string \"xyzrgb\"\n");
            return RT_PNT_TYPE_NRM;
        case 7:
            zu_log("Warning - found 7 numbers, which is ambiguous - assuming RT_PNT_TYPE_COL_SCA.  "
                   "To read in as RT_PNT_TYPE_SCA_NRM, specify the format string \"xyzijks\"\n");
            return RT_PNT_TYPE_COL_SCA;
        case 9: return RT_PNT_TYPE_COL_NRM;
        case 10: return RT_PNT_TYPE_COL_SCA_NRM;
        default: return RT_PNT_UNKNOWN;
    }
}

extern "C" int _ged_pnts_fmt_match(rt_pnt_type type, int numcnt) {
    const char *fmt = _ged_pnt_default_fmt_str(type);
    if (!fmt || numcnt < 3 || numcnt > 10) return 0;
    // There is one letter per number, so the length of the format is the count expected. Six
    // numbers match both "xyzrgb" and "xyzijk"; this only confirms a kind and cannot tell the two
    // apart.
    return static_cast<int>(std::strlen(fmt)) == numcnt ? 1 : 0;
}

extern "C" void _ged_pnts_init_head_pnt(struct rt_pnts_internal *pnts) {
    // An unknown kind returns quietly before the assertion, so a missing head record is fatal only
    // for a valid cloud.
    if (!pnts || !_ged_pnt_default_fmt_str(pnts->type)) return;
    ZU_ASSERT(pnts->point);
    // Every record begins with its list link.
    ZU_LIST_INIT(static_cast<struct zu_list *>(pnts->point));
}

// The record comes back zeroed, its list link included, and belongs to the caller. An unknown kind
// never reaches the allocation and gives null.
extern "C" void *_ged_pnts_new_pnt(rt_pnt_type type) {
    void *made = nullptr;
    with_kind(type, [&](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        made = zu_calloc(1, sizeof(P), "point record");
    });
    return made;
}

// Both pointers are used as list links, so the record's own kind cannot be checked here. The
// caller must have made it with the cloud's type.
extern "C" void _ged_pnts_add(struct rt_pnts_internal *pnts, void *point) {
    if (!pnts || !_ged_pnt_default_fmt_str(pnts->type)) return;
    ZU_ASSERT(pnts->point);
    ZU_ASSERT(point);
    zu_list_append(static_cast<struct zu_list *>(pnts->point), static_cast<struct zu_list *>(point));
}

// Copies the members but not the list link, so the copy is on no list and belongs to the caller.
// The given type must be the one the source record was made with, since it decides which members
// are read.
extern "C" void *_ged_pnts_dup(void *point, rt_pnt_type type) {
    if (!point) return nullptr;
    void *made = _ged_pnts_new_pnt(type);
    if (!made) return nullptr;
    with_kind(type, [&](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        const P *src = static_cast<const P *>(point);
        P *dst = static_cast<P *>(made);
        for (int i = 0; i < 3; ++i) dst->v[i] = src->v[i];
        if constexpr (members<P>::has_c) dst->c = src->c;
        if constexpr (members<P>::has_s) dst->s = src->s;
        if constexpr (members<P>::has_n)
            for (int i = 0; i < 3; ++i) dst->n[i] = src->n[i];
    });
    return made;
}
