#pragma once
// The optical shader library: shader records and their registry, the per-hit shading record,
// lights, reflection and refraction, ray-file records and photon maps.

#include <stdint.h>
#include <stdio.h>

#include <shade/export.h>
#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/list.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct mfuncs;
struct shadework;

// ---- Shader records and registry ----------------------------------------------------------------

#define MF_MAGIC 0x55968058u

/// Input bits: what viewshade computes before a shader's render runs.
#define MFI_NORMAL 0x01
#define MFI_UV 0x02
#define MFI_LIGHT 0x04
#define MFI_HIT 0x08
/// zu_printb format of the input bits.
#define MFI_FORMAT "\020\4HIT\3LIGHT\2UV\1NORMAL"

/// The shader computes its own transmission or geometry inside its region.
#define MF_FLAG_PROCEDURAL 0x01

typedef int (*mf_setup_t)(struct region *rp, struct zu_vls *matparm, void **dpp,
                          const struct mfuncs *mfp, struct rt_i *rtip);
typedef int (*mf_render_t)(struct application *ap, const struct partition *pp,
                           struct shadework *swp, void *dp);
typedef void (*mf_print_t)(struct region *rp, void *dp);
typedef void (*mf_free_t)(void *dp);

/// One shader: its name, inputs, flags and four operations.
struct mfuncs {
    uint32_t mf_magic;      ///< MF_MAGIC
    const char *mf_name;    ///< name written in a region's shader string; null ends a table
    struct mfuncs *mf_next; ///< registry link
    int mf_inputs;          ///< MFI_* bits
    int mf_flags;           ///< MF_FLAG_* bits
    mf_setup_t mf_setup;
    mf_render_t mf_render;
    mf_print_t mf_print;
    mf_free_t mf_free;
};

/// Diagnostic bits of the library.
SH_EXPORT extern int optical_debug;
#define OPTICAL_DEBUG_SETUP 0x2
#define OPTICAL_DEBUG_COUNTS 0x4
#define OPTICAL_DEBUG_SHADE 0x10
#define OPTICAL_DEBUG_LIGHT 0x40
#define OPTICAL_DEBUG_REFRACT 0x80
#define OPTICAL_DEBUG_RAYWRITE 0x40000000
#define OPTICAL_DEBUG_RAYPLOT 0x80000000u

/// Non-zero: shade with the photon map (set by the program).
SH_EXPORT extern int PM_Activated;
/// Non-zero: show the photon map's irradiance (set by BuildPhotonMap).
SH_EXPORT extern int PM_Visualize;

/// Registers the built-in shader tables in their fixed order.
SH_EXPORT void optical_shader_init(struct mfuncs **headp);
/// Registers every record of a table in front of the registry.
SH_EXPORT void mlib_add_shader(struct mfuncs **headp, struct mfuncs *mfp1);
/// Binds a region to the shader its material names; the setup's result, or negative.
SH_EXPORT int mlib_setup(struct mfuncs **headp, struct region *rp, struct rt_i *rtip);
/// Releases the region's shader data and unbinds it.
SH_EXPORT void mlib_free(struct region *rp);
/// A shader table loaded from the installation's library folder, or null.
SH_EXPORT struct mfuncs *load_dynamic_shader(const char *material);
/// Generic operations reused by shader tables.
SH_EXPORT int mlib_one(struct region *rp, struct zu_vls *matparm, void **dpp,
                       const struct mfuncs *mfp, struct rt_i *rtip);
SH_EXPORT int mlib_zero(struct application *ap, const struct partition *pp,
                        struct shadework *swp, void *dp);
SH_EXPORT void mlib_void(struct region *rp, void *dp);

// ---- Shading record and view shading ------------------------------------------------------------

#define SW_MAX_LIGHTS 16

struct light_specific;

/// Everything known about one hit while it is shaded.
struct shadework {
    double sw_transmit;
    double sw_reflect;
    double sw_extinction;     ///< per metre
    double sw_refract_index;
    double sw_temp;
    double sw_color[3];
    double sw_basecolor[3];
    struct hit sw_hit;
    double sw_uv[4];          ///< u, v, du, dv
    double sw_light_intensity[3 * SW_MAX_LIGHTS];
    double sw_light_dir[3 * SW_MAX_LIGHTS];
    struct light_specific *sw_light_visible[SW_MAX_LIGHTS];
    double sw_light_fraction[SW_MAX_LIGHTS];
    int sw_xmitonly;
    int sw_inputs;
    int sw_frame_no;
    struct seg *sw_seg_list;
};

/// Shades the first hit of a partition through its region's shader; 1, or 0 for a null swp.
SH_EXPORT int viewshade(struct application *ap, const struct partition *pp, struct shadework *swp);
/// Computes the wanted inputs that swp lacks.
SH_EXPORT void shade_inputs(struct application *ap, const struct partition *pp,
                            struct shadework *swp, int want);
/// Logs every field of a shading record.
SH_EXPORT void pr_shadework(const char *str, const struct shadework *swp);

// ---- Lights -------------------------------------------------------------------------------------

#define LIGHT_MAGIC 0xdbddbdb7u

/// One light source, kept on the ring LightHead.
struct light_specific {
    struct zu_list l;          ///< magic LIGHT_MAGIC
    double lt_target[3];
    double lt_bright;
    double lt_angle;
    double lt_fract;
    int lt_shadows;
    int lt_infinite;
    int lt_visible;
    int lt_invisible;
    int lt_aimed;
    double lt_rgb[3];
    double lt_radius;
    double lt_cos_angle;
    double lt_pos[3];
    double lt_vec[3];
    double lt_aim[3];
    char *lt_name;
    struct region *lt_region;
    int lt_sample_count;
    double *lt_samples;        ///< six doubles a point: position and outward normal
    double lt_sample_scratch[6];
};

SH_EXPORT extern struct light_specific LightHead;
SH_EXPORT extern double AmbientIntensity;
/// The light shader's table (one record and the terminator).
SH_EXPORT extern struct mfuncs light_mfuncs[];

/// Prepares the lights for a frame; the number of lights, at most SW_MAX_LIGHTS.
SH_EXPORT int light_init(struct application *ap);
/// Adds up to three implicit lights around the view.
SH_EXPORT void light_maker(int num, const mat_t v2m);
/// Frees implicit and invisible lights.
SH_EXPORT void light_cleanup(void);
/// Fills the light slots of swp from shadow rays.
SH_EXPORT void light_obs(struct application *ap, struct shadework *swp, int have);
/// Hit callback of shadow rays.
SH_EXPORT int light_hit(struct application *ap, struct partition *PartHeadp, struct seg *finished_segs);

// ---- Reflection and refraction ------------------------------------------------------------------

SH_EXPORT extern int max_bounces;
SH_EXPORT extern int max_ireflect;
SH_EXPORT extern double background[3];

/// Follows the reflected and transmitted rays of a hit and mixes their colours into sw_color.
SH_EXPORT int rr_render(struct application *ap, const struct partition *pp, struct shadework *swp);
/// Refracts v at normal n from index ri_1 to ri_2 into out; 1, or 0 on total reflection.
SH_EXPORT int rr_refract(const vect_t v, const vect_t n, vect_t out, double ri_1, double ri_2);
/// Hit callback of rays inside glass.
SH_EXPORT int rr_hit(struct application *ap, struct partition *PartHeadp, struct seg *finished_segs);

// ---- Ray-file records and version ---------------------------------------------------------------

/// One 64-byte ray-file record.
struct vldray {
    float ox, oy, oz;
    float rx, ry, rz;
    float ha, va;
    uint8_t pad[16];
    int64_t na;
    int64_t nb;
};

/// Writes a record of a partition's entry-to-exit segment.
SH_EXPORT void wray(const struct partition *pp, const struct application *ap, FILE *fp,
                    const vect_t inormal);
/// Writes a record from in to out; the angles are those of the reversed ray direction.
SH_EXPORT void wraypts(const vect_t in, const vect_t inorm, const vect_t out, int id,
                       const struct application *ap, FILE *fp);
/// Writes a paint record at a point.
SH_EXPORT void wraypaint(const vect_t start, const vect_t norm, int paint,
                         const struct application *ap, FILE *fp);
/// The library's version banner.
SH_EXPORT const char *optical_version(void);

// ---- Photon maps --------------------------------------------------------------------------------

#define PM_MAPS 4
#define PM_GLOBAL 0
#define PM_CAUSTIC 1
#define PM_SHADOW 2
#define PM_IMPORTANCE 3

/// One stored photon, 128 bytes, the same in memory and in the irradiance cache file.
struct Photon {
    int32_t Axis;
    int32_t pad_;
    double Pos[3];
    double Dir[3];
    double Normal[3];
    double Power[3];
    double Irrad[3];
};

struct PNode {
    struct Photon P;
    struct PNode *L;
    struct PNode *R;
    int C;
};

struct PhotonMap {
    int StoredPhotons;
    int MaxPhotons;
    struct PNode *Root;
};

struct PhotonSearch {
    int Max;
    int Found;
    double Normal[3];
    double RadSq;
    double Pos[3];
    struct Photon *List;
};

/// Indirect light arriving at a hit, from the maps of the last build.
SH_EXPORT void IrradianceEstimate(struct application *ap, vect_t irrad, const point_t pos,
                                  const vect_t normal);
/// Builds (or reads from the cache file) the photon maps.
SH_EXPORT void BuildPhotonMap(struct application *ap, const point_t eye, int cpus, int width,
                              int height, int hypersample, int global_photons,
                              int rays_per_side, double caustics_percent, double angular_tol,
                              double light_scale, int seed, int importance, int irrad_cache,
                              int visualize, const char *cache_file);

/// Map operations, used by the construction and by tests.
SH_EXPORT struct PhotonMap *PM_Map(int index);
SH_EXPORT struct Photon *PM_Staging(int index);
SH_EXPORT void ResetPhotonMap(int index, int capacity);
SH_EXPORT void FreePhotonTree(struct PNode *node);
SH_EXPORT void FreePhotonMaps(void);
SH_EXPORT void BuildKdTree(struct Photon *list, int num, struct PNode *node);
SH_EXPORT void LocatePhotons(struct PhotonSearch *s, const struct PNode *node);
SH_EXPORT void FilteredEstimate(vect_t irrad, const point_t pos, const vect_t normal, int k,
                                int map, double r0, double rmax);
/// Specular colour, refractive index and transmission of a plastic or glass shader text.
SH_EXPORT void GetMaterial(const char *shader, double *spec, double *refi, double *transmit);
/// Logs the gathering's progress; any signal number but the alarm's is fatal.
SH_EXPORT void ReportProgress(int sig);
/// The shared state the estimates read.
SH_EXPORT extern double PM_ScaleFactor;
SH_EXPORT extern double PM_NormalThreshold;

// ---- The plastic family -------------------------------------------------------------------------

#define PL_MAGIC 0x0beef00du

/// Parameters of the default, phong, plastic, mirror and glass shaders.
struct phong_specific {
    uint32_t magic;
    int shine;
    double wgt_specular;
    double wgt_diffuse;
    double transmit;
    double reflect;
    double refrac_index;
    double extinction;
    double emission[3];
    const struct mfuncs *mfp;
};

SH_EXPORT extern const struct zu_structparse phong_parse[];
SH_EXPORT extern struct mfuncs phg_mfuncs[];

ZU_EXTERN_C_END
