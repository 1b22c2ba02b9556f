// VRML 2.0 writer: the regions below the chosen objects written as one file, each region a
// Shape with an indexed face set (from its NMG boolean evaluation, or straight from the triangles
// of its BoTs) or, for a light region, a PointLight. Three walk modes: the default one (regions
// of BoTs only as BoT shapes, other regions through the booleans, light regions of a selected
// group first), BoT dump (only regions of BoTs) and evaluate-all (every region through the
// booleans).

#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_visit.h>
#include <topomesh/nmg_recover.h>
#include <tracer/booltree.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>
#include <zu/struct.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <string>

#include "vrml.h"

namespace {

constexpr uint32_t kModelVrml = 26;  // ZU_MIME_MODEL_VRML
// Threshold below which a transmit value counts as unset. The -1 left by vrml_parse_shader falls
// under it, and so does a plain 0, while a setting such as 0.1 does not.
constexpr double kTiny = 1e-77;

// These shapes carry no geometry; they exist only to define the names. The set must match what
// vrml_material_number can return (999, 1999 and so on up to 9999), because the shapes refer to
// them with USE.
const char *const kHeadMaterials[] = {
    "Shape { appearance Appearance { material DEF Material_999 Material { diffuseColor 0.78 0.78 0.78 } } }\n",
    "Shape { appearance Appearance { material DEF Material_1999 Material { diffuseColor 0.88 0.29 0.29 } } }\n",
    "Shape { appearance Appearance { material DEF Material_2999 Material { diffuseColor 0.82 0.53 0.54 } } }\n",
    "Shape { appearance Appearance { material DEF Material_3999 Material { diffuseColor 0.39 0.89 0.00 } } }\n",
    "Shape { appearance Appearance { material DEF Material_4999 Material { diffuseColor 1.00 0.00 0.00 } } }\n",
    "Shape { appearance Appearance { material DEF Material_5999 Material { diffuseColor 0.82 0.00 0.82 } } }\n",
    "Shape { appearance Appearance { material DEF Material_6999 Material { diffuseColor 0.62 0.62 0.62 } } }\n",
    "Shape { appearance Appearance { material DEF Material_7999 Material { diffuseColor 0.49 0.49 0.49 } } }\n",
    "Shape { appearance Appearance { material DEF Material_8999 Material { diffuseColor 0.18 0.31 0.31 } } }\n",
    "Shape { appearance Appearance { material DEF Material_9999 Material { diffuseColor 0.00 0.41 0.82 } } }\n"};

// Records the member's offset, so the format and count given in a row must fit the member's type
// in vrml_shader_settings.
#define VRML_SHADER_FIELD(fmt, count, name, member) \
    {fmt, count, name, offsetof(vrml_shader_settings, member), nullptr, nullptr, nullptr}
// Names accepted in the settings that follow a shader's name. Two rows may fill one member, as
// "shine" and "sh" do, and the row with an empty format ends the table.
const zu_structparse kShaderParse[] = {
    VRML_SHADER_FIELD("%s", 128, "ma_shader", ma_shader),
    VRML_SHADER_FIELD("%d", 1, "shine", shine),
    VRML_SHADER_FIELD("%d", 1, "sh", shine),
    VRML_SHADER_FIELD("%g", 1, "transmit", transmit),
    VRML_SHADER_FIELD("%g", 1, "tr", transmit),
    VRML_SHADER_FIELD("%f", 1, "angle", angle),
    VRML_SHADER_FIELD("%f", 1, "fract", fract),
    VRML_SHADER_FIELD("%f", 3, "aim", aim),
    VRML_SHADER_FIELD("%d", 1, "w", w),
    VRML_SHADER_FIELD("%d", 1, "n", n),
    VRML_SHADER_FIELD("%s", 128, "file", file),
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};
#undef VRML_SHADER_FIELD

// The library's string is copied and released here, so callers have nothing to free. A null string
// becomes an empty one.
std::string path_text(const db_full_path *pathp) {
    char *text = db_path_to_string(pathp);
    std::string s = text ? text : "";
    zu_free(text, "db_path_to_string");
    return s;
}

// The name still belongs to the directory entry and must not be freed. A path without a current
// entry gives an empty string, so the result can go straight into a log message.
const char *last_name(const db_full_path *pathp) {
    const directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    return dp ? dp->d_namep : "";
}

// What vrml_nmg_region_end hands back once a region has been dealt with, so that no geometry
// travels further up the walk.
union tree *new_nop_tree() {
    union tree *tp;
    ZU_ALLOC(tp, union tree);
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

vrml_walk_data *walk_data(void *client_data) {
    return static_cast<vrml_walk_data *>(client_data);
}

// Prints only with tree-walk debugging or a verbosity level set. The percentage is cut to a whole
// number: 1 converted of 3 tried gives 33, and no region tried gives 0 instead of a division by
// zero.
void progress(const vrml_write_state *s) {
    if (!(rt_debug & RT_DEBUG_TREEWALK) && !s->gcv_options->verbosity_level) return;
    const int percent = s->regions_tried ? s->regions_converted * 100 / s->regions_tried : 0;
    zu_log("\nConverted %d%% so far (%d of %d)\n", percent, s->regions_converted, s->regions_tried);
}

// The model that a caught failure left in an unknown state is given up for a new empty one.
void replace_model(vrml_walk_data *data) {
    model *m = data->m;
    // Destroying a damaged model can itself end in a fatal error, so it runs under recovery and
    // its outcome is ignored. The magic number is checked first, so a pointer that no longer leads
    // to a model is left alone.
    if (m && m->magic == NMG_MODEL_MAGIC) nmg_recovering([m] { nmg_km(m); });
    // The walk state holds the address of this pointer (see initial_state), so the regions that
    // follow use the new model without the walk being restarted.
    data->m = nmg_mm();
}

// The leaf tessellator gives every leaf a model of its own: the region's leaves are gathered
// into the writer's model, where the evaluation, the clean-up and the triangulation find them.
void gather_leaf_models(union tree *tp, model *into) {
    rt_tree_each_tess_leaf(tp, [into](union tree *leaf) {
        // A leaf already in the target is skipped, which keeps the model from being merged into
        // itself when this runs on a tree gathered before.
        if (leaf->tr_d.td_r && leaf->tr_d.td_r->m_p != into) nmg_merge_models(into, leaf->tr_d.td_r->m_p);
    });
}

// A region's tree that is not evaluated: its tessellations go with it.
void discard_tree(union tree *tp, model *m) {
    // A region whose leaves were all BoTs can arrive without a tree, hence the null test. The leaf
    // models are reached through the tree, so they must be gathered before it is freed.
    if (!tp) return;
    gather_leaf_models(tp, m);
    db_free_tree(tp);
}

void add_bot(vrml_bot_list *list, const rt_db_internal *ip) {
    // The array grows five slots at a time: with the starting capacity of 5, the sixth BoT of a
    // region raises it to 10. Emptying the list keeps the capacity for later regions.
    if (list->num_bots == list->capacity) {
        list->capacity += 5;
        list->bots = static_cast<rt_bot_internal **>(
            zu_realloc(list->bots, list->capacity * sizeof(rt_bot_internal *), "vrml bot list"));
    }
    // The cast relies on the caller having checked for ID_BOT. The list owns a copy, so it does
    // not depend on how long the walker keeps the leaf's internal form.
    list->bots[list->num_bots++] = vrml_bot_copy(static_cast<const rt_bot_internal *>(ip->idb_ptr));
}

// Writes the region's BoT shape and counts it (the BoT branch of the region ends).
union tree *write_bot_region(vrml_walk_data *data, const db_tree_state *tsp, const db_full_path *pathp,
                             union tree *curtree) {
    vrml_write_state *s = data->state;
    ++s->regions_tried;
    const std::string name = path_text(pathp);
    if (s->gcv_options->verbosity_level) zu_log("Attempting %s\n", name.c_str());
    vrml_write_bot_shape(s, data->bots, pathp, tsp->ts_regionid);
    // The list must be emptied after the shape is written and before the next region begins, or
    // these triangles would turn up in that region's shape too.
    vrml_bots_free(data->bots);
    ++s->regions_converted;
    discard_tree(curtree, data->m);
    return nullptr;
}

// Removes the zero-length edges and the cracks of every shell, and the shells left empty; false
// when the region is left without shells.
bool clean_region(nmgregion *r, const zn_tol *tol) {
    shell *sh = reinterpret_cast<shell *>(r->s_hd.forw);
    while (&sh->l != &r->s_hd) {
        // The successor is fetched first, because the shell may be destroyed below and its links
        // with it.
        shell *next = reinterpret_cast<shell *>(sh->l.forw);
        nmg_keu_zl(sh, tol);
        // nmg_ks runs only for a shell that nmg_kill_cracks reports as empty. When it reports in
        // turn that the region has no shell left, the loop stops at once instead of following the
        // list further.
        if (nmg_kill_cracks(sh) && nmg_ks(sh)) return false;
        sh = next;
    }
    return true;
}

void write_colour_material(FILE *fp, const float colour[3], const vrml_shader_settings &ss) {
    fprintf(fp, "\t\t\t\tmaterial Material {\n");
    fprintf(fp, "\t\t\t\t\tdiffuseColor %g %g %g \n", colour[0], colour[1], colour[2]);
    // Maps the shine exponent onto VRML's range of 0 to 1: a shine of 10 gives 1 - exp(-0.5),
    // about 0.39, and 4 gives about 0.18. Callers must have replaced the -1 for unset beforehand,
    // since a negative shine would give a negative result.
    fprintf(fp, "\t\t\t\t\tshininess %g\n", 1.0 - exp(ss.shine / -20.0));
    // Left out for an opaque material, as VRML's default transparency is 0.
    if (ss.transmit > kTiny) fprintf(fp, "\t\t\t\t\ttransparency %g\n", ss.transmit);
    fprintf(fp, "\t\t\t\t\tspecularColor %g %g %g \n\t\t\t\t}\n", 1.0, 1.0, 1.0);
}

// The texture's pixels as a PixelTexture; nothing when the file cannot be opened. A last pixel
// of fewer than three bytes is dropped.
void write_texture(FILE *fp, vrml_shader_settings &ss) {
    // Unset sizes become 512 by 512. They set both the image header and the number of bytes read:
    // 512 * 512 * 3 = 786432.
    if (ss.w < 0) ss.w = 512;
    if (ss.n < 0) ss.n = 512;
    if (!ss.file[0]) return;
    FILE *tex = fopen(ss.file, "rb");
    if (!tex) {
        zu_log("Cannot open texture file (%s)\n", ss.file);
        perror("libconv");
        return;
    }
    fprintf(fp, "\t\t\t\ttextureTransform TextureTransform {\n");
    fprintf(fp, "\t\t\t\t\tscale 1.33333 1.33333\n\t\t\t\t}\n");
    fprintf(fp, "\t\t\t\ttexture PixelTexture {\n");
    fprintf(fp, "\t\t\t\t\trepeatS TRUE\n");
    fprintf(fp, "\t\t\t\t\trepeatT TRUE\n");
    fprintf(fp, "\t\t\t\t\timage %d %d %d\n", ss.w, ss.n, 3);
    size_t left = static_cast<size_t>(ss.w) * static_cast<size_t>(ss.n) * 3;
    // The size is a multiple of 3, so a full buffer holds exactly 512 pixels and no pixel is split
    // between two reads. Keep it so if the size is changed.
    unsigned char buf[1536];
    while (left > 0) {
        const size_t want = left < sizeof buf ? left : sizeof buf;
        const size_t got = fread(buf, 1, want, tex);
        for (size_t i = 0; i + 3 <= got; i += 3) fprintf(fp, "\t\t\t0x%02x%02x%02x\n", buf[i], buf[i + 1], buf[i + 2]);
        // A short read means the end of the file or an error, and only the error is reported.
        // Either way the loop must end here, since further reads would bring nothing.
        if (got < want) {
            if (ferror(tex)) perror("READ ERROR");
            break;
        }
        left -= got;
    }
    fprintf(fp, "\t\t\t\t}\n");
    fclose(tex);
}

// The shader is matched by prefix, so "glass2" is treated as glass. The order of choice is a known
// shader, then the region's own colour, then a material from the head of the file picked by region
// id. Defaults are filled into ss itself.
void write_appearance(FILE *fp, const float colour[3], bool colour_valid, vrml_shader_settings &ss,
                      long region_id) {
    if (strncmp(ss.ma_shader, "plastic", 7) == 0) {
        if (ss.shine < 0) ss.shine = 10;
        // Here an unset value and an explicit 0 both end as opaque; in the glass branch the same
        // test turns both into 0.8.
        if (ss.transmit < kTiny) ss.transmit = 0;
        write_colour_material(fp, colour, ss);
    } else if (strncmp(ss.ma_shader, "glass", 5) == 0) {
        if (ss.shine < 0) ss.shine = 4;
        if (ss.transmit < kTiny) ss.transmit = 0.8;
        write_colour_material(fp, colour, ss);
    } else if (strncmp(ss.ma_shader, "texture", 7) == 0) {
        write_texture(fp, ss);
    } else if (colour_valid) {
        fprintf(fp, "\t\t\t\tmaterial Material {\n");
        fprintf(fp, "\t\t\t\t\tdiffuseColor %g %g %g }\n", colour[0], colour[1], colour[2]);
    } else {
        fprintf(fp, "\t\t\tmaterial USE Material_%d\n", vrml_material_number(region_id));
    }
}

// A light has no extent in the output: it is placed at the mean of the region's vertices, each
// table entry weighing the same. Vertices at x = 0 and x = 10 with a scale of 0.1 put it at x =
// 0.5.
void write_light(FILE *fp, const float colour[3], const zu_ptbl &verts, double scale) {
    double centre[3] = {0, 0, 0};
    for (int64_t i = 0; i < verts.count; ++i) {
        const double *c = static_cast<const vertex *>(ZU_PTBL_GET(&verts, i))->vg_p->coord;
        for (int k = 0; k < 3; ++k) centre[k] += c[k] * scale;
    }
    // With no vertices the division is skipped and the light stays at the origin.
    if (verts.count > 0)
        for (double &c : centre) c /= static_cast<double>(verts.count);
    fprintf(fp, "\t\tPointLight {\n\t\t\ton TRUE\n\t\t\tintensity 1\n\t\t\tcolor %g %g %g\n\t\t\tlocation %g %g %g\n\t\t}\n",
            colour[0], colour[1], colour[2], centre[0], centre[1], centre[2]);
}

// Writes one index list per outward loop, each ended by -1, such as 0, 1, 2, -1. An index is the
// vertex's position in verts, so this must be the same unchanged table from which the points were
// printed.
void write_faces(FILE *fp, const nmgregion *r, const zu_ptbl &verts) {
    bool first = true;
    nmg_each_outward_edge_loop(r, [&](const loopuse *lu) {
        // The separator goes before each loop but the first, because the number of loops is not
        // known in advance.
        if (!first) fprintf(fp, ", \n");
        first = false;
        fprintf(fp, "\t\t\t\t\t");
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
            const auto *eu = reinterpret_cast<const edgeuse *>(ep);
            fprintf(fp, " %jd, ", static_cast<intmax_t>(zu_ptbl_locate(&verts, eu->vu_p->v_p)));
        }
        fprintf(fp, "-1");
    });
}

void write_head(FILE *fp, double scale) {
    // VRML requires this header to be the very first line of the file, so nothing may be written
    // before it.
    fprintf(fp, "#VRML V2.0 utf8\n");
    const char *units = zu_units_string(scale);
    if (units)
        fprintf(fp, "#Units are %s\n", units);
    else
        fprintf(fp, "#Units are %g units per mm\n", scale);
    // The definitions come before the Transform because a USE must follow its DEF in the file.
    for (const char *line : kHeadMaterials) fputs(line, fp);
    fprintf(fp, "Transform {\n");
    // The children list and the Transform are left open for the shapes; vrml_write closes both at
    // its end.
    fprintf(fp, "\tchildren [\n");
}

// The state keeps pointers to the tolerances in opts and to the caller's model pointer, so both
// must outlive the walk. The caller also has to free the state's attribute list.
db_tree_state initial_state(gcv_context *context, const gcv_opts *opts, model **m) {
    db_tree_state state;
    db_init_db_tree_state(&state, context->dbip);
    state.ts_dist_tol = &opts->calculational_tolerance;
    state.ts_tess_tol = &opts->tessellation_tolerance;
    state.ts_m = m;
    return state;
}

}  // namespace

// ---- Options ----

void vrml_write_create_opts(zu_opt_desc **options_desc, void **options_data) {
    vrml_write_options *o;
    ZU_ALLOC(o, struct vrml_write_options);
    auto *d = static_cast<zu_opt_desc *>(zu_malloc(3 * sizeof(zu_opt_desc), "options_desc"));
    // The descriptors point into the options block, so parsing writes the flags straight into it
    // and the block must still exist then.
    d[0] = {"", "bot-dump", "", nullptr, &o->bot_dump, "BoT dump"};
    d[1] = {"", "evaluate-all", "", nullptr, &o->evaluate_all, "evaluate all, CSG and BoTs"};
    // The all-null entry marks the end of the descriptor array.
    d[2] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *options_desc = d;
    *options_data = o;
}

void vrml_write_free_opts(void *options_data) {
    zu_free(options_data, "options_data");
}

// ---- BoT copies ----

rt_bot_internal *vrml_bot_copy(const rt_bot_internal *bot) {
    // Makes a deep copy of the vertices and faces, which are what vrml_write_bot_shape reads. It
    // must be released as vrml_bots_free does it: both arrays, then the struct.
    RT_BOT_CK_MAGIC(bot);
    rt_bot_internal *copy;
    ZU_ALLOC(copy, struct rt_bot_internal);
    copy->magic = RT_BOT_INTERNAL_MAGIC;
    copy->bot_mode = bot->bot_mode;
    copy->orientation = bot->orientation;
    copy->bot_flags = bot->bot_flags;
    copy->num_vertices = bot->num_vertices;
    copy->num_faces = bot->num_faces;
    // Room for at least one triple is allocated even for an empty BoT, so no request is for zero
    // bytes. The copying below is skipped when a count is zero, so the source array is then not
    // touched.
    copy->vertices = static_cast<fastf_t *>(
        zu_malloc((bot->num_vertices ? bot->num_vertices : 1) * 3 * sizeof(fastf_t), "vrml bot vertices"));
    copy->faces = static_cast<int *>(zu_malloc((bot->num_faces ? bot->num_faces : 1) * 3 * sizeof(int), "vrml bot faces"));
    if (bot->num_vertices) memcpy(copy->vertices, bot->vertices, bot->num_vertices * 3 * sizeof(fastf_t));
    if (bot->num_faces) memcpy(copy->faces, bot->faces, bot->num_faces * 3 * sizeof(int));
    return copy;
}

// Empties the list for the next region and resets both counters, but keeps the pointer array and
// its capacity. That array is freed once, at the end of vrml_write.
void vrml_bots_free(vrml_bot_list *list) {
    for (uint32_t i = 0; i < list->num_bots; ++i) {
        rt_bot_internal *bot = list->bots[i];
        zu_free(bot->vertices, "vrml bot vertices");
        zu_free(bot->faces, "vrml bot faces");
        zu_free(bot, "vrml bot");
        list->bots[i] = nullptr;
    }
    list->num_bots = 0;
    list->num_nonbots = 0;
}

// ---- Names, materials and shaders ----

void vrml_mangle_name(zu_vls *out, const char *path) {
    // Counts across calls for the life of the process, giving NO_PATH_0, NO_PATH_1 and so on, so
    // that shapes without a path get different names.
    static int unnamed = 0;
    // Earlier contents of out are dropped, so the same string can be reused between calls.
    zu_vls_trunc(out, 0);
    if (!path) {
        zu_vls_printf(out, "NO_PATH_%d", unnamed++);
        return;
    }
    static const char *const kDigits[] = {"_ZERO", "_ONE", "_TWO",   "_THREE", "_FOUR",
                                          "_FIVE", "_SIX", "_SEVEN", "_EIGHT", "_NINE"};
    // Turns characters that would break a DEF name into words: "/all.g/r1-a" becomes
    // "/all_DOT_g/r1_MINUS_a". A digit matters only in first place, since a VRML name may not
    // begin with one: "2box" becomes "_TWObox", while "box2" is unchanged.
    for (const char *cp = path; *cp; ++cp) {
        const unsigned char c = static_cast<unsigned char>(*cp);
        const bool first = cp == path;
        const char *token = nullptr;
        if (c <= 9 || (c >= 16 && c <= 25) || c == ' ') token = "_CTRL_";
        else if (c == '"') token = "_QUOT_";
        else if (c == '#') token = first ? "_NUM_" : nullptr;
        else if (c == '\'') token = "_APOS_";
        else if (c == '+') token = "_PLUS_";
        else if (c == ',') token = "_COMMA_";
        else if (c == '-') token = "_MINUS_";
        else if (c == '.') token = "_DOT_";
        else if (c >= '0' && c <= '9') token = first ? kDigits[c - '0'] : nullptr;
        else if (c == '[') token = "_LBRK_";
        else if (c == '\\') token = "_BACK_";
        else if (c == ']') token = "_RBRK_";
        else if (c == '{') token = "_LBRC_";
        else if (c == '}') token = "_RBRC_";
        else if (c == 127) token = "_DEL_";
        if (token)
            zu_vls_strcat(out, token);
        else
            zu_vls_putc(out, c);
    }
}

int vrml_material_number(long region_id) {
    // Region ids are grouped by thousands: 0 to 999 gives 999, 1234 gives 1999, and 9000 or more
    // gives 9999. The division truncates toward zero, so -1 falls into the first group, while
    // -1000 and below give 9999.
    const long k = region_id / 1000;
    return k >= 0 && k <= 8 ? static_cast<int>(k * 1000 + 999) : 9999;
}

void vrml_parse_shader(vrml_shader_settings *ss, const char *shader) {
    memset(ss, 0, sizeof *ss);
    // Negative values mark a setting as not given, so the writing functions can put in defaults
    // that depend on the shader.
    ss->shine = -1;
    ss->transmit = ss->fract = ss->angle = -1.0;
    ss->w = ss->n = -1;
    // Without a shader string the name stays empty, so write_appearance falls through to the
    // colour or to a numbered material.
    if (!shader) return;
    size_t len = strcspn(shader, " \t");
    if (len > sizeof ss->ma_shader - 1) len = sizeof ss->ma_shader - 1;
    memcpy(ss->ma_shader, shader, len);
    ss->ma_shader[len] = '\0';
    // Measured again from the full string and not from len, which may have been cut to fit: the
    // tail of an overlong name must not be read as settings.
    const char *rest = shader + strcspn(shader, " \t");
    zu_vls settings;
    zu_vls_init(&settings);
    zu_vls_strcpy(&settings, rest);
    zu_struct_parse(&settings, kShaderParse, ss, nullptr);
    zu_vls_free(&settings);
}

// ---- Region shapes ----

void vrml_write_region(vrml_walk_data *data, const db_tree_state *tsp, const db_full_path *pathp,
                       nmgregion *r) {
    // Expects a region that has been evaluated and cleaned. Each way out adds one to
    // regions_converted, matching the one the caller added to regions_tried. The output goes to
    // whatever stream s->fp holds at the time, which may be a buffer in memory.
    vrml_write_state *s = data->state;
    FILE *fp = s->fp;
    const double scale = s->gcv_options->scale_factor;
    directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) {
        ++s->regions_converted;
        return;
    }
    rt_db_internal in;
    if (rt_db_get_internal(&in, dp, s->dbip, nullptr) < 0) {
        zu_log("Cannot internal form of %s\n", dp->d_namep);
        ++s->regions_converted;
        return;
    }
    if (in.idb_type != ID_COMBINATION) {
        zu_log("Directory/database mismatch!\n\t is '%s' a combination or not?\n", dp->d_namep);
        rt_db_free_internal(&in);
        ++s->regions_converted;
        return;
    }
    // Copied out because the combination is freed on the next line.
    const long region_id = static_cast<rt_comb_internal *>(in.idb_ptr)->region_id;
    rt_db_free_internal(&in);

    const bool colour_valid = tsp->ts_mater.ma_has_color != 0;
    // Mid grey stands in when the region has no colour; the plastic, glass and light outputs use
    // it without asking whether a colour was set.
    float colour[3] = {0.5f, 0.5f, 0.5f};
    if (colour_valid) memcpy(colour, tsp->ts_mater.ma_color, sizeof colour);
    vrml_shader_settings ss;
    vrml_parse_shader(&ss, tsp->ts_mater.ma_shader);

    zu_ptbl verts;
    if (strncmp(ss.ma_shader, "light", 5) == 0) {
        // A light needs only vertex positions, so it is handled before the triangulation, and no
        // Shape has been opened at this point.
        nmg_vertex_tabulate(&verts, &r->l.magic, &rt_vlfree);
        write_light(fp, colour, verts, scale);
        zu_ptbl_free(&verts);
        ++s->regions_converted;
        return;
    }

    const std::string text = path_text(pathp);
    zu_vls name;
    zu_vls_init(&name);
    vrml_mangle_name(&name, text.c_str());
    fprintf(fp, "\t\tDEF %s Shape {\n", zu_vls_cstr(&name));
    zu_vls_free(&name);
    fprintf(fp, "\t\t\t# Component_ID: %ld   %s\n", region_id, text.c_str());
    fprintf(fp, "\t\t\tappearance Appearance {\n");
    write_appearance(fp, colour, colour_valid, ss, region_id);

    // Must come before the vertex table is built, so that the points and the index lists describe
    // the same triangulated faces. It works on the whole model and can end in a fatal error with
    // the Shape half written; the caller catches that.
    nmg_triangulate_model(r->m_p, &rt_vlfree, tsp->ts_dist_tol);
    fprintf(fp, "\t\t\t}\n");
    fprintf(fp, "\t\t\tgeometry IndexedFaceSet {\n");
    fprintf(fp, "\t\t\t\tcoord Coordinate {\n");

    nmg_vertex_tabulate(&verts, &r->l.magic, &rt_vlfree);
    fprintf(fp, "\t\t\t\t\tpoint [");
    for (int64_t i = 0; i < verts.count; ++i) {
        const double *c = static_cast<const vertex *>(ZU_PTBL_GET(&verts, i))->vg_p->coord;
        // The trailing "# point" text is a VRML comment running to the end of the line, so each
        // point needs a line of its own. The number shown is the index that coordIndex uses.
        fprintf(fp, i == 0 ? " %10.10e %10.10e %10.10e, # point %lu\n" : "\t\t\t\t\t%10.10e %10.10e %10.10e, # point %lu\n",
                c[0] * scale, c[1] * scale, c[2] * scale, static_cast<unsigned long>(i));
    }
    fprintf(fp, "\t\t\t\t\t]\n\t\t\t\t}\n");
    fprintf(fp, "\t\t\t\tcoordIndex [\n");
    write_faces(fp, r, verts);
    zu_ptbl_free(&verts);
    fprintf(fp, "\n\t\t\t\t]\n\t\t\t\tnormalPerVertex FALSE\n");
    fprintf(fp, "\t\t\t\tconvex FALSE\n");
    fprintf(fp, "\t\t\t\tcreaseAngle 0.5\n");
    fprintf(fp, "\t\t\t}\n\t\t}\n");
    ++s->regions_converted;
}

void vrml_write_bot_shape(vrml_write_state *s, const vrml_bot_list *list, const db_full_path *pathp,
                          int region_id) {
    // The BoTs of a region are written side by side as one face set, with no boolean operation
    // between them. The shader and colour are not looked at here: the material depends on the
    // region id alone.
    FILE *fp = s->fp;
    const double scale = s->gcv_options->scale_factor;
    const std::string text = path_text(pathp);
    zu_vls name;
    zu_vls_init(&name);
    vrml_mangle_name(&name, text.c_str());
    fprintf(fp, "\t\tDEF %s Shape {\n\t\t\t# Component_ID: %d   %s\n", zu_vls_cstr(&name), region_id, text.c_str());
    zu_vls_free(&name);
    fprintf(fp, "\t\t\tappearance Appearance {\n\t\t\tmaterial USE Material_%d\n\t\t\t}\n",
            vrml_material_number(region_id));
    fprintf(fp, "\t\t\tgeometry IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n\t\t\t\tpoint [\n");
    unsigned long number = 0;
    for (uint32_t b = 0; b < list->num_bots; ++b) {
        const rt_bot_internal *bot = list->bots[b];
        for (size_t i = 0; i < bot->num_vertices; ++i) {
            const fastf_t *v = &bot->vertices[3 * i];
            fprintf(fp, "\t\t\t\t\t%10.10e %10.10e %10.10e, # point %lu\n", v[0] * scale, v[1] * scale,
                    v[2] * scale, number++);
        }
    }
    fprintf(fp, "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n");
    // Each BoT numbers its vertices from 0, but they share one point list, so the vertex counts of
    // the BoTs before are added. If the first has 8 vertices, face 0, 1, 2 of the second is
    // written as 8, 9, 10. Both loops must go through the list in the same order.
    unsigned long offset = 0;
    for (uint32_t b = 0; b < list->num_bots; ++b) {
        const rt_bot_internal *bot = list->bots[b];
        for (size_t i = 0; i < bot->num_faces; ++i) {
            const int *f = &bot->faces[3 * i];
            fprintf(fp, "\t\t\t\t\t%lu, %lu, %lu, -1, \n", f[0] + offset, f[1] + offset, f[2] + offset);
        }
        offset += bot->num_vertices;
    }
    fprintf(fp, "\t\t\t\t]\n\t\t\t\tnormalPerVertex FALSE\n");
    fprintf(fp, "\t\t\t\tconvex TRUE\n");
    fprintf(fp, "\t\t\t\tcreaseAngle 0.5\n");
    // Turns off back-face culling in the viewer, so triangles stay visible whichever way their
    // vertices are wound.
    fprintf(fp, "\t\t\t\tsolid FALSE\n");
    fprintf(fp, "\t\t\t}\n\t\t}\n");
}

// ---- Walk callbacks ----

namespace {

// 1 when the region entered is a combination whose shader is exactly "light", 0 when it is
// not, -1 when its internal form cannot be read.
int is_light_region(const db_tree_state *tsp, const db_full_path *pathp) {
    directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    rt_db_internal in;
    if (!dp || rt_db_get_internal(&in, dp, tsp->ts_dbip, nullptr) < 0) {
        zu_log("Warning: Can not load internal form of %s\n", last_name(pathp));
        return -1;
    }
    int light = 0;
    if (in.idb_type == ID_COMBINATION) {
        const auto *comb = static_cast<const rt_comb_internal *>(in.idb_ptr);
        // The whole shader string is compared, so "light" followed by settings gives 0. The answer
        // is taken before the internal form is freed.
        light = strcmp(zu_vls_cstr(&comb->shader), "light") == 0;
    }
    rt_db_free_internal(&in);
    return light;
}

}  // namespace

int vrml_light_region_start(db_tree_state *tsp, const db_full_path *pathp, const rt_comb_internal *,
                            void *) {
    // Returning 0 lets the walk enter the region and -1 makes it pass over. A region that cannot
    // be read is refused like one that is not a light.
    return is_light_region(tsp, pathp) == 1 ? 0 : -1;
}

int vrml_nonlight_region_start(db_tree_state *tsp, const db_full_path *pathp, const rt_comb_internal *,
                               void *) {
    // Tests for exactly 0, so an unreadable region is refused in this pass as well and does not
    // slip through as "not a light".
    return is_light_region(tsp, pathp) == 0 ? 0 : -1;
}

union tree *vrml_default_leaf(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *ip,
                              void *client_data) {
    vrml_bot_list *list = walk_data(client_data)->bots;
    if (ip->idb_type == ID_BOT) {
        // A BoT is only collected: without a tree for it, it takes no part in a boolean
        // evaluation, and the region's end writes its triangles as they are.
        add_bot(list, ip);
        return nullptr;
    }
    // Counted before the tessellation, so a leaf that fails to tessellate still marks the region
    // as holding something other than BoTs.
    ++list->num_nonbots;
    return rt_booltree_leaf_tess(tsp, pathp, ip, client_data);
}

union tree *vrml_bot_dump_leaf(db_tree_state *, const db_full_path *, rt_db_internal *ip,
                               void *client_data) {
    // Other primitives are dropped without being counted, so in this mode a mixed region is
    // written with its BoTs alone.
    if (ip->idb_type == ID_BOT) add_bot(walk_data(client_data)->bots, ip);
    return nullptr;
}

union tree *vrml_default_region_end(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree,
                                    void *client_data) {
    vrml_walk_data *data = walk_data(client_data);
    vrml_bot_list *list = data->bots;
    if (list->num_bots && list->num_nonbots) {
        // Such a region has no one form to be written in: it is passed over.
        zu_log("data->pmp->num_bots = %d data->pmp->num_nonbots = %d\n", list->num_bots, list->num_nonbots);
        zu_log("region was both bot and non-bot objects\n");
        // Counted as tried but not as converted or failed, so the closing summary lists it among
        // the unconverted regions without blaming a conversion error.
        ++data->state->regions_tried;
        vrml_bots_free(list);
        discard_tree(curtree, data->m);
        progress(data->state);
        return nullptr;
    }
    progress(data->state);
    if (!list->num_bots) {
        // vrml_nmg_region_end does not touch the list, so the count is cleared here. Otherwise the
        // next region made of BoTs would look mixed and be passed over.
        list->num_nonbots = 0;
        return vrml_nmg_region_end(tsp, pathp, curtree, client_data);
    }
    return write_bot_region(data, tsp, pathp, curtree);
}

union tree *vrml_bot_dump_region_end(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree,
                                     void *client_data) {
    vrml_walk_data *data = walk_data(client_data);
    progress(data->state);
    // A region without BoTs is not counted as tried, so the totals of a BoT dump cover only
    // regions that had something to write.
    if (!data->bots->num_bots) {
        vrml_bots_free(data->bots);
        discard_tree(curtree, data->m);
        return nullptr;
    }
    return write_bot_region(data, tsp, pathp, curtree);
}

union tree *vrml_boolean_evaluate(vrml_write_state *s, union tree *tp, const db_tree_state *tsp,
                                  const db_full_path *pathp, resource *) {
    union tree *result = nullptr;
    // A null result can also be a proper outcome, when the booleans leave nothing. The caller
    // therefore tells a caught error by the change in regions_failed, not by the return value.
    if (nmg_recovering([&] { result = nmg_booltree_evaluate(tp, &rt_vlfree, tsp->ts_dist_tol); })) return result;
    zu_log("Conversion of %s FAILED due to error!!!\n", path_text(pathp).c_str());
    ++s->regions_failed;
    // An evaluation cut short may leave the debug flags changed and the 2D intersector's working
    // data behind. Both are reset so the next region starts as the first one did.
    nmg_debug = s->nmg_debug_start;
    nmg_isect2d_final_cleanup();
    return nullptr;
}

union tree *vrml_nmg_region_end(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree,
                                void *client_data) {
    vrml_walk_data *data = walk_data(client_data);
    vrml_write_state *s = data->state;
    ZG_CK_TESS_TOL(tsp->ts_tess_tol);
    ZN_CK_TOL(tsp->ts_dist_tol);
    NMG_CK_MODEL(*tsp->ts_m);
    progress(s);
    // Nothing to evaluate: the tree goes back as it came and the region is not counted as tried.
    if (!curtree || curtree->tr_op == OP_NOP) return curtree;

    const std::string name = path_text(pathp);
    if (s->gcv_options->verbosity_level) zu_log("Attempting %s\n", name.c_str());
    ++s->regions_tried;

    // The copy that is evaluated shares the regions of the walk's tree, which goes first: an
    // evaluation cut short by a fatal error leaves its tree and model in no state to be freed,
    // so both are then given up.
    gather_leaf_models(curtree, data->m);
    union tree *copy = db_dup_subtree(curtree);
    // Both trees now point at the same regions. Clearing the pointers in the walk's tree keeps the
    // free on the next line from destroying what the copy still needs.
    rt_tree_each_tess_leaf(curtree, [](union tree *leaf) { leaf->tr_d.td_r = nullptr; });
    db_free_tree(curtree);
    const int failed_before = s->regions_failed;
    union tree *result = vrml_boolean_evaluate(s, copy, tsp, pathp, &rt_uniresource);
    if (s->regions_failed != failed_before) {
        // The copy is deliberately not freed on this path; only the model is replaced.
        replace_model(data);
        return new_nop_tree();
    }

    nmgregion *r = result ? result->tr_d.td_r : nullptr;
    // A region that comes out empty, here or after the clean-up, stays counted as tried but
    // neither as converted nor as failed.
    if (!r) {
        zu_log("WARNING: Nothing left after Boolean evaluation of %s (due to error or null result)\n", name.c_str());
    } else if (!clean_region(r, tsp->ts_dist_tol)) {
        zu_log("WARNING: Nothing left after Boolean evaluation of %s (due to cleanup)\n", name.c_str());
    } else {
        // The shape is written aside first, so that a fatal error in the triangulator leaves no
        // half-written shape in the file.
        char *text = nullptr;
        size_t size = 0;
        FILE *out = s->fp;
        // vrml_write_region writes to s->fp, so swapping the stream sends the whole shape to
        // memory without that function knowing. If the stream cannot be opened, the region is
        // treated like one that failed.
        s->fp = open_memstream(&text, &size);
        const bool written = s->fp && nmg_recovering([&] { vrml_write_region(data, tsp, pathp, r); });
        // The buffer and its size are only reliable once the stream has been flushed or closed, so
        // this has to come before text is used.
        if (s->fp) fclose(s->fp);
        s->fp = out;
        if (written) {
            fwrite(text, 1, size, out);
        } else {
            zu_log("Conversion of %s FAILED due to error!!!\n", name.c_str());
            ++s->regions_failed;
            nmg_debug = s->nmg_debug_start;
            nmg_isect2d_final_cleanup();
        }
        // The memory stream allocates its buffer with malloc, hence plain free and not zu_free. It
        // is released on success and failure alike.
        free(text);
        if (!written) {
            replace_model(data);
            return new_nop_tree();
        }
    }
    // Freed only now, because the shape was being read from the evaluated region until this point.
    db_free_tree(copy);
    return new_nop_tree();
}

// ---- Run ----

int vrml_write(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path) {
    const auto *vo = static_cast<const vrml_write_options *>(options_data);
    // Checked before the output is opened, so a refused call does not truncate an existing file.
    if (vo->bot_dump && vo->evaluate_all) {
        zu_log("Bot Dump and Evaluate All are mutually exclusive\n");
        return 0;
    }
    FILE *fp = fopen(path, "wb");
    if (!fp) {
        perror("libconv");
        zu_log("failed to open output file (%s)\n", path);
        return 0;
    }
    // The debug flags are recorded before any evaluation runs; this is the value restored after a
    // caught error.
    vrml_write_state s{opts, vo, fp, context->dbip, nmg_debug, 0, 0, 0};
    vrml_bot_list bots{0, 0, 5, nullptr};
    bots.bots = static_cast<rt_bot_internal **>(zu_malloc(5 * sizeof(rt_bot_internal *), "vrml bot list"));
    vrml_walk_data data{&s, &bots, nmg_mm()};
    nmg_eue_dist = 2.0;
    write_head(fp, opts->scale_factor);

    const int count = static_cast<int>(opts->num_objects);
    const char **names = const_cast<const char **>(opts->object_names);
    // Each walk starts from a fresh state, but all share data, so the model, the BoT list and the
    // counters carry over from one walk to the next.
    auto walk = [&](int argc, const char **argv, db_region_start_func_t start, db_region_end_func_t end,
                    db_leaf_func_t leaf) {
        db_tree_state state = initial_state(context, opts, &data.m);
        // The 1 asks for a single processor. The callbacks change the shared list, counters, model
        // and output stream without locking, so it cannot simply be raised.
        db_walk_tree(context->dbip, argc, argv, 1, &state, start, end, leaf, &data);
        zu_avs_free(&state.ts_attrs);
    };
    if (count > 0 && names) {
        if (vo->evaluate_all) {
            // The BoT list stays empty here: BoTs are tessellated like other primitives and go
            // through the booleans with them.
            walk(count, names, nullptr, vrml_nmg_region_end, rt_booltree_leaf_tess);
        } else if (vo->bot_dump) {
            walk(count, names, nullptr, vrml_bot_dump_region_end, vrml_bot_dump_leaf);
        } else {
            for (int i = 0; i < count; ++i) {
                directory *dp = db_lookup(context->dbip, names[i], 0);
                if (!dp) {
                    zu_log("Cannot find %s\n", names[i]);
                    continue;
                }
                // Only a combination can hold a light region, so a bare primitive is left to the
                // second pass.
                if (!(dp->d_flags & RT_DIR_COMB)) continue;
                fprintf(fp, "# Includes group %s\n", names[i]);
                walk(1, &names[i], vrml_light_region_start, vrml_default_region_end, vrml_default_leaf);
            }
            // One walk over all the objects together. Its start callback turns away the light
            // regions, so those written above do not appear twice.
            walk(count, names, vrml_nonlight_region_start, vrml_default_region_end, vrml_default_leaf);
        }
    }
    // The model may have been replaced during the walks, so the current pointer is used. Recovery
    // keeps an error in this last clean-up from losing the end of the file.
    if (data.m && data.m->magic == NMG_MODEL_MAGIC) nmg_recovering([&] { nmg_km(data.m); });
    vrml_bots_free(&bots);
    zu_free(bots.bots, "vrml bot list");

    // Closes the children list and the Transform opened by write_head; the file is not valid VRML
    // without it.
    fprintf(fp, "\t]\n}\n");
    zu_log("\nTotal of %d regions converted of %d regions attempted.\n", s.regions_converted, s.regions_tried);
    // The difference also takes in mixed regions and those left empty, while regions_failed counts
    // caught errors only. With 10 tried, 7 converted and 1 caught error, the message reads 3 and
    // 1.
    if (s.regions_converted != s.regions_tried)
        zu_log("Of the %d which failed conversion, %d of these failed due to conversion error.\n",
               s.regions_tried - s.regions_converted, s.regions_failed);
    fclose(fp);
    zu_log("Done.\n");
    // Reports success even when some regions failed; those show only in the log. A return of 0
    // means that no output was begun.
    return 1;
}

// Ties the option functions to the writer: vrml_write casts its options_data to the struct that
// vrml_write_create_opts allocates, so these entries must be changed together.
const gcv_filter gcv_conv_vrml_write = {"VRML Writer",          GCV_FILTER_WRITE,     kModelVrml, nullptr,
                                        vrml_write_create_opts, vrml_write_free_opts, vrml_write};
