// Point clouds from parallel arrays of positions, colours, scales and normals.

#include <stddef.h>

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/pnts.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/color.h>
#include <zu/malloc.h>

#include "prim/record.h"

namespace {

// These bits add up to the type number: type 5 is colour 1 plus normal 4, a point with both but no
// scale.
constexpr int kHasColor = 1;
constexpr int kHasScale = 2;
constexpr int kHasNormal = 4;
// The largest size_t can never be a real member offset, so it marks an absent member without
// clashing with one.
constexpr size_t kNone = (size_t)-1;

// Where the members of each kind's point record lie (kNone where the kind lacks one).
struct PointLayout {
    size_t size;
    size_t color;
    size_t scale;
    size_t normal;
};

#define PNT_LAYOUT(T, c, s, n) {sizeof(struct T), c, s, n}
// The type number is the index, so the rows must stay in bit-sum order. Row 6, for example, is
// scale 2 plus normal 4.
const PointLayout kLayouts[8] = {
    PNT_LAYOUT(pnt, kNone, kNone, kNone),
    PNT_LAYOUT(pnt_color, offsetof(pnt_color, c), kNone, kNone),
    PNT_LAYOUT(pnt_scale, kNone, offsetof(pnt_scale, s), kNone),
    PNT_LAYOUT(pnt_color_scale, offsetof(pnt_color_scale, c), offsetof(pnt_color_scale, s), kNone),
    PNT_LAYOUT(pnt_normal, kNone, kNone, offsetof(pnt_normal, n)),
    PNT_LAYOUT(pnt_color_normal, offsetof(pnt_color_normal, c), kNone,
               offsetof(pnt_color_normal, n)),
    PNT_LAYOUT(pnt_scale_normal, kNone, offsetof(pnt_scale_normal, s),
               offsetof(pnt_scale_normal, n)),
    PNT_LAYOUT(pnt_color_scale_normal, offsetof(pnt_color_scale_normal, c),
               offsetof(pnt_color_scale_normal, s), offsetof(pnt_color_scale_normal, n)),
};
#undef PNT_LAYOUT

// An array must be given exactly when the kind has its member.
bool matches(const void *array, int type, int bit) {
    // Both sides are reduced to bool, so a surplus array is refused just like a missing one. With
    // type 3, a non-null normals array gives true against false.
    return (array != nullptr) == ((type & bit) != 0);
}

}  // namespace

extern "C" {

int mk_pnts(struct rt_wdb *wdbp, const char *name, int type, size_t count,
            const fastf_t *positions, const unsigned char *colors, const fastf_t *scales,
            const fastf_t *normals, fastf_t default_scale) {
    // All argument checks run before the first allocation, so these returns leave nothing to free.
    // A null writer is reported as -1 here.
    if (!wdbp || !name) return -1;
    // This also keeps type within the eight rows of kLayouts.
    if (type < RT_PNT_TYPE_PNT || type > RT_PNT_TYPE_COL_SCA_NRM) return -1;
    if (!positions && count != 0) return -1;
    // The match is required even when count is 0, although positions may then be null.
    if (!matches(colors, type, kHasColor) || !matches(scales, type, kHasScale) ||
        !matches(normals, type, kHasNormal))
        return -1;

    const PointLayout &layout = kLayouts[type];
    auto *pnts = new_record<rt_pnts_internal>(RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal");
    pnts->scale = default_scale;
    pnts->type = (rt_pnt_type)type;
    pnts->count = count;
    // The head has the size of a full record but serves only as the list's anchor; it holds no
    // point and is not included in count.
    auto *head = static_cast<struct zu_list *>(zu_calloc(1, layout.size, "pnts head"));
    ZU_LIST_INIT(head);
    pnts->point = head;

    for (size_t i = 0; i < count; i++) {
        auto *node = static_cast<unsigned char *>(zu_calloc(1, layout.size, "pnt"));
        // Every record begins with its link and then the position.
        auto *pos = reinterpret_cast<fastf_t *>(node + offsetof(struct pnt, v));
        // Point i takes three consecutive numbers, so point 2 reads positions[6] to positions[8].
        // Values stay in the caller's units; the factor goes to wdb_export.
        VMOVE(pos, &positions[3 * i]);
        if (layout.color != kNone)
            zu_color_from_rgb_chars(reinterpret_cast<struct zu_color *>(node + layout.color),
                                    &colors[3 * i]);
        if (layout.scale != kNone) *reinterpret_cast<fastf_t *>(node + layout.scale) = scales[i];
        if (layout.normal != kNone)
            VMOVE(reinterpret_cast<fastf_t *>(node + layout.normal), &normals[3 * i]);
        // Adding at the tail keeps the list in the order of the input arrays.
        zu_list_insert(head, reinterpret_cast<struct zu_list *>(node));
    }
    return wdb_export(wdbp, name, pnts, ID_PNTS, mk_conv2mm);
}

}  // extern "C"
