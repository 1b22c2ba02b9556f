#pragma once
// Reading back what the tire generator wrote: combination members with their operators and
// matrices, attributes, primitive records, and the partitions of one ray through an object.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <zu/avs.h>
#include <zu/malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace tire_test {

/// One member of a combination: its name, its operator ('u', '-', '+') and its matrix (identity
/// when it has none).
struct Member {
    std::string name;
    char op;
    double mat[16];
};

inline void collect_members(const union tree *tp, char op, std::vector<Member> &out) {
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        Member m{tp->tr_l.tl_name, op, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        if (tp->tr_l.tl_mat) std::memcpy(m.mat, tp->tr_l.tl_mat, sizeof m.mat);
        out.push_back(m);
        return;
    }
    const char right = tp->tr_op == OP_SUBTRACT ? '-' : tp->tr_op == OP_INTERSECT ? '+' : 'u';
    collect_members(tp->tr_b.tb_left, op, out);
    collect_members(tp->tr_b.tb_right, right, out);
}

/// The members of the combination name, in order; empty when it is no combination.
inline std::vector<Member> members_of(const db_i *dbip, const std::string &name,
                                      rt_comb_internal *info = nullptr) {
    std::vector<Member> out;
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    if (!dp) return out;
    rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return out;
    if (in.idb_minor_type == ID_COMBINATION) {
        auto *comb = static_cast<rt_comb_internal *>(in.idb_ptr);
        collect_members(comb->tree, 'u', out);
        if (info) {
            info->region_flag = comb->region_flag;
            info->aircode = comb->aircode;
            info->rgb_set = comb->rgb_set;
            std::memcpy(info->rgb, comb->rgb, 3);
        }
    }
    rt_db_free_internal(&in);
    return out;
}

inline std::vector<std::string> member_names(const db_i *dbip, const std::string &name) {
    std::vector<std::string> names;
    for (const Member &m : members_of(dbip, name)) names.push_back(m.name);
    return names;
}

/// The attribute key of object name, or "<absent>".
inline std::string attribute(const db_i *dbip, const std::string &name, const char *key) {
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    if (!dp) return "<no object>";
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    std::string value = "<absent>";
    if (db5_get_attributes(dbip, &avs, dp) == 0) {
        if (const char *v = zu_avs_get(&avs, key)) value = v;
    }
    zu_avs_free(&avs);
    return value;
}

/// A segment of a ray through a region: the region's path and where the ray enters and leaves.
struct Span {
    std::string region;
    double in, out;
};

/// Rays through one object, prepared once (air regions included).
class RayShooter {
  public:
    RayShooter(db_i *dbip, const char *top) : rtip_(rt_i_create(dbip)) {
        std::memset(&res_, 0, sizeof res_);
        if (!rtip_) return;
        rtip_->rti_use_air = 1;  // the air regions are part of what a tire is
        if (rt_gettree(rtip_, top) != 0) return;
        rt_prep(rtip_);
        rt_init_resource(&res_, 1, rtip_);
        ready_ = true;
    }
    ~RayShooter() {
        if (rtip_) rt_free_rti(rtip_);
        if (ready_) rt_clean_resource_basic(nullptr, &res_);
    }
    RayShooter(const RayShooter &) = delete;
    RayShooter &operator=(const RayShooter &) = delete;

    /// The partitions of a ray from origin along dir; empty when the object could not be prepared.
    std::vector<Span> shoot(const point_t origin, const vect_t dir) {
        std::vector<Span> spans;
        if (!ready_) return spans;
        application ap;
        std::memset(&ap, 0, sizeof ap);
        ap.a_rt_i = rtip_;
        ap.a_resource = &res_;
        for (partition *pp = rt_shootray_simple(&ap, origin, dir); pp;) {
            spans.push_back({pp->pt_regionp ? pp->pt_regionp->reg_name : "?",
                             pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist});
            partition *next = pp->pt_forw;
            zu_free(pp->pt_inhit, "hit");
            zu_free(pp->pt_outhit, "hit");
            zu_free(pp, "partition");
            pp = next;
        }
        return spans;
    }

  private:
    rt_i *rtip_;
    resource res_;
    bool ready_ = false;
};

/// The partitions of a ray from origin along dir through the object top.
inline std::vector<Span> shoot(db_i *dbip, const char *top, const point_t origin,
                               const vect_t dir) {
    RayShooter shooter(dbip, top);
    return shooter.shoot(origin, dir);
}

}  // namespace tire_test
