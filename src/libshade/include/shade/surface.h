#pragma once
// Surface shaders: their shader tables and the per-region records tests and callers inspect.

#include <stdint.h>

#include <shade/shade.h>

ZU_EXTERN_C_BEGIN

// ---- null, invisible ----------------------------------------------------------------------------
SH_EXPORT extern struct mfuncs null_mfuncs[];

// ---- flat ---------------------------------------------------------------------------------------
#define FLAT_MAGIC 0x464c4154u
struct flat_specific {
    uint32_t magic;
    double color[3];
    double transparency[3];
};
SH_EXPORT extern const struct zu_structparse flat_parse_tab[];
SH_EXPORT extern struct mfuncs flat_mfuncs[];

// ---- toon ---------------------------------------------------------------------------------------
#define TOON_MAGIC 0x746f6f6eu
struct toon_specific {
    uint32_t magic;
};
SH_EXPORT extern struct mfuncs toon_mfuncs[];

// ---- stack, extern ------------------------------------------------------------------------------
#define STK_MAX_LEVELS 16
struct stk_specific {
    struct mfuncs *mfuncs[STK_MAX_LEVELS];  ///< the stacked shaders in order; a null ends the stack
    void *udata[STK_MAX_LEVELS];            ///< each stacked shader's data
    struct mfuncs *region_mfuncs;           ///< the region's own copy of its record, or null
};
SH_EXPORT extern struct mfuncs stk_mfuncs[];
SH_EXPORT int sh_stk_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                           struct rt_i *rtip);
SH_EXPORT int ext_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                        struct rt_i *rtip);
SH_EXPORT int stack_setup(char *spec, struct region *rp, void **dpp, struct mfuncs **mpp, struct rt_i *rtip);
SH_EXPORT int sh_stk_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp);
SH_EXPORT void sh_stk_print(struct region *rp, void *dp);

// ---- camo, marble -------------------------------------------------------------------------------
#define CAMO_MAGIC 0x18364u
struct camo_specific {
    uint32_t magic;
    double lacunarity;  ///< frequency ratio between noise octaves
    double h_val;       ///< fractal increment of the noise
    double octaves;     ///< number of noise octaves
    double size;        ///< edge length in millimetres of one noise unit
    double vscale[3];   ///< per-axis noise scale, used only when size is 1
    double delta[3];    ///< offset added in noise space
    double t1;          ///< first noise threshold
    double t2;          ///< second noise threshold
    double c1[3];       ///< colour below t1
    double c2[3];       ///< colour between the thresholds; the vein colour of marble
    double c3[3];       ///< colour from t2 up
    mat_t xform;        ///< model space to noise space
};
SH_EXPORT extern const struct zu_structparse camo_parse[];
SH_EXPORT extern const struct zu_structparse camo_print_tab[];
SH_EXPORT extern struct mfuncs camo_mfuncs[];

// ---- noise shaders ------------------------------------------------------------------------------
#define NOISE_MAGIC 0x1847u
struct noise_specific {
    uint32_t magic;
    double lacunarity;  ///< frequency ratio between successive octaves
    double h_val;       ///< fractal increment of the noise sums
    double octaves;     ///< number of octaves, may be fractional
    double size;        ///< uniform size of the pattern in millimetres
    double angle;       ///< radians of normal tilt per unit of noise difference
    double vscale[3];   ///< per-axis size of the pattern when size is 1
    double delta[3];    ///< translation of shader space
    mat_t m_to_sh;      ///< model to shader space
    mat_t sh_to_m;      ///< shader to model space
    double step;        ///< offset of the extra samples of the normal tilt
    double min;         ///< lower limit of the colour factor
    int32_t shader_kind;
};
SH_EXPORT extern const struct zu_structparse noise_print_tab[];
SH_EXPORT extern struct mfuncs noise_mfuncs[];
SH_EXPORT int noise_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                          struct rt_i *rtip);
SH_EXPORT int noise_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp);

// ---- leaf ---------------------------------------------------------------------------------------
#define LEAF_MAGIC 0x1ea7u
struct leaf_specific {
    uint32_t magic;
    double base[3];          ///< base colour
    double vein[3];          ///< vein colour
    double mottle[3];        ///< mottle colour
    double lacunarity;       ///< noise parameter
    double h_val;            ///< noise parameter (fractal increment)
    double octaves;          ///< noise parameter
    double size;             ///< model units per noise unit
    double spacing;          ///< vein spacing in noise units
    double vein_strength;    ///< weight of the veins
    double mottle_strength;  ///< weight of the mottling
    double delta[3];         ///< noise-space offset
    mat_t xform;             ///< model space to noise space
};
SH_EXPORT extern const struct zu_structparse leaf_parse_tab[];
SH_EXPORT extern struct mfuncs leaf_mfuncs[];

// ---- cook, cmirror, cglass ---------------------------------------------------------------------
struct cook_specific {
    double m;             ///< root-mean-square slope of the micro-facets
    double specular;      ///< weight of the highlight
    double diffuse;       ///< weight of the diffuse term
    double transmit;      ///< transmitted share before the Fresnel split
    double reflect;       ///< reflected share before the Fresnel split
    double refrac_index;  ///< handed on as sw_refract_index and used for the Fresnel split
    double extinction;    ///< handed on as sw_extinction
    double m2;            ///< m squared, computed at setup
    double n[3];          ///< refractive index per channel for the highlight's Fresnel term
};
SH_EXPORT extern const struct zu_structparse cook_parse[];
SH_EXPORT extern struct mfuncs cook_mfuncs[];

/// Fresnel reflectance of unpolarised light for the cosine c between the normal and the incoming
/// direction (negative from the front) and the refractive index n; 0 with a message for n < 1.
SH_EXPORT double fresnel(double c, double n);

// ---- brdf ---------------------------------------------------------------------------------------
#define BRDF_MAGIC 0x0beef00du
struct brdf_specific {
    uint32_t magic;
    double specular;      ///< weight of the highlight
    double diffuse;       ///< weight of the diffuse term
    double rms;           ///< root-mean-square slope of the surface
    double rms_sq;        ///< rms squared, computed at setup
    double denom;         ///< 4 pi rms squared, computed at setup
    double transmit;      ///< handed on as sw_transmit
    double reflect;       ///< handed on as sw_reflect
    double refrac_index;  ///< handed on as sw_refract_index
    double extinction;    ///< handed on as sw_extinction
};
SH_EXPORT extern const struct zu_structparse brdf_parse[];
SH_EXPORT extern struct mfuncs brdf_mfuncs[];

// ---- cloud --------------------------------------------------------------------------------------
struct cloud_specific {
    double thresh;  ///< density at which the sky begins to give way to cloud
    double range;   ///< density range over which it does so
};
SH_EXPORT extern const struct zu_structparse cloud_parse[];
SH_EXPORT extern struct mfuncs cloud_mfuncs[];

// ---- texture, bwtexture, bump, checker, testmap, fakestar, envmap ------------------------------
/// Where a texture image comes from.
#define TXT_SRC_AUTO 0
#define TXT_SRC_FILE 'f'
#define TXT_SRC_OBJECT 'o'
struct rt_binunif_internal;
struct zu_mapped_file;
struct txt_specific {
    int32_t tx_transp[3];       ///< the colour that shows as transparent, 0..255
    struct zu_vls tx_name;      ///< database object or file name of the image
    int32_t tx_w;               ///< pixels per scanline
    int32_t tx_n;               ///< number of scanlines
    int32_t tx_trans_valid;     ///< non-zero: tx_transp is in use
    double tx_scale[2];         ///< repetitions of the image along u and v
    int32_t tx_mirror;          ///< non-zero: odd repetitions are mirrored
    char tx_datasrc;            ///< TXT_SRC_*
    struct rt_binunif_internal *tx_binunifp;  ///< the image as a database object, owned, or null
    struct zu_mapped_file *tx_mp;             ///< the image file, one use held, or null
};
SH_EXPORT extern const struct zu_structparse txt_parse_tab[];
struct ckr_specific {
    int32_t ckr_a[3];  ///< first colour, 0..255
    int32_t ckr_b[3];  ///< second colour, 0..255
    double ckr_scale;  ///< squares along u and v
};
SH_EXPORT extern const struct zu_structparse ckr_parse_tab[];
SH_EXPORT extern struct mfuncs txt_mfuncs[];
/// The environment region, filled by the first envmap region that is set up.
SH_EXPORT extern struct region env_region;
SH_EXPORT void txt_transp_hook(const struct zu_structparse *ptab, const char *name, void *cp, const char *value,
                               void *data);
SH_EXPORT int txt_load_datasource(struct txt_specific *texture, struct db_i *dbInstance, const size_t size);
SH_EXPORT int txt_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                        struct rt_i *rtip);
SH_EXPORT int txt_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp);
SH_EXPORT int bwtxt_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp);
SH_EXPORT int bmp_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp);
SH_EXPORT int envmap_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                           struct rt_i *rtip);

// ---- wood, w ------------------------------------------------------------------------------------
struct wood_specific {
    struct wood_specific *next;  ///< the next record of the library's list, newest first
    struct region *rp;           ///< the region the record belongs to
    int32_t ident;               ///< regions of one non-zero ident share one grain axis
    int32_t flags;               ///< 1: V given, 2: D given
    int32_t overlay;             ///< stored and printed only
    int32_t ns;                  ///< turbulence steps
    double jitter;               ///< random spread of the turbulence samples
    double lt_rgb[3];            ///< light wood colour, 0..1 after setup
    double dk_rgb[3];            ///< dark wood colour, 0..1 after setup
    double depth;                ///< weight of the turbulence
    double spacing;              ///< ring spacing in model units
    double phase;                ///< degrees
    double dd;                   ///< random spread of the axis end points over the box
    double qd;                   ///< weight of the turbulence in the ring threshold
    double dz;                   ///< random spread of the axis end points along z
    double qp;                   ///< degrees added to the ring threshold
    double scale;                ///< exponent of each noise sample
    double dither[3];            ///< offsets into the noise lattice, 0..1
    double vertex[3];            ///< a point of the grain axis
    double dir[3];               ///< unit direction of the grain axis
    double rot[3];               ///< rotation angles in degrees about x, y and z
    double b_min[3];             ///< box minimum
    double b_max[3];             ///< box maximum
    double D[3];                 ///< second point of an explicit axis
    double V[3];                 ///< first point of an explicit axis
};
SH_EXPORT extern const struct zu_structparse wood_parse[];
SH_EXPORT extern struct mfuncs wood_mfuncs[];
SH_EXPORT int wood_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                         struct rt_i *rtip);
/// The noise lattice of the wood grain: v[i][j][k] stands at (i, j, k) / 10.
struct wood_lattice {
    double v[20][20][20];
};
SH_EXPORT extern const struct wood_lattice wood_noise_lattice;

ZU_EXTERN_C_END
