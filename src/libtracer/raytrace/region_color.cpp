// Colours of prepared regions from the region-id colour tables.

#include <tracer/db.h>
#include <tracer/mem.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>

namespace {

// Colours the region from the first entry of the table that covers its id; true when one did.
bool color_from(const struct mater *mp, struct region *regp) {
    for (; mp; mp = mp->next) {
        if (regp->reg_regionid < mp->low || regp->reg_regionid > mp->high) continue;
        regp->reg_mater.ma_color[0] = (float)((mp->r + 0.5) / 255.0);
        regp->reg_mater.ma_color[1] = (float)((mp->g + 0.5) / 255.0);
        regp->reg_mater.ma_color[2] = (float)((mp->b + 0.5) / 255.0);
        regp->reg_mater.ma_color_valid = 1;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

void db_mater_color_region(struct db_i *dbip, struct region *regp) {
    if (!regp) {
        zu_log("db_mater_color_region(NULL)\n");
        return;
    }
    if (!dbip) return;
    RT_CK_DBI(dbip);
    ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
    if (color_from(dbip->i->dbi_materials, regp)) return;
    color_from(rt_material_head(), regp);
}

void rt_region_color_map(struct region *regp) {
    if (!regp) {
        zu_log("rt_region_color_map(NULL)\n");
        return;
    }
    ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
    color_from(rt_material_head(), regp);
}

}  // extern "C"
