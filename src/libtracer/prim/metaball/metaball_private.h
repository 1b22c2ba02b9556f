#pragma once
// Helpers shared by the metaball sources.

#include <tracer/internal.h>
#include <tracer/prim/metaball.h>

namespace metaball {

// The record of `ip`, magic numbers checked (fatal on failure).
inline rt_metaball_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *mb = static_cast<rt_metaball_internal *>(ip->idb_ptr);
    RT_METABALL_CK_MAGIC(mb);
    return mb;
}

// The smallest field strength of the record's points; +infinity without points.
double smallest_strength(const rt_metaball_internal *mb);

// Empties the record's point list, freeing every point.
void free_points(rt_metaball_internal *mb);

}  // namespace metaball

#define METABALL_FOR_EACH_POINT(p, mb)                                                        \
    for (wdb_metaball_pnt *p = (wdb_metaball_pnt *)(mb)->points.forw; &p->l != &(mb)->points; \
         p = (wdb_metaball_pnt *)p->l.forw)
