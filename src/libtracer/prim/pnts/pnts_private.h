#pragma once
// Where the fields of a point record of each kind lie, and the walk over a cloud's points.

#include <stddef.h>
#include <tracer/prim/pnts.h>
#include <zn/defines.h>
#include <zu/list.h>

namespace pnts {

// The record of a kind: its size and the offsets of colour, scale and normal (-1 when absent).
struct Layout {
    size_t size;
    ptrdiff_t c, s, n;
    size_t v5_bytes;
};

// The layout of a kind, or null for a kind outside 0-7.
inline const Layout *layout(int type) {
    static const Layout table[8] = {
        {sizeof(pnt), -1, -1, -1, 24},
        {sizeof(pnt_color), (ptrdiff_t)offsetof(pnt_color, c), -1, -1, 48},
        {sizeof(pnt_scale), -1, (ptrdiff_t)offsetof(pnt_scale, s), -1, 32},
        {sizeof(pnt_color_scale), (ptrdiff_t)offsetof(pnt_color_scale, c),
         (ptrdiff_t)offsetof(pnt_color_scale, s), -1, 56},
        {sizeof(pnt_normal), -1, -1, (ptrdiff_t)offsetof(pnt_normal, n), 48},
        {sizeof(pnt_color_normal), (ptrdiff_t)offsetof(pnt_color_normal, c), -1,
         (ptrdiff_t)offsetof(pnt_color_normal, n), 72},
        {sizeof(pnt_scale_normal), -1, (ptrdiff_t)offsetof(pnt_scale_normal, s),
         (ptrdiff_t)offsetof(pnt_scale_normal, n), 56},
        {sizeof(pnt_color_scale_normal), (ptrdiff_t)offsetof(pnt_color_scale_normal, c),
         (ptrdiff_t)offsetof(pnt_color_scale_normal, s),
         (ptrdiff_t)offsetof(pnt_color_scale_normal, n), 80},
    };
    return (type >= 0 && type < 8) ? &table[type] : nullptr;
}

// Every record starts with the list link and the position.
inline fastf_t *pos(zu_list *p) {
    return reinterpret_cast<pnt *>(p)->v;
}
inline const fastf_t *pos(const zu_list *p) {
    return reinterpret_cast<const pnt *>(p)->v;
}
template <typename T>
T *field(zu_list *p, ptrdiff_t off) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(p) + off);
}
template <typename T>
const T *field(const zu_list *p, ptrdiff_t off) {
    return reinterpret_cast<const T *>(reinterpret_cast<const char *>(p) + off);
}

// The head of a cloud's list, or null for a cloud without one.
inline zu_list *head(const rt_pnts_internal *pip) {
    return static_cast<zu_list *>(pip->point);
}

}  // namespace pnts
