#pragma once
// The worker's settings: one option class per tessellation method, which turns the stored
// key=value text of its method into typed settings, and the record handed to every method.

#include <zg/spsr.h>
#include <zg/tol.h>
#include <zn/defines.h>

#include <string>

#include "method_opts.h"

/// Settings of one tessellation method.
class method_opts {
  public:
    /// The method's one-line title, newline included.
    virtual std::string method_title() = 0;
    /// Help text of the method's keys.
    virtual std::string help_str() = 0;
    /// Applies one key=value pair; unknown keys and unreadable values change nothing.
    virtual int set_var(const std::string &key, const std::string &value) = 0;
    /// Applies every pair the store holds for this class's method.
    virtual void load_opts(facetize_method_opts *store) = 0;
    virtual ~method_opts() = default;

  protected:
    // Calls set_var with every stored pair of the method, in key order.
    void load_method(facetize_method_opts *store, const char *method);
};

/// Settings of the NMG method.
class nmg_opts : public method_opts {
  public:
    nmg_opts();
    std::string method_title() override;
    std::string help_str() override;
    int set_var(const std::string &key, const std::string &value) override;
    void load_opts(facetize_method_opts *store) override;

    struct zn_tol tol;
    struct zg_tess_tol ttol;
    long nmg_debug = 0;
    int max_time = 30;
    int plate_max_time = 1200;
};

/// The sampling settings shared by the CM and SPSR methods, and the values sampling computes.
class sample_opts : public method_opts {
  public:
    std::string method_title() override;
    std::string help_str() override;
    int set_var(const std::string &key, const std::string &value) override;
    void load_opts(facetize_method_opts *store) override;
    /// Copies the sampling part (five settings and four computed values) of another object.
    void set_sample_part(const sample_opts &from);
    /// True when the five settings agree (lengths within 2^-23, counts equal).
    bool same_sampling(const sample_opts &other) const;

    double feature_scale = 0.15;
    double feature_size = 0;
    double d_feature_size = 0;
    int max_sample_time = 30;
    int max_pnts = 200000;
    double obj_bbox_volume = 0;
    double pnts_bbox_volume = 0;
    double target_feature_size = 0;
    double avg_thickness = 0;
};

/// Settings of the continuation method (CM).
class cm_opts : public sample_opts {
  public:
    std::string method_title() override;
    std::string help_str() override;
    int set_var(const std::string &key, const std::string &value) override;
    void load_opts(facetize_method_opts *store) override;

    int max_cycle_time = 30;
    int max_time = 600;
};

/// Settings of the screened Poisson surface reconstruction (SPSR).
class spsr_opts : public sample_opts {
  public:
    spsr_opts();
    std::string method_title() override;
    std::string help_str() override;
    int set_var(const std::string &key, const std::string &value) override;
    void load_opts(facetize_method_opts *store) override;

    struct zg_spsr_options s_opts;
    int max_time = 600;
};

/// The worker's settings record, handed whole to every tessellation method.
struct tess_opts {
    facetize_method_opts method_opts;
    nmg_opts nmg_options;
    cm_opts cm_options;
    spsr_opts spsr_options;
    sample_opts pnt_options;  // the shared sampling settings
};
