#pragma once
// Test scenes of spheres and boxes written with the database writing library, prepared for ray
// tracing and bound to their shaders, with a log capture and a shooter that shades through
// viewshade.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>

#include "log_capture.h"
#include "../../../tests/support/scratch_registry.h"

// The log capture of the utility library's tests, with the searches these tests use.
class CapturedLog : public LogCapture {
  public:
    bool has(const std::string &s) const { return text().find(s) != std::string::npos; }
    size_t count(const std::string &s) const {
        size_t n = 0;
        for (size_t at = text().find(s); at != std::string::npos; at = text().find(s, at + 1)) n++;
        return n;
    }
};

// A scratch directory removed with everything in it at the end of the test, or at the latest
// when the process that made it exits.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/zarvik-shade-XXXXXX";
        const char *d = mkdtemp(tmpl);
        dir_ = d ? d : "/tmp";
        if (d) zarvik_test::ScratchRegistry::get().add(dir_);
    }
    ~ScratchDir() {
        if (dir_ == "/tmp") return;
        std::error_code ec;
        if (getpid() == owner_) std::filesystem::remove_all(dir_, ec);
        zarvik_test::ScratchRegistry::get().drop(dir_);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_;
    pid_t owner_ = getpid();
};

// The process's registry, filled once: a record can be registered only once.
inline struct mfuncs **registry() {
    static struct mfuncs *head = nullptr;
    static bool filled = [] {
        optical_shader_init(&head);
        return true;
    }();
    (void)filled;
    return &head;
}

// One region of a test scene: a sphere (radius > 0) or a box from lo to hi.
struct RegionSpec {
    std::string name;
    double center[3];
    double radius;
    const char *shader;  // null: no shader text
    const char *args;
    bool has_rgb;
    unsigned char rgb[3];
    double hi[3] = {0, 0, 0};  // for a box, center is the low corner
};

// A scene written to a scratch database, prepared, and with every region bound to its shader.
class Scene {
  public:
    explicit Scene(const std::vector<RegionSpec> &specs, bool setup = true) {
        const std::string db = dir_.path("scene.g");
        struct rt_wdb *wdbp = wdb_fopen(db.c_str());
        EXPECT_NE(wdbp, nullptr);
        mk_id(wdbp, "shade test");
        struct zu_list members;
        ZU_LIST_INIT(&members);
        for (const RegionSpec &s : specs) {
            const std::string solid = s.name + ".s";
            if (s.radius > 0)
                EXPECT_EQ(mk_sph(wdbp, solid.c_str(), s.center, s.radius), 0);
            else
                EXPECT_EQ(mk_rpp(wdbp, solid.c_str(), s.center, s.hi), 0);
            EXPECT_EQ(mk_region1(wdbp, s.name.c_str(), solid.c_str(), s.shader, s.args,
                                 s.has_rgb ? s.rgb : nullptr),
                      0);
            mk_addmember(s.name.c_str(), &members, nullptr, 'u');
        }
        EXPECT_EQ(mk_comb(wdbp, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
        wdb_close(wdbp);
        char title[128];
        rtip_ = rt_dirbuild(db.c_str(), title, sizeof(title));
        EXPECT_NE(rtip_, nullptr);
        EXPECT_EQ(rt_gettree(rtip_, "all"), 0);
        rt_prep_parallel(rtip_, 1);
        memset(&resource_, 0, sizeof(resource_));
        rt_init_resource(&resource_, 0, rtip_);
        if (setup) {
            for (const RegionSpec &s : specs) results_.push_back(mlib_setup(registry(), region(s.name), rtip_));
        }
    }
    ~Scene() {
        for (struct zu_list *lp = rtip_->rti_regions.forw; lp != &rtip_->rti_regions; lp = lp->forw) {
            auto *rp = reinterpret_cast<struct region *>(lp);
            if (rp->reg_mfuncs) mlib_free(rp);
        }
        light_cleanup();
        rt_free_rti(rtip_);
        rt_clean_resource_basic(nullptr, &resource_);
    }
    struct rt_i *rtip() { return rtip_; }
    int result(size_t i) const { return results_.at(i); }
    struct region *region(const std::string &name) {
        for (struct zu_list *lp = rtip_->rti_regions.forw; lp != &rtip_->rti_regions; lp = lp->forw) {
            auto *rp = reinterpret_cast<struct region *>(lp);
            std::string full = rp->reg_name ? rp->reg_name : "";
            if (full == name || full == "/all/" + name) return rp;
        }
        ADD_FAILURE() << "no region " << name;
        return nullptr;
    }
    // A ready application for one ray, with the shading callbacks.
    struct application app(const double *pt, const double *dir) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_rt_i = rtip_;
        ap.a_resource = &resource_;
        ap.a_hit = shade_hit;
        ap.a_miss = shade_miss;
        ap.a_onehit = 1;
        ap.a_refrac_index = 1.0;
        ap.a_ray.magic = RT_RAY_MAGIC;
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = pt[k];
            ap.a_ray.r_dir[k] = dir[k];
        }
        return ap;
    }
    // The shaded colour along a ray, or the background.
    std::vector<double> shade(const double *pt, const double *dir) {
        struct application ap = app(pt, dir);
        rt_shootray(&ap);
        return {ap.a_color[0], ap.a_color[1], ap.a_color[2]};
    }
    static int shade_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
        struct partition *pp = PartHeadp->pt_forw;
        for (; pp != PartHeadp; pp = pp->pt_forw)
            if (pp->pt_outhit->hit_dist >= 0.0) break;
        if (pp == PartHeadp) return shade_miss(ap);
        struct shadework sw;
        memset(&sw, 0, sizeof(sw));
        sw.sw_refract_index = 1.0;
        sw.sw_seg_list = segs;
        for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
        viewshade(ap, pp, &sw);
        for (int k = 0; k < 3; k++) ap->a_color[k] = sw.sw_color[k];
        ap->a_user = 1;
        return 1;
    }
    static int shade_miss(struct application *ap) {
        for (int k = 0; k < 3; k++) ap->a_color[k] = background[k];
        ap->a_user = 0;
        return 0;
    }

  private:
    ScratchDir dir_;
    struct rt_i *rtip_ = nullptr;
    struct resource resource_;
    std::vector<int> results_;
};

inline RegionSpec sphere(const std::string &name, double x, double y, double z, double r,
                         const char *shader, const char *args = nullptr) {
    return RegionSpec{name, {x, y, z}, r, shader, args, false, {0, 0, 0}};
}

inline RegionSpec coloured(RegionSpec s, unsigned char r, unsigned char g, unsigned char b) {
    s.has_rgb = true;
    s.rgb[0] = r;
    s.rgb[1] = g;
    s.rgb[2] = b;
    return s;
}

inline struct phong_specific *phong_of(struct region *rp) {
    return static_cast<struct phong_specific *>(rp->reg_udata);
}
inline struct light_specific *light_of(struct region *rp) {
    return static_cast<struct light_specific *>(rp->reg_udata);
}
