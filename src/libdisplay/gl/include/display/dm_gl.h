#pragma once
// The shared OpenGL operations of the OpenGL-based display back-ends: the per-display OpenGL
// state `gl_vars` with its variable table, the state, frame and matrix operations, the geometry
// drawing operations and the scene-object drawing. libdisplaygl exports them; the back-ends
// that draw through their own OpenGL library carry the same operations built in.

#include <display/dm.h>
#include <zu/struct.h>
#include <zu/vls.h>

#if defined(DMGL_BUILDING)
#  define DMGL_EXPORT __attribute__((visibility("default")))
#else
#  define DMGL_EXPORT
#endif

struct zu_list;

ZU_EXTERN_C_BEGIN

/** The OpenGL state of one display, hung on the display's m_vars. */
struct gl_vars {
    struct dm *display;           /**< the owning display */
    int cueing_on;                /**< "depthcue" */
    int zclipping_on;             /**< "zclip" */
    int zbuffer_on;               /**< "zbuffer" */
    int lighting_on;              /**< "lighting" mode */
    int fast_wireframe;           /**< "fast_wireframe" request */
    int fast_wireframe_active;    /**< 1 only on "rarizi" with the request set */
    int transparency_on;          /**< "transparency" */
    int fastfog;                  /**< "fastfog" */
    double fogdensity;            /**< "density" */
    int zbuf;                     /**< "has_zbuf" */
    int rgb;                      /**< "has_rgb" */
    int doublebuffer;             /**< "has_doublebuffer" */
    int depth;                    /**< "depth" */
    struct zu_vls log;            /**< "log" */
    double bound;                 /**< "bound" */
    int boundFlag;                /**< "useBound" */
    int adaptive_zclip;           /**< "adaptive_zclip" */
    double adaptive_zclip_factor; /**< "adaptive_zclip_factor" */
    double adaptive_zclip_min;    /**< "adaptive_zclip_min" */
    double adaptive_zclip_max;    /**< "adaptive_zclip_max" */
    int faceFlag;                 /**< 1 while the faceplate projection is active */
    double faceplate_mat[16];     /**< the faceplate projection */
    float r, g, b;                /**< first background colour, 0..1 */
    float r2, g2, b2;             /**< second background colour, 0..1 */
    double default_viewscale;     /**< the view scale used until the caller sets one */
    double xlim_view;             /**< half-width of the orthographic box */
    double ylim_view;             /**< half-height of the orthographic box */
    float amb_three[4];           /**< ambient light */
    float light0_position[4];     /**< light 0 position */
    float light0_diffuse[4];      /**< light 0 diffuse and specular */
    float wireColor[4];           /**< foreground colour with its alpha */
    float ambientColor[4];        /**< 0.2 x wire colour */
    float specularColor[4];       /**< 0.2 x wire colour */
    float diffuseColor[4];        /**< 0.6 x wire colour */
    float backDiffuseColorDark[4];  /**< 0.3 x wire colour */
    float backDiffuseColorLight[4]; /**< 0.9 x wire colour */
};

/** The variable table of gl_vars. */
DMGL_EXPORT extern const struct zu_structparse gl_vparse[];

DMGL_EXPORT void glvars_init(struct dm *dmp);
DMGL_EXPORT void gl_debug_print(struct dm *dmp, const char *title, int lvl);
DMGL_EXPORT void gl_printmat(struct zu_vls *tmp_vls, const double *mat);
DMGL_EXPORT void gl_printglmat(struct zu_vls *tmp_vls, const float *m);

/* Hooks of the variable table. */
DMGL_EXPORT void gl_colorchange(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_zclip_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_zbuffer_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_lighting_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_fast_wireframe_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_transparency_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_fog_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_logfile_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_bound_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_bound_flag_hook(const struct zu_structparse *, const char *, void *, const char *, void *);
DMGL_EXPORT void gl_debug_hook(const struct zu_structparse *, const char *, void *, const char *, void *);

/* State, frame and matrix operations. */
DMGL_EXPORT int gl_drawBegin(struct dm *dmp);
DMGL_EXPORT int gl_drawEnd(struct dm *dmp);
DMGL_EXPORT int gl_hud_begin(struct dm *dmp);
DMGL_EXPORT int gl_hud_end(struct dm *dmp);
DMGL_EXPORT int gl_loadMatrix(struct dm *dmp, fastf_t *mat, int which_eye);
DMGL_EXPORT int gl_loadPMatrix(struct dm *dmp, const fastf_t *mat);
DMGL_EXPORT void gl_popPMatrix(struct dm *dmp);
DMGL_EXPORT int gl_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict, fastf_t transparency);
DMGL_EXPORT int gl_setBGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, unsigned char r2, unsigned char g2, unsigned char b2);
DMGL_EXPORT int gl_setLineAttr(struct dm *dmp, int width, int style);
DMGL_EXPORT int gl_setWinBounds(struct dm *dmp, fastf_t *w);
DMGL_EXPORT int gl_setLight(struct dm *dmp, int lighting_on);
DMGL_EXPORT int gl_getLight(struct dm *dmp);
DMGL_EXPORT int gl_setTransparency(struct dm *dmp, int transparency_on);
DMGL_EXPORT int gl_getTransparency(struct dm *dmp);
DMGL_EXPORT int gl_setDepthMask(struct dm *dmp, int depthMask_on);
DMGL_EXPORT int gl_setZBuffer(struct dm *dmp, int zbuffer_on);
DMGL_EXPORT int gl_getZBuffer(struct dm *dmp);
DMGL_EXPORT int gl_setZClip(struct dm *dmp, int zclip);
DMGL_EXPORT int gl_getZClip(struct dm *dmp);
DMGL_EXPORT int gl_setBound(struct dm *dmp, double bound);
DMGL_EXPORT double gl_getBound(struct dm *dmp);
DMGL_EXPORT int gl_setBoundFlag(struct dm *dmp, int bound);
DMGL_EXPORT int gl_getBoundFlag(struct dm *dmp);
DMGL_EXPORT int gl_debug(struct dm *dmp, int lvl);
DMGL_EXPORT int gl_logfile(struct dm *dmp, const char *filename);
DMGL_EXPORT int gl_reshape(struct dm *dmp, int width, int height);
DMGL_EXPORT int gl_get_internal(struct dm *dmp);
DMGL_EXPORT int gl_put_internal(struct dm *dmp);
DMGL_EXPORT void gl_fogHint(struct dm *dmp, int fastfog);

/* Geometry drawing. */
DMGL_EXPORT int gl_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2);
DMGL_EXPORT int gl_drawLine3D(struct dm *dmp, const fastf_t *pt1, const fastf_t *pt2);
DMGL_EXPORT int gl_drawLines3D(struct dm *dmp, int npoints, const point_t *points, int lstrip);
DMGL_EXPORT int gl_drawPoint2D(struct dm *dmp, fastf_t x, fastf_t y);
DMGL_EXPORT int gl_drawPoint3D(struct dm *dmp, const fastf_t *point);
DMGL_EXPORT int gl_drawPoints3D(struct dm *dmp, int npoints, const point_t *points);
DMGL_EXPORT int gl_drawVList(struct dm *dmp, struct zv_vlist *vp);
DMGL_EXPORT int gl_drawVListHiddenLine(struct dm *dmp, struct zv_vlist *vp);
DMGL_EXPORT int gl_draw_data_axes(struct dm *dmp, struct zv_data_axes_state *axes, fastf_t sf);
DMGL_EXPORT int gl_draw(struct dm *dmp, struct zv_vlist *(*callback_function)(void *), void *data);
DMGL_EXPORT int gl_beginDList(struct dm *dmp, unsigned int list);
DMGL_EXPORT int gl_endDList(struct dm *dmp);
DMGL_EXPORT int gl_drawDList(unsigned int list);
DMGL_EXPORT int gl_freeDLists(struct dm *dmp, unsigned int list, int range);
DMGL_EXPORT int gl_genDLists(struct dm *dmp, size_t range);
DMGL_EXPORT int gl_draw_display_list(struct dm *dmp, struct zu_list *obj);
DMGL_EXPORT int gl_getDisplayImage(struct dm *dmp, unsigned char **image, int flip, int alpha);

/* Scene objects. */
DMGL_EXPORT int gl_draw_obj(struct dm *dmp, struct zv_scene_obj *s);

/** The fast wireframe rasteriser: draws the chain into an RGBA buffer of width x height
 * (rows bottom to top) through the model-to-view matrix m2v in the colour fg. */
DMGL_EXPORT void gl_fast_wireframe(struct zu_list *vhead, const double *m2v, double aspect,
                                   double viewscale, int perspective, unsigned char *buf,
                                   int width, int height, const unsigned char *fg);

/** The memory answer that decides whether scene objects are compiled into display lists;
 * null restores the system's answer. Exists so that the compiling path can be exercised. */
DMGL_EXPORT void gl_set_memory_query(long long (*query)(void));

ZU_EXTERN_C_END
