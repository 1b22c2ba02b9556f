// Vector lists: chunk chains of drawing commands, their bounds, checks, copies, byte form,
// and colour-keyed blocks of chains.

#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "block_region.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Two doubles (a point's x and y) handled side by side: a lower bound takes a value below it, an
// upper bound a value above it, each lane as `a < b ? a : b` and `a > b ? a : b` do.
#ifdef __SSE2__
using xy_pair = __m128d;
inline xy_pair xy_load(const double *p) { return _mm_loadu_pd(p); }
inline void xy_store(double *p, xy_pair v) { _mm_storeu_pd(p, v); }
inline xy_pair xy_min(xy_pair a, xy_pair b) { return _mm_min_pd(a, b); }
inline xy_pair xy_max(xy_pair a, xy_pair b) { return _mm_max_pd(a, b); }
inline xy_pair xy_plus_zero(xy_pair a) { return _mm_add_pd(a, _mm_setzero_pd()); }
#else
struct xy_pair {
    double v[2];
};
inline xy_pair xy_load(const double *p) { return {{p[0], p[1]}}; }
inline void xy_store(double *p, xy_pair a) {
    p[0] = a.v[0];
    p[1] = a.v[1];
}
inline xy_pair xy_min(xy_pair a, xy_pair b) {
    return {{a.v[0] < b.v[0] ? a.v[0] : b.v[0], a.v[1] < b.v[1] ? a.v[1] : b.v[1]}};
}
inline xy_pair xy_max(xy_pair a, xy_pair b) {
    return {{a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1]}};
}
inline xy_pair xy_plus_zero(xy_pair a) { return {{a.v[0] + 0.0, a.v[1] + 0.0}}; }
#endif

zv_vlist *chunk_of(zu_list *l) {
    return reinterpret_cast<zv_vlist *>(l);
}
const zv_vlist *chunk_of(const zu_list *l) {
    return reinterpret_cast<const zv_vlist *>(l);
}

// Bytes of a chunk that its first commands fill: the header, the codes and the first points.
constexpr size_t kChunkFrontBytes = offsetof(zv_vlist, pt) + 16 * sizeof(point_t);

// Chunks are cut from regions of their own: a drawing of many objects takes them by the ten
// thousand. A chunk from anywhere else (callers may make their own) is a heap block.
block_kind g_chunk_kind = {sizeof(zv_vlist), "zv_vlist", true, 0};
thread_local block_cursor t_chunks = {&g_chunk_kind, nullptr, false};

// A chunk from the front of the free list, or a fresh zero-filled one when the list has none.
zv_vlist *take_chunk(zu_list *fl) {
    zv_vlist *vp;
    if (fl && fl->forw && !ZU_LIST_IS_EMPTY(fl)) {
        vp = chunk_of(fl->forw);
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        zu_list_dequeue(&vp->l);
        // Chunks are mostly taken one after another for the next chain: the front of the next
        // one is asked for now, long before its first commands are written into it
        if (fl->forw != fl) {
            const char *next = reinterpret_cast<const char *>(fl->forw);
            for (size_t off = 0; off < kChunkFrontBytes; off += 64) __builtin_prefetch(next + off, 1);
        }
    } else {
        block_region *r = nullptr;
        vp = static_cast<zv_vlist *>(block_take(&t_chunks, &r));
        vp->l.magic = ZV_VLIST_MAGIC;
    }
    vp->nused = 0;
    return vp;
}

// The rare step of an append, kept out of line so that storing into a chunk with room saves no
// registers: a chunk is taken and linked at the end of the chain.
[[gnu::noinline]] zv_vlist *start_chunk(zu_list *fl, zu_list *h) {
    zv_vlist *vp = take_chunk(fl);
    zu_list_insert(h, &vp->l);
    return vp;
}

// Moves every element of src to the end of dst; src is left empty.
void move_all(zu_list *dst, zu_list *src) {
    if (ZU_LIST_IS_EMPTY(src)) return;
    zu_list *first = src->forw;
    zu_list *last = src->back;
    first->back = dst->back;
    dst->back->forw = first;
    last->forw = dst;
    dst->back = last;
    ZU_LIST_INIT(src);
}

void widen(point_t bmin, point_t bmax, const point_t p, double pad) {
    for (int i = 0; i < 3; i++) {
        const double l = p[i] - pad, h = p[i] + pad;
        bmin[i] = l < bmin[i] ? l : bmin[i];
        bmax[i] = h > bmax[i] ? h : bmax[i];
    }
}

// Codes whose point is part of the bounds as it is, and codes without a position, outside a
// display-space block.
constexpr uint32_t kBoundedPoints = 1u << ZV_VLIST_LINE_MOVE | 1u << ZV_VLIST_LINE_DRAW |
                                    1u << ZV_VLIST_POLY_MOVE | 1u << ZV_VLIST_POLY_DRAW |
                                    1u << ZV_VLIST_POLY_END | 1u << ZV_VLIST_TRI_MOVE |
                                    1u << ZV_VLIST_TRI_DRAW | 1u << ZV_VLIST_TRI_END;
constexpr uint32_t kNoPosition = 1u << ZV_VLIST_POLY_START | 1u << ZV_VLIST_POLY_VERTNORM |
                                 1u << ZV_VLIST_TRI_START | 1u << ZV_VLIST_TRI_VERTNORM |
                                 1u << ZV_VLIST_POINT_SIZE | 1u << ZV_VLIST_LINE_WIDTH |
                                 1u << ZV_VLIST_DISPLAY_END;

// The bit of a code in a set of codes; all bits for a negative or invalid code.
uint32_t code_bit(int c) {
    const unsigned u = (unsigned)c;
    return u <= ZV_VLIST_CMD_MAX ? 1u << u : ~0u;
}

// Two values of one bound that compare equal but differ in their bits: zeros of both signs,
// where the one met first is kept.
bool differ_in_sign(double a, double b) {
    return a == b && std::signbit(a) != std::signbit(b);
}

// Widens lo/hi by the points of a chunk that holds only bounded points, in one pass over the
// chunk that also gathers the set of its codes (into *codes, whatever the outcome). The even and
// the odd commands go into two running boxes, so that each comparison does not wait for the one
// before; x and y are compared side by side. Each step is what `widen` does with no padding: a
// lower bound takes a point below it, an upper bound takes the point plus zero above it (which
// makes a negative zero positive). Returns false, with lo/hi unchanged, when the chunk holds
// other codes or the two boxes could not be merged into what one box widened in command order
// gives.
bool widen_by_points(point_t lo, point_t hi, const zv_vlist *vp, uint32_t *codes) {
    const size_t n = vp->nused;
    xy_pair xy_lo0 = xy_load(lo), xy_hi0 = xy_load(hi);
    xy_pair xy_lo1 = xy_lo0, xy_hi1 = xy_hi0;
    double z_lo0 = lo[2], z_hi0 = hi[2];
    double z_lo1 = z_lo0, z_hi1 = z_hi0;
    uint32_t seen = 0;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        seen |= code_bit(vp->cmd[i]) | code_bit(vp->cmd[i + 1]);
        const fastf_t *a = vp->pt[i], *b = vp->pt[i + 1];
        const xy_pair pa = xy_load(a), pb = xy_load(b);
        xy_lo0 = xy_min(pa, xy_lo0);
        xy_hi0 = xy_max(xy_plus_zero(pa), xy_hi0);
        xy_lo1 = xy_min(pb, xy_lo1);
        xy_hi1 = xy_max(xy_plus_zero(pb), xy_hi1);
        const double za = a[2], zb = b[2], zah = za + 0.0, zbh = zb + 0.0;
        z_lo0 = za < z_lo0 ? za : z_lo0;
        z_hi0 = zah > z_hi0 ? zah : z_hi0;
        z_lo1 = zb < z_lo1 ? zb : z_lo1;
        z_hi1 = zbh > z_hi1 ? zbh : z_hi1;
    }
    if (i < n) {
        seen |= code_bit(vp->cmd[i]);
        const fastf_t *a = vp->pt[i];
        const xy_pair pa = xy_load(a);
        xy_lo0 = xy_min(pa, xy_lo0);
        xy_hi0 = xy_max(xy_plus_zero(pa), xy_hi0);
        const double za = a[2], zah = za + 0.0;
        z_lo0 = za < z_lo0 ? za : z_lo0;
        z_hi0 = zah > z_hi0 ? zah : z_hi0;
    }
    *codes = seen;
    if (seen & ~kBoundedPoints) return false;
    double l0[2], h0[2], l1[2], h1[2];
    xy_store(l0, xy_lo0);
    xy_store(h0, xy_hi0);
    xy_store(l1, xy_lo1);
    xy_store(h1, xy_hi1);
    if (differ_in_sign(l0[0], l1[0]) || differ_in_sign(l0[1], l1[1]) ||
        differ_in_sign(z_lo0, z_lo1) || differ_in_sign(h0[0], h1[0]) ||
        differ_in_sign(h0[1], h1[1]) || differ_in_sign(z_hi0, z_hi1))
        return false;
    lo[0] = l1[0] < l0[0] ? l1[0] : l0[0];
    lo[1] = l1[1] < l0[1] ? l1[1] : l0[1];
    lo[2] = z_lo1 < z_lo0 ? z_lo1 : z_lo0;
    hi[0] = h1[0] > h0[0] ? h1[0] : h0[0];
    hi[1] = h1[1] > h0[1] ? h1[1] : h0[1];
    hi[2] = z_hi1 > z_hi0 ? z_hi1 : z_hi0;
    return true;
}

uint32_t get_be32(const unsigned char *b) {
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

}  // namespace

extern "C" {

void zv_vlist_append(zu_list *fl, zu_list *h, const point_t p, int c) {
    ZU_CK_MAGIC(h, ZU_LIST_HEAD_MAGIC, "zu_list");
    zv_vlist *vp = chunk_of(h->back);
    if (ZU_LIST_IS_EMPTY(h) || vp->nused >= ZV_VLIST_CHUNK) [[unlikely]]
        vp = start_chunk(fl, h);
    const size_t n = vp->nused;
    vp->pt[n][0] = p[0];
    vp->pt[n][1] = p[1];
    vp->pt[n][2] = p[2];
    vp->cmd[n] = c;
    vp->nused = n + 1;
}

size_t zv_vlist_cmd_cnt(zu_list *h) {
    if (!h) return 0;
    size_t n = 0;
    for (zu_list *l = h->forw; l && l != h; l = l->forw) n += chunk_of(l)->nused;
    return n;
}

int zv_vlist_bbox(zu_list *h, point_t bmin, point_t bmax, size_t *len, int *disp) {
    size_t done = 0;
    int in_display = 0;
    int display_seen = 0;
    // The box grows in locals, which the points cannot alias, and is stored on return
    point_t lo, hi;
    VMOVE(lo, bmin);
    VMOVE(hi, bmax);
    for (zu_list *l = h->forw; l && l != h; l = l->forw) {
        const zv_vlist *vp = chunk_of(l);
        if (!in_display) {
            // Most chunks of a drawing hold only lines, polygons and triangles
            uint32_t codes = 0;
            if (widen_by_points(lo, hi, vp, &codes)) {
                done += vp->nused;
                continue;
            }
            if ((codes & ~(kBoundedPoints | kNoPosition)) == 0) {
                for (size_t i = 0; i < vp->nused; i++)
                    if (kBoundedPoints >> vp->cmd[i] & 1) widen(lo, hi, vp->pt[i], 0.0);
                done += vp->nused;
                continue;
            }
        }
        for (size_t i = 0; i < vp->nused; i++) {
            int c = vp->cmd[i];
            if (c > ZV_VLIST_CMD_MAX) {
                VMOVE(bmin, lo);
                VMOVE(bmax, hi);
                if (len) *len = done;
                if (disp) *disp = display_seen;
                return c;
            }
            if (in_display) {
                if (c == ZV_VLIST_DISPLAY_END) in_display = 0;
                continue;
            }
            switch (c) {
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_POLY_END:
                case ZV_VLIST_TRI_MOVE:
                case ZV_VLIST_TRI_DRAW:
                case ZV_VLIST_TRI_END:
                    widen(lo, hi, vp->pt[i], 0.0);
                    break;
                case ZV_VLIST_POINT_DRAW:
                    widen(lo, hi, vp->pt[i], 1.0);
                    break;
                case ZV_VLIST_DISPLAY_BEGIN:
                    widen(lo, hi, vp->pt[i], 1.0);
                    in_display = 1;
                    display_seen = 1;
                    break;
                default:  // normals, sizes, widths and display ends carry no position
                    break;
            }
        }
        done += vp->nused;
    }
    VMOVE(bmin, lo);
    VMOVE(bmax, hi);
    if (len) *len = done;
    if (disp) *disp = display_seen;
    return 0;
}

const char *zv_vlist_get_cmd_description(int c) {
    static const char *const names[] = {"line move ", "line draw ", "poly start", "poly move ",
                                        "poly draw ", "poly end  ", "poly vnorm", "tri start",
                                        "tri move",   "tri draw",   "tri end",    "tri vnorm",
                                        "point draw"};
    if (c < 0 || c > ZV_VLIST_POINT_DRAW) return "**unknown*";
    return names[c];
}

size_t zv_ck_vlist(zu_list *h) {
    size_t n = 0;
    for (zu_list *l = h->forw; l != h; l = l->forw) {
        zv_vlist *vp = chunk_of(l);
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        for (size_t i = 0; i < vp->nused; i++) {
            int c = vp->cmd[i];
            const fastf_t *p = vp->pt[i];
            if (!std::isfinite(p[0])) {
                zu_log("  %s (%g, %g, %g)\n", zv_vlist_get_cmd_description(c), p[0], p[1], p[2]);
                zu_bomb("zv_ck_vlist() bad coordinate value\n");
            }
            if (c < 0 || c > ZV_VLIST_CMD_MAX) {
                zu_log("cmd = x%x (%d.)\n", c, c);
                zu_bomb("zv_ck_vlist() bad vlist command\n");
            }
            if (!std::isfinite(p[1]) || !std::isfinite(p[2])) {
                zu_log("  %s (%g, %g, %g)\n", zv_vlist_get_cmd_description(c), p[0], p[1], p[2]);
                zu_bomb("zv_ck_vlist() bad coordinate value\n");
            }
            n++;
        }
    }
    return n;
}

void zv_vlist_copy(zu_list *fl, zu_list *dst, const zu_list *src) {
    for (const zu_list *l = src->forw; l != src; l = l->forw) {
        const zv_vlist *vp = chunk_of(l);
        for (size_t i = 0; i < vp->nused; i++) zv_vlist_append(fl, dst, vp->pt[i], vp->cmd[i]);
    }
}

void zv_vlist_cleanup(zu_list *hd) {
    ZU_ASSERT(hd != NULL);
    if (!hd->forw) {
        ZU_LIST_INIT(hd);
        return;
    }
    while (!ZU_LIST_IS_EMPTY(hd)) {
        zv_vlist *vp = chunk_of(hd->forw);
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        zu_list_dequeue(&vp->l);
        vp->l.magic = 0;
        if (block_region *r = block_region_of(vp))
            block_give_back(&t_chunks, r, vp);
        else
            zu_free(vp, "zv_vlist");
    }
}

void zv_vlist_export(zu_vls *out, const zu_list *h, const char *name) {
    ZU_CK_MAGIC(out, ZU_VLS_MAGIC, "zu_vls");
    if (!name) name = "";
    size_t n = zv_vlist_cmd_cnt(const_cast<zu_list *>(h));
    size_t namelen = strlen(name);
    size_t total = 25 * n + namelen + 7;

    zu_vls_trunc(out, 0);
    // Room for a terminator past the form keeps the string valid for zu_vls_addr.
    zu_vls_extend(out, total + 1);
    zu_vls_setlen(out, total);
    unsigned char *buf = reinterpret_cast<unsigned char *>(zu_vls_addr(out));

    uint32_t n32 = (uint32_t)n;
    buf[0] = (unsigned char)(n32 >> 24);
    buf[1] = (unsigned char)(n32 >> 16);
    buf[2] = (unsigned char)(n32 >> 8);
    buf[3] = (unsigned char)n32;
    zu_strlcpym(reinterpret_cast<char *>(buf + 4), name, namelen + 1, "zv_vlist_export");

    unsigned char *codes = buf + 5 + namelen;
    unsigned char *pts = codes + n;
    for (const zu_list *l = h->forw; l != h; l = l->forw) {
        const zv_vlist *vp = chunk_of(l);
        for (size_t i = 0; i < vp->nused; i++) {
            *codes++ = (unsigned char)vp->cmd[i];
            zu_cv_htond(pts, vp->pt[i], 3);
            pts += 24;
        }
    }
    // The two bytes past the content carry nothing; keep them defined.
    pts[0] = 0;
    pts[1] = 0;
}

int zv_vlist_import(zu_list *fl, zu_list *dst, zu_vls *name_out, const unsigned char *buf,
                    size_t len) {
    ZU_CK_MAGIC(name_out, ZU_VLS_MAGIC, "zu_vls");
    if (!buf || len < 5) return -1;

    // The byte form comes from a cache: every length it claims is checked against the buffer.
    const void *nul = memchr(buf + 4, 0, len - 4);
    if (!nul) return -1;
    size_t namelen = (size_t)(static_cast<const unsigned char *>(nul) - (buf + 4));
    size_t n = get_be32(buf);
    size_t head = 4 + namelen + 1;
    if (n > (SIZE_MAX - head) / 25 || head + 25 * n > len) return -1;

    zu_vls_strcpy(name_out, reinterpret_cast<const char *>(buf + 4));
    if (n == 0) return 0;

    ZU_CK_MAGIC(dst, ZU_LIST_HEAD_MAGIC, "zu_list");
    const unsigned char *codes = buf + head;
    const unsigned char *pts = codes + n;
    for (size_t i = 0; i < n; i++) {
        point_t p;
        zu_cv_ntohd(p, pts + 24 * i, 3);
        zv_vlist_append(fl, dst, p, (int)codes[i]);
    }
    return 0;
}

void zv_vlist_rpp(zu_list *fl, zu_list *dst, const point_t min, const point_t max) {
    const double mx = min[0], my = min[1], mz = min[2];
    const double Mx = max[0], My = max[1], Mz = max[2];
    const struct {
        double x, y, z;
        int c;
    } steps[16] = {
        {mx, my, mz, ZV_VLIST_LINE_MOVE}, {mx, My, mz, ZV_VLIST_LINE_DRAW},
        {mx, My, Mz, ZV_VLIST_LINE_DRAW}, {mx, my, Mz, ZV_VLIST_LINE_DRAW},
        {mx, my, mz, ZV_VLIST_LINE_DRAW}, {Mx, my, mz, ZV_VLIST_LINE_DRAW},
        {Mx, My, mz, ZV_VLIST_LINE_DRAW}, {Mx, My, Mz, ZV_VLIST_LINE_DRAW},
        {Mx, my, Mz, ZV_VLIST_LINE_DRAW}, {Mx, my, mz, ZV_VLIST_LINE_DRAW},
        {mx, My, mz, ZV_VLIST_LINE_MOVE}, {Mx, My, mz, ZV_VLIST_LINE_DRAW},
        {mx, my, Mz, ZV_VLIST_LINE_MOVE}, {Mx, my, Mz, ZV_VLIST_LINE_DRAW},
        {mx, My, Mz, ZV_VLIST_LINE_MOVE}, {Mx, My, Mz, ZV_VLIST_LINE_DRAW},
    };
    for (const auto &s : steps) {
        point_t p = {s.x, s.y, s.z};
        zv_vlist_append(fl, dst, p, s.c);
    }
}

zv_vlblock *zv_vlblock_init(zu_list *free_vlist_hd, int max) {
    ZU_ASSERT(free_vlist_hd != NULL);
    if (!free_vlist_hd->forw) ZU_LIST_INIT(free_vlist_hd);
    // Slots 0 and 1 are always filled below, so a smaller block is never made.
    if (max < 2) max = 2;

    zv_vlblock *vbp = static_cast<zv_vlblock *>(zu_calloc(1, sizeof(zv_vlblock), "zv_vlblock"));
    vbp->magic = ZV_VLBLOCK_MAGIC;
    vbp->max = (size_t)max;
    vbp->head = static_cast<zu_list *>(zu_calloc(vbp->max, sizeof(zu_list), "head[]"));
    vbp->rgb = static_cast<long *>(zu_calloc(vbp->max, sizeof(long), "rgb[]"));
    for (size_t i = 0; i < vbp->max; i++) ZU_LIST_INIT(&vbp->head[i]);
    vbp->free_vlist_hd = free_vlist_hd;
    vbp->rgb[0] = 0xffff00;
    vbp->rgb[1] = 0xffffff;
    vbp->nused = 2;
    return vbp;
}

void zv_vlblock_free(zv_vlblock *vbp) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    // Every chain goes back to the free list, black ones (key 0) included: their chunks would
    // otherwise be lost with the head array.
    for (size_t i = 0; i < vbp->nused; i++) move_all(vbp->free_vlist_hd, &vbp->head[i]);
    zu_free(vbp->head, "head[]");
    zu_free(vbp->rgb, "rgb[]");
    vbp->magic = 0;
    zu_free(vbp, "zv_vlblock");
}

zu_list *zv_vlblock_find(zv_vlblock *vbp, int r, int g, int b) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    const long key = (long)(r & 255) << 16 | (long)(g & 255) << 8 | (long)(b & 255);
    for (;;) {
        for (size_t i = 0; i < vbp->nused; i++)
            if (vbp->rgb[i] == key) return &vbp->head[i];
        if (vbp->nused < vbp->max) {
            vbp->rgb[vbp->nused] = key;
            return &vbp->head[vbp->nused++];
        }

        // Grow both arrays; the chains are re-linked to their heads' new addresses.
        size_t old_max = vbp->max;
        size_t new_max = old_max * 2;
        zu_list *heads = static_cast<zu_list *>(zu_calloc(new_max, sizeof(zu_list), "head[]"));
        long *rgb = static_cast<long *>(zu_calloc(new_max, sizeof(long), "rgb[]"));
        for (size_t i = 0; i < new_max; i++) ZU_LIST_INIT(&heads[i]);
        for (size_t i = 0; i < old_max; i++) {
            rgb[i] = vbp->rgb[i];
            move_all(&heads[i], &vbp->head[i]);
        }
        zu_free(vbp->head, "head[]");
        zu_free(vbp->rgb, "rgb[]");
        vbp->head = heads;
        vbp->rgb = rgb;
        vbp->max = new_max;
    }
}

void zv_plot_vlblock(FILE *fp, zv_vlblock *vbp) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    for (size_t i = 0; i < vbp->nused; i++) {
        const long key = vbp->rgb[i];
        if (key == 0 || ZU_LIST_IS_EMPTY(&vbp->head[i])) continue;
        plot3_pl_color(fp, (int)((key >> 16) & 255), (int)((key >> 8) & 255), (int)(key & 255));
        zv_vlist_to_uplot(fp, &vbp->head[i]);
    }
}

void zv_vlist_to_uplot(FILE *fp, const zu_list *h) {
    for (const zu_list *l = h->forw; l != h; l = l->forw) {
        const zv_vlist *vp = chunk_of(l);
        for (size_t i = 0; i < vp->nused; i++) {
            switch (vp->cmd[i]) {
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_TRI_MOVE:
                    plot3_pdv_3move(fp, vp->pt[i]);
                    break;
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_POLY_END:
                case ZV_VLIST_TRI_DRAW:
                case ZV_VLIST_TRI_END:
                    plot3_pdv_3cont(fp, vp->pt[i]);
                    break;
                case ZV_VLIST_POLY_START:
                case ZV_VLIST_TRI_START:
                    break;
                default:
                    zu_log("zv_vlist_to_uplot: unknown vlist cmd x%x\n", vp->cmd[i]);
                    break;
            }
        }
    }
}

}  // extern "C"
