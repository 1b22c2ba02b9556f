/*
 * Builds a small model on disk, loads it for ray tracing and shades what single rays meet.
 * Constructing a VolScene loads and prepares the geometry, but shaders are bound only by setup(),
 * which has to come before a shot that should be shaded. shoot() passes a Shot through a_uptr;
 * hit() finds the first partition in front of the ray, runs viewshade and stores the result. Rays
 * that a shader fires with the same application settings come back into hit(), and the depth
 * counter keeps them from overwriting the first record. The transmission flag and frame number are
 * shared by all scenes.
 */
#pragma once
// Scenes for the volume and vegetation shaders: solids and regions (with air codes) written with
// the database writing library into a scratch database, prepared with or without air regions and
// bound to their shaders. A shot records the shading record of the first partition as its shader
// left it, and the colour the ray brought back.

#include <zu/magic.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shade_fixture.h"

struct VolRegion {
    std::string name;
    std::vector<std::pair<char, std::string>> members;  // operation ('u', '-', '+') and solid
    const char *shader;
    const char *args;
    int air = 0;
    // Not owned: the bytes must stay valid until the VolScene constructor has written the region.
    // Null gives the region no colour.
    const unsigned char *rgb = nullptr;
};

// Covers the common case of a region made from one solid, entered as a single union member.
inline VolRegion vol_region(const std::string &name, const std::string &solid, const char *shader,
                            const char *args, int air, const unsigned char *rgb = nullptr) {
    return VolRegion{name, {{'u', solid}}, shader, args, air, rgb};
}

// What one shot saw at its first partition.
struct Shot {
    bool hit = false;
    struct shadework sw {};
    // in is negative when the ray starts inside the partition.
    double in = 0, out = 0;       // the first partition's distances
    std::string region;           // its region's name
    double color[3] = {0, 0, 0};  // the colour the ray brought back
    // Counts the hit() calls in progress, so it is above 0 while a shader's own rays are traced.
    int depth = 0;
};

class VolScene {
  public:
    VolScene(const std::function<void(struct rt_wdb *)> &solids,
             const std::vector<VolRegion> &regions, bool use_air = true) {
        const std::string db = dir_.path("vol.g");
        struct rt_wdb *wdbp = wdb_fopen(db.c_str());
        EXPECT_NE(wdbp, nullptr);
        mk_id(wdbp, "volume test");
        solids(wdbp);
        // Gathers the regions under one top object, so a single rt_gettree call loads them all.
        // This is also why region names can come back as "/all/name".
        struct zu_list all;
        ZU_LIST_INIT(&all);
        for (const VolRegion &r : regions) {
            struct zu_list members;
            ZU_LIST_INIT(&members);
            for (const auto &m : r.members)
                mk_addmember(m.second.c_str(), &members, nullptr, m.first);
            EXPECT_EQ(mk_comb(wdbp, r.name.c_str(), &members, 1, r.shader, r.args, r.rgb, 1000,
                              r.air, 0, 0, 0, 0, 0),
                      0);
            mk_addmember(r.name.c_str(), &all, nullptr, 'u');
        }
        EXPECT_EQ(mk_comb(wdbp, "all", &all, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
        // The database is closed before rt_dirbuild opens the same file for reading.
        wdb_close(wdbp);
        char title[128];
        rtip_ = rt_dirbuild(db.c_str(), title, sizeof(title));
        EXPECT_NE(rtip_, nullptr);
        // Has to be set before the tree is loaded and prepared, so that the choice about air
        // regions is in force by then.
        rtip_->rti_use_air = use_air ? 1 : 0;
        EXPECT_EQ(rt_gettree(rtip_, "all"), 0);
        rt_prep_parallel(rtip_, 1);
        memset(&resource_, 0, sizeof(resource_));
        rt_init_resource(&resource_, 0, rtip_);
    }
    // Binds every region; the setups' results in region order.
    std::vector<int> setup() {
        std::vector<int> out;
        // The list runs through the regions themselves and ends on reaching its head again. The
        // cast relies on the link being the first member of struct region.
        for (struct zu_list *lp = rtip_->rti_regions.forw; lp != &rtip_->rti_regions; lp = lp->forw)
            out.push_back(mlib_setup(registry(), reinterpret_cast<struct region *>(lp), rtip_));
        return out;
    }
    ~VolScene() {
        for (struct zu_list *lp = rtip_->rti_regions.forw; lp != &rtip_->rti_regions;
             lp = lp->forw) {
            auto *rp = reinterpret_cast<struct region *>(lp);
            // A region has no shader if setup() was never called. Shaders are released while the
            // regions still exist, that is, before rt_free_rti.
            if (rp->reg_mfuncs) mlib_free(rp);
        }
        rt_free_rti(rtip_);
        rt_clean_resource_basic(nullptr, &resource_);
        for (auto &r : threads_) rt_clean_resource_basic(nullptr, r.get());
    }
    // The resource of ray-tracing worker cpu (1 and up), made on first use.
    struct resource *thread_resource(int cpu) {
        while ((int)threads_.size() < cpu) threads_.push_back(nullptr);
        // Worker 1 uses slot 0. Asking for cpu 3 first makes three slots but fills only the last.
        // Holding the resources by pointer keeps their addresses valid when the vector grows.
        std::unique_ptr<struct resource> &r = threads_[cpu - 1];
        if (!r) {
            r = std::make_unique<struct resource>();
            memset(r.get(), 0, sizeof(struct resource));
            rt_init_resource(r.get(), cpu, rtip_);
        }
        return r.get();
    }
    struct rt_i *rtip() {
        return rtip_;
    }
    struct resource *resource() {
        return &resource_;
    }
    // Accepts the bare name or the one with the "/all/" prefix. An unknown name records a test
    // failure and returns null without ending the test.
    struct region *region(const std::string &name) {
        for (struct zu_list *lp = rtip_->rti_regions.forw; lp != &rtip_->rti_regions;
             lp = lp->forw) {
            auto *rp = reinterpret_cast<struct region *>(lp);
            std::string full = rp->reg_name ? rp->reg_name : "";
            if (full == name || full == "/all/" + name) return rp;
        }
        ADD_FAILURE() << "no region " << name;
        return nullptr;
    }
    // The direction is copied as given, without normalising. The application keeps a pointer to
    // shot, which must outlive the ray; hit() also accepts a null one.
    struct application app(const double *pt, const double *dir, Shot *shot) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = rtip_;
        ap.a_resource = &resource_;
        ap.a_hit = hit;
        ap.a_miss = miss;
        ap.a_onehit = 1;
        ap.a_refrac_index = 1.0;
        ap.a_uptr = shot;
        ap.a_ray.magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = pt[k];
            ap.a_ray.r_dir[k] = dir[k];
        }
        return ap;
    }
    Shot shoot(const double *pt, const double *dir, int xmitonly = 0, int frame = 0) {
        Shot shot;
        // hit() is a static callback with no scene object, so these values reach it through static
        // members.
        xmitonly_ = xmitonly;
        frame_ = frame;
        struct application ap = app(pt, dir, &shot);
        rt_shootray(&ap);
        for (int k = 0; k < 3; k++) shot.color[k] = ap.a_color[k];
        return shot;
    }
    static int hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
        // Partitions that end behind the start are skipped: one from -20 to -5 is passed over, one
        // from -5 to 10 is used. If none remains, the ray counts as a miss.
        struct partition *pp = PartHeadp->pt_forw;
        for (; pp != PartHeadp; pp = pp->pt_forw)
            if (pp->pt_outhit->hit_dist >= 0.0) break;
        if (pp == PartHeadp) return miss(ap);
        auto *shot = static_cast<Shot *>(ap->a_uptr);
        // Must be worked out before depth is raised. A ray fired from inside a shader sees depth 1
        // or more, and a later one at depth 0 finds hit already set.
        const bool first = shot && shot->depth == 0 && !shot->hit;
        if (shot) shot->depth++;
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_seg_list = segs;
        // Applies to the first partition only; rays the shader sends on are shaded in full.
        sw.sw_xmitonly = first ? xmitonly_ : 0;
        sw.sw_frame_no = frame_;
        for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
        viewshade(ap, pp, &sw);
        for (int k = 0; k < 3; k++) ap->a_color[k] = sw.sw_color[k];
        // Stored after viewshade returns, so the record includes what the shader changed.
        if (first) {
            shot->hit = true;
            shot->sw = sw;
            shot->in = pp->pt_inhit->hit_dist;
            shot->out = pp->pt_outhit->hit_dist;
            shot->region = pp->pt_regionp->reg_name ? pp->pt_regionp->reg_name : "";
        }
        if (shot) shot->depth--;
        // Tells a shader that fired this ray whether it hit something; miss() sets 0.
        ap->a_user = 1;
        return 1;
    }
    static int miss(struct application *ap) {
        for (int k = 0; k < 3; k++) ap->a_color[k] = background[k];
        ap->a_user = 0;
        return 0;
    }

  private:
    // Each shoot() overwrites both values. A ray traced directly from app() uses whatever the last
    // shoot() left, or 0 if there was none.
    static inline int xmitonly_ = 0;
    static inline int frame_ = 0;
    ScratchDir dir_;
    struct rt_i *rtip_ = nullptr;
    struct resource resource_;
    std::vector<std::unique_ptr<struct resource>> threads_;
};

// A shader text as a zu_vls, for calling setups directly.
class ParamText {
  public:
    explicit ParamText(const char *text) {
        zu_vls_init(&v_);
        zu_vls_strcpy(&v_, text);
    }
    ~ParamText() { zu_vls_free(&v_); }
    struct zu_vls *get() {
        return &v_;
    }

  private:
    struct zu_vls v_;
};

// Searches the linked registry by exact name and returns the registered record itself, not a copy.
inline const struct mfuncs *shader_named(const char *name) {
    for (struct mfuncs *mfp = *registry(); mfp; mfp = mfp->mf_next)
        if (!strcmp(mfp->mf_name, name)) return mfp;
    ADD_FAILURE() << "no shader " << name;
    return nullptr;
}
