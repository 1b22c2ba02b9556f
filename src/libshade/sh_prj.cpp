// The prj shader: one or more photographs projected onto a region as a slide projector would.
// Each image is placed by an eye point, an orientation and a view size; a hit point is carried
// into every image's plane and takes the weighted mean of the pixels it falls on. Images are RGB
// rasters from a uniform binary object of the database or a raw file; the parameters are the
// shader's text or the contents of a file named by it.

#include <fcntl.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include <atomic>

#include "shade_private.h"

// Stored at the start of a prj_specific and of each filed image. prj_render checks the first
// before it uses the block.
#define PRJ_MAGIC 0x70726a00u
#define IMG_MAGIC 0x696d6700u

// One projected image; the list head of a prj_specific doubles as the template of parsed values.
struct img_specific {
    // Has to stay the first member: the list code hands back pointers to l, and they are cast
    // straight to img_specific in setup, rendering, printing and freeing.
    struct zu_list l;
    struct zu_vls i_name;  // object or file name
    char i_datasrc;        // 0 automatic, 'f' file, 'o' database object
    struct zu_mapped_file *i_data;
    struct rt_binunif_internal *i_binunifp;
    // Points into the data held by i_binunifp or i_data and is not owned, so it is valid only as
    // long as that holder is.
    const unsigned char *i_img;
    int i_width;
    int i_height;
    fastf_t i_viewsize;
    point_t i_eye_pt;
    quat_t i_orient;
    mat_t i_mat;      // orientation as a matrix
    plane_t i_plane;  // normal of the image plane in region space
    // Carries a point from region space to image coordinates, in which the image covers -0.5 to
    // 0.5 in x and y.
    mat_t i_sh_to_img;
    // This and the next two switches hold characters, not numbers: the code compares them with
    // '0', so a zero byte would count as on. That is why prj_setup fills in '0' and '1'
    // explicitly.
    char i_through;
    char i_antialias;
    char i_behind;
    fastf_t i_perspective;
    size_t i_img_bytes;  // bytes of image data that may be read
};

// The magic number comes first because the check in prj_render reads it through the bare block
// pointer. prj_images is the list head and the template for parsing; it is not itself drawn.
struct prj_specific {
    uint32_t prj_magic;
    struct img_specific prj_images;
    mat_t prj_m_to_sh;
    FILE *prj_plfd;
};

namespace {

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

#define IMG_O(m) offsetof(img_specific, m)

// Records where the image is to come from, judged by the keyword used. "obj" and "object" both
// match on three letters. The "image" row has no hook and so leaves the template's source as it
// is.
void source_hook(const struct zu_structparse *, const char *name, void *base, const char *,
                 void *) {
    auto *img = static_cast<img_specific *>(base);
    if (!strncmp(name, "file", 4))
        img->i_datasrc = 'f';
    else if (!strncmp(name, "obj", 3))
        img->i_datasrc = 'o';
    else
        img->i_datasrc = 0;
}

// Stops the program on a negative size. It reads the field itself, so it relies on the parser
// having stored the value before the call; value serves only for the message. Zero is let through,
// and prj_render copes with it.
void noneg_hook(const struct zu_structparse *sdp, const char *name, void *base, const char *value,
                void *) {
    const char *loc = static_cast<const char *>(base) + sdp->offset;
    if (sdp->format[1] == 'f' || sdp->format[1] == 'g') {
        double v;
        memcpy(&v, loc, sizeof(v));
        if (v < 0.0) {
            zu_log("%s value %g(%s) < 0.0\n", name, v, value ? value : "");
            zu_bomb("");
        }
    } else if (sdp->format[1] == 'd') {
        int v;
        memcpy(&v, loc, sizeof(v));
        if (v < 0) {
            zu_log("%s value %d(%s) < 0.0\n", name, v, value ? value : "");
            zu_bomb("");
        }
    }
}

// Accepts only an orthographic view: values below 0 or above 180 get their own message, and the
// last test turns down whatever is not practically 0.
void persp_hook(const struct zu_structparse *sdp, const char *, void *base, const char *value,
                void *) {
    double v;
    memcpy(&v, static_cast<const char *>(base) + sdp->offset, sizeof(v));
    if (v < 0.0) {
        zu_log("perspective %s < 0.0\n", value ? value : "");
        zu_bomb("");
    }
    if (v > 180.0) {
        zu_log("perspective %s > 180.\n", value ? value : "");
        zu_bomb("");
    }
    if (fabs(v) >= 1e-77) zu_bomb("non-ortho perspective not yet implemented!\n");
}

void orient_hook(const struct zu_structparse *, const char *, void *base, const char *, void *data);

// The order of the parameters matters. "orientation" closes an image: its hook files a copy of the
// template as it then stands, so name, size, view size, eye point and switches must come before
// it. Values not given again carry over to the next image, except the name.
const struct zu_structparse img_parse_tab[] = {
    {"%V", 1, "image", IMG_O(i_name), nullptr, nullptr, nullptr},
    {"%V", 1, "file", IMG_O(i_name), source_hook, nullptr, nullptr},
    {"%V", 1, "obj", IMG_O(i_name), source_hook, nullptr, nullptr},
    {"%V", 1, "object", IMG_O(i_name), source_hook, nullptr, nullptr},
    {"%d", 1, "w", IMG_O(i_width), noneg_hook, nullptr, nullptr},
    {"%d", 1, "n", IMG_O(i_height), noneg_hook, nullptr, nullptr},
    {"%f", 1, "viewsize", IMG_O(i_viewsize), noneg_hook, nullptr, nullptr},
    {"%f", 3, "eye_pt", IMG_O(i_eye_pt), nullptr, nullptr, nullptr},
    {"%f", 4, "orientation", IMG_O(i_orient), orient_hook, nullptr, nullptr},
    {"%c", 1, "through", IMG_O(i_through), nullptr, nullptr, nullptr},
    {"%c", 1, "antialias", IMG_O(i_antialias), nullptr, nullptr, nullptr},
    {"%c", 1, "behind", IMG_O(i_behind), nullptr, nullptr, nullptr},
    {"%f", 1, "perspective", IMG_O(i_perspective), persp_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The first row refers to the whole parse table by address, so the parsed values are printed along
// with the plane derived from them.
const struct zu_structparse img_print_tab[] = {
    {"%p", 1, "img_parse_tab", reinterpret_cast<size_t>(img_parse_tab), nullptr, nullptr, nullptr},
    {"%f", 4, "i_plane", IMG_O(i_plane), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Draws the image square and its normal into the debug plot.
void plot_image(FILE *fp, const img_specific *img, const mat_t img_to_sh) {
    // The fifth corner repeats the first so that the outline closes.
    const double corners[5][3] = {
        {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}, {-0.5, -0.5, 0}};
    plot3_pl_color(fp, 255, 0, 0);
    for (int k = 0; k < 5; k++) {
        double pt[3];
        MAT4X3PNT(pt, img_to_sh, corners[k]);
        if (k == 0)
            plot3_pdv_3move(fp, pt);
        else
            plot3_pdv_3cont(fp, pt);
    }
    const double centre[3] = {0, 0, 0};
    double c[3], tip[3];
    MAT4X3PNT(c, img_to_sh, centre);
    // The line runs from the image centre against the plane normal, one unit long in region space.
    VSUB2(tip, c, img->i_plane);
    plot3_pdv_3line(fp, c, tip);
}

// Turns the template into a finished image: copies it, works out the matrix and the plane normal,
// and appends it to the list. The base has to be the list head, which the two checks make sure of;
// data is the prj_specific that prj_setup passes to the parser.
void orient_hook(const struct zu_structparse *, const char *, void *base, const char *,
                 void *data) {
    auto *tmpl = static_cast<img_specific *>(base);
    auto *prj_sp = static_cast<prj_specific *>(data);
    ZU_CK_MAGIC(&tmpl->l, ZU_LIST_HEAD_MAGIC, "zu_list");
    ZU_CK_MAGIC(&tmpl->i_name, ZU_VLS_MAGIC, "zu_vls");

    auto *img = static_cast<img_specific *>(zu_calloc(1, sizeof(img_specific), "img_specific"));
    // A plain byte copy, so both structures now share one name string and the copied list links
    // are not yet valid; zu_list_append sets the links at the end.
    memcpy(img, tmpl, sizeof(img_specific));
    img->l.magic = IMG_MAGIC;
    // The copy now owns the name. Giving the template a new empty string keeps the two from
    // freeing the same memory later.
    zu_vls_init(&tmpl->i_name);

    // Image coordinates: the rotated offset from the eye point divided by the view size.
    quat_quat2mat(img->i_mat, img->i_orient);
    mat_t trans, tmp, scale;
    MAT_IDN(trans);
    MAT_DELTAS(trans, -img->i_eye_pt[0], -img->i_eye_pt[1], -img->i_eye_pt[2]);
    zn_mat_mul(tmp, img->i_mat, trans);
    MAT_IDN(scale);
    // The divisor sits in the last element of the matrix, so MAT4X3PNT divides by it. With a view
    // size of 200, a rotated offset of 50 from the eye point becomes 0.25.
    scale[15] = img->i_viewsize;
    zn_mat_mul(img->i_sh_to_img, scale, tmp);

    // A view size of 0 makes the matrix singular: the image has no plane, and the points carried
    // into it are invalid.
    mat_t img_to_sh;
    const bool invertible = zn_mat_inverse(img_to_sh, img->i_sh_to_img) != 0;
    const double z[3] = {0, 0, 1};
    if (invertible) {
        // The image's z axis taken back to region space. Its length depends on the view size, so
        // it is brought to 1 below.
        MAT4X3VEC(img->i_plane, img_to_sh, z);
    } else {
        VSETALL(img->i_plane, 0.0);
    }
    const double len = MAGNITUDE(img->i_plane);
    // The second test catches NaN, which is not equal to itself. A zero normal gives the image
    // weight 0 in prj_render, while dividing by such a length would spread infinities or NaN.
    if (len < 2.220446049250313e-16 || !(len == len)) {
        VSETALL(img->i_plane, 0.0);
    } else {
        VSCALE(img->i_plane, img->i_plane, 1.0 / len);
    }

    if (trace()) {
        if (!prj_sp || !prj_sp->prj_plfd) zu_bomb("prj shader prj_plfd should be open\n");
        if (invertible) {
            zu_semaphore_acquire(ZU_SEM_SYSCALL);
            plot_image(prj_sp->prj_plfd, img, img_to_sh);
            zu_semaphore_release(ZU_SEM_SYSCALL);
        }
    }
    zu_list_append(&tmpl->l, &img->l);
}

// Releases whichever holder the pixels came from, then the name, and takes the image off its list
// before the memory goes. The loop in prj_free depends on that removal to come to an end.
void img_free(img_specific *img) {
    img->i_img = nullptr;
    if (img->i_data) zu_close_mapped_file(img->i_data);
    img->i_data = nullptr;
    if (img->i_binunifp) rt_binunif_free(img->i_binunifp);
    img->i_binunifp = nullptr;
    zu_vls_free(&img->i_name);
    zu_list_dequeue(&img->l);
    *reinterpret_cast<char *>(img) = 0;
    zu_free(img, "img_specific");
}

// Also runs on a half-built block when prj_setup fails, so each part is tested before it is
// released: the list may be empty and the plot file may not be open.
void prj_free(void *cp) {
    if (!cp) return;
    auto *prj_sp = static_cast<prj_specific *>(cp);
    struct zu_list *head = &prj_sp->prj_images.l;
    while (head->forw && head->forw != head) img_free(reinterpret_cast<img_specific *>(head->forw));
    zu_vls_free(&prj_sp->prj_images.i_name);
    if (prj_sp->prj_plfd) {
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        fclose(prj_sp->prj_plfd);
        zu_semaphore_release(ZU_SEM_SYSCALL);
        prj_sp->prj_plfd = nullptr;
    }
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "prj_specific");
}

// Each list node is passed as the base of its structure, which holds because l is the first
// member.
void prj_print(struct region *rp, void *dp) {
    const auto *prj_sp = static_cast<const prj_specific *>(dp);
    const struct zu_list *head = &prj_sp->prj_images.l;
    for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw)
        zu_struct_print(rp->reg_name, img_print_tab, lp);
}

const char *source_phrase(char src) {
    switch (src) {
        case 0:
            return "from auto-determined datasource";
        case 'o':
            return "from a database object";
        case 'f':
            return "from a file";
        default:
            return "from an unknown source (ERROR)";
    }
}

// Loads one image's pixels; false when it cannot be found.
bool load_image(img_specific *img, struct db_i *dbip) {
    RT_CK_DBI(dbip);
    const char *name = zu_vls_addr(&img->i_name);
    // Widened before multiplying, since large images exceed an int: 50000 by 50000 pixels need
    // 7,500,000,000 bytes. The default 512 by 512 needs 786,432.
    const size_t size = (size_t)img->i_width * (size_t)img->i_height * 3;
    zu_log("Loading image %s [%s]...", source_phrase(img->i_datasrc), name);
    bool loaded = false;
    // With source 0 the database is asked first and a file is tried only if no object has that
    // name. An object that exists but cannot be read ends the search with false.
    if (img->i_datasrc == 0 || img->i_datasrc == 'o') {
        struct directory *dirEntry = db_lookup(dbip, name, 0);
        if (dirEntry) {
            struct rt_db_internal intern;
            RT_DB_INTERNAL_INIT(&intern);
            if (rt_db_get_internal(&intern, dirEntry, dbip, nullptr) < 1) {
                zu_log("done.\n");
                return false;
            }
            auto *bip = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
            RT_CK_BINUNIF(bip);
            img->i_binunifp = bip;
            // The image keeps the object, so it is detached before the rest of intern is freed;
            // img_free releases it later.
            intern.idb_ptr = nullptr;
            rt_db_free_internal(&intern);
            const size_t count = (size_t)bip->count;
            if (count < size)
                zu_log("\nWARNING: %s needs %zu bytes, binary object only has %zu\n", name, size,
                       count);
            else if (count > size)
                zu_log(
                    "\nWARNING: Binary object is larger than specified image size\n\tBinary "
                    "Object: %zu pixels\n\tSpecified Image Size: %zu pixels\n...continuing to "
                    "load using image subsection...",
                    count, size);
            img->i_img = static_cast<const unsigned char *>(bip->data);
            // A size mismatch is only a warning. The true length is kept here, and prj_render
            // tests it before reading a pixel.
            img->i_img_bytes = bip->data ? count : 0;
            loaded = true;
        } else if (img->i_datasrc == 'o') {
            loaded = false;
        }
    }
    if (!loaded && (img->i_datasrc == 0 || img->i_datasrc == 'f') && !img->i_binunifp) {
        static char *const no_path[] = {nullptr};
        // The mapping stays open after this function because i_img points into it; img_free closes
        // it.
        img->i_data = zu_open_mapped_file_with_path(
            dbip->dbi_filepath ? dbip->dbi_filepath : no_path, name, nullptr);
        if (img->i_data) {
            const size_t len = img->i_data->buflen;
            if (len < size)
                zu_log("\nWARNING: %s needs %zu bytes, file only has %zu\n", name, size, len);
            else if (len > size)
                zu_log(
                    "\nWARNING: Image file size is larger than specified image size\n\tInput "
                    "File: %zu pixels\n\tSpecified Image Size: %zu pixels\n...continuing to "
                    "load using image subsection...",
                    len, size);
            img->i_img = static_cast<const unsigned char *>(img->i_data->buf);
            img->i_img_bytes = len;
            loaded = true;
        }
    }
    zu_log("done.\n");
    return loaded;
}

// Opens the debug plot in the working folder: a new file of the user's only, never through a
// symbolic link.
FILE *open_plot(const char *name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "wb");
    // Once fdopen succeeds the stream owns the descriptor; only when it fails must the descriptor
    // be closed here.
    if (!fp) close(fd);
    return fp;
}

}  // namespace

// Sets up the template, reads the parameters, loads the pixels of each image the parse has filed,
// and fetches the region's matrix. Returns 1, or -1 with everything released and *dpp null.
extern "C" SH_EXPORT int prj_setup(struct region *rp, struct zu_vls *matparm, void **dpp,
                                   const struct mfuncs *, struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (trace()) zu_log("prj_setup(%s) matparm:\"%s\"\n", rp->reg_name, zu_vls_addr(matparm));

    auto *prj_sp = static_cast<prj_specific *>(zu_calloc(1, sizeof(prj_specific), "prj_specific"));
    *dpp = prj_sp;
    prj_sp->prj_magic = PRJ_MAGIC;
    img_specific &tmpl = prj_sp->prj_images;
    // Comes before the first possible failure, because prj_free frees this string and walks the
    // list initialised below.
    zu_vls_init(&tmpl.i_name);
    tmpl.i_width = tmpl.i_height = 512;
    tmpl.i_through = '0';
    tmpl.i_antialias = '1';
    tmpl.i_behind = '0';
    ZU_LIST_INIT(&tmpl.l);
    MAT_IDN(prj_sp->prj_m_to_sh);

    // Opened before the parse, since orient_hook draws each image into this file while the
    // parameters are being read.
    if (trace()) {
        prj_sp->prj_plfd = open_plot("prj.plot3");
        if (!prj_sp->prj_plfd) zu_log("ERROR creating plot3 file prj.plot3");
    }
    auto fail = [&]() {
        prj_free(prj_sp);
        *dpp = nullptr;
        return -1;
    };
    if (zu_vls_strlen(matparm) == 0) {
        zu_log("ERROR: Null projection shader file or options?\n");
        return fail();
    }

    struct zu_vls parameter_data;
    zu_vls_init(&parameter_data);
    // The shader text is first tried as a file name. If such a file opens, its contents are the
    // parameters; otherwise the text itself is.
    struct zu_mapped_file *parameter_file = zu_open_mapped_file(zu_vls_addr(matparm), nullptr);
    if (!parameter_file) {
        zu_log("Parameters: %s\n", zu_vls_addr(matparm));
        zu_vls_strcpy(&parameter_data, zu_vls_addr(matparm));
    } else {
        zu_log("Filename: %s\n", zu_vls_addr(matparm));
        // Copied, with the file's length as the limit, so that the mapping can be closed before
        // the parse.
        zu_vls_strncpy(&parameter_data, static_cast<const char *>(parameter_file->buf),
                       parameter_file->buflen);
        if (trace()) zu_log("parsing: %s\n", zu_vls_addr(&parameter_data));
        zu_close_mapped_file(parameter_file);
    }

    tmpl.i_width = tmpl.i_height = 512;
    tmpl.i_through = '0';
    tmpl.i_antialias = '1';
    tmpl.i_behind = '0';
    tmpl.i_datasrc = 0;
    // Passing prj_sp as the last argument gives orient_hook access to the plot file. Images are
    // appended during this call, so after a failure the list may already hold some, which prj_free
    // clears.
    const int parsed = zu_struct_parse(&parameter_data, img_parse_tab, &tmpl, prj_sp);
    zu_vls_free(&parameter_data);
    if (parsed < 0) {
        zu_log("ERROR: Unable to properly parse projection shader parameters\n");
        return fail();
    }

    // One image that cannot be loaded fails the whole shader, even if others were loaded before
    // it.
    for (struct zu_list *lp = tmpl.l.forw; lp != &tmpl.l; lp = lp->forw) {
        auto *img = reinterpret_cast<img_specific *>(lp);
        if (!load_image(img, rtip->rti_db)) {
            const char *src = img->i_datasrc == 'o'   ? "object"
                              : img->i_datasrc == 'f' ? "file"
                                                      : "auto";
            zu_log("\nERROR: prj_setup() %s %s could not be loaded [source was %s]\n", rp->reg_name,
                   zu_vls_addr(&img->i_name), src);
            return fail();
        }
    }

    for (struct zu_list *lp = tmpl.l.forw; lp != &tmpl.l; lp = lp->forw) {
        // One image with antialiasing is enough. The switch lies in the rt_i, not in this region's
        // data, so it reaches beyond this shader.
        if (reinterpret_cast<img_specific *>(lp)->i_antialias != '0') {
            if (trace()) zu_log("prj_setup(%s) setting prismtrace 1\n", rp->reg_name);
            rtip->rti_prism_trace = 1;
            break;
        }
    }
    // An unresolvable region name leaves the identity.
    db_region_mat(prj_sp->prj_m_to_sh, rtip->rti_db, rp->reg_name);
    if (trace()) prj_print(rp, prj_sp);
    return 1;
}

namespace {

// Shared by all regions with this shader and by concurrent render calls, hence atomic.
std::atomic<int> invalid_reports{0};

// Truncation toward zero of a finite value well inside 64 bits; false otherwise.
bool to_index(double f, int64_t *out) {
    // The limit stays below the 64-bit maximum of about 9.2e18, so the conversion is defined. NaN
    // fails both comparisons and is refused too.
    if (!(f > -4.0e18 && f < 4.0e18)) return false;
    *out = (int64_t)f;
    return true;
}

// The colour and the line are written under one lock, so that another thread cannot change the
// colour between them.
void plot_line(FILE *fp, int r, int g, int b, const double *from, const double *to) {
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    plot3_pl_color(fp, r, g, b);
    plot3_pdv_3line(fp, from, to);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

}  // namespace

// Carries the hit into region space, looks it up in each image and sets sw_color to the mean of
// the pixels found, weighted by how squarely the surface faces each image. The shader's data is
// only read; the report counter is atomic and plotting takes the semaphore.
extern "C" SH_EXPORT int prj_render(struct application *ap, const struct partition *pp,
                                    struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, PRJ_MAGIC, "prj_specific");
    const auto *prj_sp = static_cast<const prj_specific *>(dp);
    if (trace()) {
        zu_log("shading with prj\n");
        prj_print(pp->pt_regionp, const_cast<prj_specific *>(prj_sp));
    }
    double sh_pt[3], sh_norm[3];
    MAT4X3PNT(sh_pt, prj_sp->prj_m_to_sh, swp->sw_hit.hit_point);
    MAT4X3VEC(sh_norm, prj_sp->prj_m_to_sh, swp->sw_hit.hit_normal);
    if (trace())
        zu_log("prj_render() model:(%g %g %g) shader:(%g %g %g)\n", swp->sw_hit.hit_point[0],
               swp->sw_hit.hit_point[1], swp->sw_hit.hit_point[2], sh_pt[0], sh_pt[1], sh_pt[2]);

    // Null when tracing is off or no file is open, so the tests of plot below cover both cases.
    FILE *plot = trace() ? prj_sp->prj_plfd : nullptr;
    double weight = 0.0, sum[3] = {0, 0, 0};
    const struct zu_list *head = &prj_sp->prj_images.l;
    for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
        const auto *img = reinterpret_cast<const img_specific *>(lp);
        // Both normals are in region space; for unit normals this is the cosine of the angle
        // between them, 1 for a surface that faces the image squarely and negative for one turned
        // away.
        const double d = VDOT(sh_norm, img->i_plane);
        // Without "through", a surface turned away from the image gets nothing from it. The plot
        // then shows the surface normal in white and the image normal in yellow.
        if (img->i_through == '0' && d < 0.0) {
            if (plot) {
                double tip[3];
                VADD2(tip, sh_pt, sh_norm);
                plot_line(plot, 255, 255, 255, sh_pt, tip);
                VADD2(tip, sh_pt, img->i_plane);
                plot_line(plot, 255, 255, 0, sh_pt, tip);
            }
            continue;
        }
        double img_pt[3];
        MAT4X3PNT(img_pt, img->i_sh_to_img, sh_pt);
        if (trace())
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "sh_pt", img_pt[0], img_pt[1], img_pt[2]);
        // Zero passes noneg_hook but leaves no pixel to read.
        if (img->i_width < 1 || img->i_height < 1) continue;

        const int64_t w = img->i_width, h = img->i_height;
        int64_t x = 0, y = 0;
        // Maps -0.5 to 0.5 onto the first to last pixel. With a width of 512, 0.25 gives 0.75 *
        // 511 = 383.25, so column 383, and 0.5 gives 511, the last column.
        const bool finite = to_index((img_pt[0] + 0.5) * (double)(w - 1), &x) &&
                            to_index((img_pt[1] + 0.5) * (double)(h - 1), &y);
        // The sum needs 128 bits: y may be near 4e18, and times a width of 512 that is about 2e21,
        // far beyond 64 bits.
        if (!finite || x < 0 || y < 0 ||
            ((__int128)x + (__int128)w * y) * 3 > (__int128)w * h * 3) {
            // fetch_add gives each caller its own number, so the first ten points are reported,
            // the eleventh announces the silence, and later ones are skipped without a message.
            const int n = invalid_reports.fetch_add(1);
            if (n < 10)
                zu_log("INTERNAL ERROR: projection point is invalid\n");
            else if (n == 10)
                zu_log("INTERNAL ERROR: suppressing further project point error messages\n");
            continue;
        }
        // The test above looks at the combined index only. With a 512 by 512 image, x 600 in row 0
        // passes it, and without this line would read a pixel of row 1.
        if (x >= w || y >= h) continue;
        // Unless "behind" is on, points with a positive z in image coordinates are not coloured by
        // this image.
        if (img->i_behind == '0' && img_pt[2] > 0.0) continue;
        // A pixel past the end of a short image's data skips the image.
        const size_t offset = (size_t)(x + w * y) * 3;
        if (!img->i_img || offset + 3 > img->i_img_bytes) continue;
        const unsigned char *pixel = img->i_img + offset;
        if (plot) {
            double tip[3];
            VJOIN1(tip, sh_pt, -img_pt[2], img->i_plane);
            plot_line(plot, pixel[0], pixel[1], pixel[2], sh_pt, tip);
        }
        // With "through" on, a surface turned away counts as much as one facing the image at the
        // same angle. With it off, negative values were skipped above.
        const double wt = img->i_through != '0' ? fabs(d) : d;
        if (wt > 0.0) {
            // Pixel bytes are scaled to 0 to 1. Red values of 255 with weight 1 and 0 with weight
            // 0.5 sum to 1, and divided by the total weight 1.5 give 0.67.
            for (int k = 0; k < 3; k++) sum[k] += pixel[k] / 255.0 * wt;
            weight += wt;
        }
    }
    // Avoids dividing by zero when no image covers the point; the colour then stays as it was on
    // entry.
    if (weight > 0.0)
        for (int k = 0; k < 3; k++) swp->sw_color[k] = sum[k] / weight;
    return 1;
}

extern "C" {
// prj_render reads both the hit point and the normal from swp, so MFI_HIT and MFI_NORMAL have to
// stay in the entry. The zero entry ends the table.
struct mfuncs prj_mfuncs[] = {{MF_MAGIC, "prj", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0,
                               prj_setup, prj_render, prj_print, prj_free},
                              {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
