// OBJ reader: a Wavefront OBJ file parsed by the OBJ parser library, its faces cut into
// groupings (by group, object, material or none, one per face kind), each written as a BoT, an
// NMG solid or a BoT made from an NMG solid. Points and lines are not converted.
//
// The plug-in's one export lists this reader and the OBJ writer.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>
#include <vector>

#include "obj.h"

namespace {

constexpr uint32_t kModelObj = 6;  // ZU_MIME_MODEL_OBJ

// Shared guard of the option converters: reports and returns true when there is no word to read.
// msgs may be null, in which case nothing is printed.
bool missing(zu_vls *msgs, size_t argc, const char **argv, const char *converter) {
    if (argc == 0 || !argv || !argv[0]) {
        if (msgs) zu_vls_printf(msgs, "ERROR: missing required argument: %s\n", converter);
        return true;
    }
    return false;
}

// Stores one letter through target, which must point to a char. Returns 1 for the one word taken;
// for a missing or unknown word it returns -1 and leaves the target as it was.
int parse_grouping_option(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "parse_grouping_option")) return -1;
    static const struct {
        const char *word;
        char type;
    } kWords[] = {
        {"group", 'g'}, {"material", 'm'}, {"none", 'n'}, {"object", 'o'}, {"texture", 't'}};
    for (const auto &w : kWords)
        if (strcmp(argv[0], w.word) == 0) {
            *static_cast<char *>(target) = w.type;
            return 1;
        }
    if (msgs) zu_vls_printf(msgs, "invalid grouping mode\n");
    return -1;
}

// Takes the whole options record as its target, unlike the grouping converter, because a word can
// set two fields that must agree.
int parse_mode_option(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "parse_mode_option")) return -1;
    auto *o = static_cast<obj_read_options *>(target);
    if (strcmp(argv[0], "bot") == 0) {
        // nmg_output_mode keeps its value here, since read_obj sends mode 'b' to convert_to_bot
        // instead of the NMG conversion.
        o->mode_type = 'b';
    } else if (strcmp(argv[0], "nmg") == 0) {
        o->mode_type = 'n';
        o->nmg_output_mode = 2;
    } else if (strcmp(argv[0], "nmgbot") == 0) {
        // Differs from "nmg" in what is written at the end: both go through an NMG, but output
        // mode 1 makes a BoT from it.
        o->mode_type = 'v';
        o->nmg_output_mode = 1;
    } else {
        if (msgs) zu_vls_printf(msgs, "invalid conversion mode\n");
        return -1;
    }
    return 1;
}

int parse_bot_thickness_option(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "parse_bot_thickness_option")) return -1;
    auto *o = static_cast<obj_read_options *>(target);
    // Parsed into a local first, so a rejected value leaves the options unchanged.
    double value = 0.0;
    if (zu_opt_fastf_t(msgs, argc, argv, &value) != 1) return -1;
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative values.
    if (!(value > 0.0)) {
        if (msgs) zu_vls_printf(msgs, "invalid bot plate thickness\n");
        return -1;
    }
    o->plate_thickness = value;
    // Records that the option was given, which read_obj needs in order to refuse a thickness that
    // is missing or does not apply.
    o->plate_thickness_set = 1;
    return 1;
}

// Stores the numeric BoT mode through an int32_t target. The words for 3 and 4 make a thickness
// mandatory, but that is checked in read_obj, as the options may come in either order.
int parse_open_bot_output_mode_option(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "parse_open_bot_output_mode_option")) return -1;
    int32_t &mode = *static_cast<int32_t *>(target);
    if (strcmp(argv[0], "surface") == 0)
        mode = 1;
    else if (strcmp(argv[0], "plate") == 0)
        mode = 3;
    else if (strcmp(argv[0], "nocos") == 0)
        mode = 4;
    else {
        if (msgs) zu_vls_printf(msgs, "invalid BoT open type\n");
        return -1;
    }
    return 1;
}

// Stores 1, 2 or 3 through an int32_t target, the codes listed at bot_orientation in the header.
int parse_bot_orientation_option(zu_vls *msgs, size_t argc, const char **argv, void *target) {
    if (missing(msgs, argc, argv, "parse_bot_orientation_option")) return -1;
    int32_t &mode = *static_cast<int32_t *>(target);
    if (strcmp(argv[0], "unoriented") == 0)
        mode = 1;
    else if (strcmp(argv[0], "ccw") == 0)
        mode = 2;
    else if (strcmp(argv[0], "cw") == 0)
        mode = 3;
    else {
        if (msgs) zu_vls_printf(msgs, "invalid BoT orientation mode\n");
        return -1;
    }
    return 1;
}

// Makes the options record with its defaults and a table of descriptors whose targets point into
// that record. The record must therefore stay in place while the table is used for parsing. Both
// are handed to the caller; free_opts releases the record alone.
void create_opts(zu_opt_desc **desc, void **data) {
    obj_read_options *o;
    ZU_ALLOC(o, struct obj_read_options);
    // The fields not assigned here, such as the thickness and the flags, count on ZU_ALLOC
    // returning zeroed memory.
    o->grouping_type = 'g';
    o->mode_type = 'b';
    o->nmg_output_mode = 1;
    o->open_bot_output_mode = 1;
    o->bot_orientation = 1;
    // Nine options and the terminating entry; adding an option means raising this count and moving
    // the terminator.
    auto *d = static_cast<zu_opt_desc *>(zu_malloc(10 * sizeof(zu_opt_desc), "options_desc"));
    // Entries without a converter are plain switches that take no argument, and their targets are
    // int32_t fields.
    d[0] = {"",
            "continue",
            "",
            nullptr,
            &o->continue_on_bomb,
            "continue processing on nmg-bomb; will fall back to native BoT mode if a zu_bomb "
            "occurs when using the "
            "nmg or BoT via nmg modes"};
    d[1] = {"",
            "fuse-vertices",
            "",
            nullptr,
            &o->fuse_vertices,
            "fuse vertices that are near enough to be considered identical"};
    d[2] = {"",
            "grouping",
            "mode",
            parse_grouping_option,
            &o->grouping_type,
            "select OBJ face grouping used to create primitives"};
    // Passes o itself rather than a field, to match the cast in parse_mode_option. The thickness
    // entry below does the same.
    d[3] = {"", "conversion-mode", "mode", parse_mode_option, o, "select conversion mode"};
    d[4] = {"", "bot-plate-thickness",   "thickness", parse_bot_thickness_option,
            o,  "select conversion mode"};
    d[5] = {"",
            "bot-ignore-normals",
            "",
            nullptr,
            &o->bot_ignore_normals,
            "ignore normals defined in the input file when using native BoT conversion mode"};
    d[6] = {"",
            "bot-open-type",
            "type",
            parse_open_bot_output_mode_option,
            &o->open_bot_output_mode,
            "select type used for BoTs that aren't closed volumes"};
    d[7] = {"",
            "bot-plot",
            "",
            nullptr,
            &o->plot_open,
            "create a .plot3 file of open edges for BoTs that aren't closed volumes"};
    d[8] = {"",
            "bot-orientation",
            "mode",
            parse_bot_orientation_option,
            &o->bot_orientation,
            "select BoT orientation mode"};
    // The all-null entry marks the end of the table.
    d[9] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

// Decides by parsing the whole file, so a yes costs as much as the parse in read_obj, whose work
// is not shared. A null path, a file that cannot be opened and a parse error all give 0.
int data_supported(const char *path) {
    if (!path) return 0;
    obj_parser_t parser = nullptr;
    if (obj_parser_create(&parser) != 0) return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        obj_parser_destroy(parser);
        return 0;
    }
    obj_contents_t contents = nullptr;
    const int result = obj_fparse(fp, parser, &contents);
    if (result == 0) obj_contents_destroy(contents);
    obj_parser_destroy(parser);
    fclose(fp);
    return result == 0 ? 1 : 0;
}

// Level 1 gives the counts, level 2 and above also the lists of names; debug mode turns on both.
bool verbose(const gcv_opts *opts) {
    return opts->verbosity_level > 1 || opts->debug_mode;
}

// The summary of the file's contents is for developers: logged only with verbose or debugging
// output asked for.
bool summary(const gcv_opts *opts) {
    return opts->verbosity_level || opts->debug_mode;
}

// Takes a kind of names, logs its count and, verbosely, the list.
size_t take_names(const ga_t &ga, int (*fn)(obj_contents_t, const char *const **),
                  const char *const **out, const char *count_fmt, const char *heading) {
    // The array of names stays with the caller through *out and is released by free_names at the
    // end of read_obj.
    const size_t n = static_cast<size_t>(fn(ga.contents, out));
    if (summary(ga.gcv_options)) zu_log(count_fmt, n);
    if (verbose(ga.gcv_options)) {
        zu_log("%s", heading);
        for (size_t i = 0; i < n; ++i) zu_log("\t\t(%zu)(%s)\n", i + 1, (*out)[i]);
    }
    return n;
}

// Fetches a list merely to free it. The accessors of names hand over arrays that the caller must
// release, so the lists this reader has no use for are dropped as well.
void release_names(int (*fn)(obj_contents_t, const char *const **), obj_contents_t contents,
                   const char *label) {
    const char *const *names = nullptr;
    const int n = fn(contents, &names);
    if (n > 0) zu_free_args(n, const_cast<char **>(names), label);
}

// Counterpart of take_names for the lists that were kept; an empty or null list is skipped.
void free_names(size_t n, const char *const *names, const char *label) {
    if (n && names) zu_free_args(static_cast<int64_t>(n), const_cast<char **>(names), label);
}

// Checks the options, parses the file, gathers the counts and arrays in ga, then converts one
// grouping and one face kind at a time into the context's database. Returns 1 when it got through
// and 0 on a failure, which it has logged.
int read_obj(gcv_context *context, const gcv_opts *gcv_options, const void *options_data,
             const char *path) {
    const auto *opts = static_cast<const obj_read_options *>(options_data);
    // Modes 3 and 4 are the two that need a thickness. Both mismatches are refused before the file
    // is opened, so there is nothing to release on these returns.
    const bool plate = opts->open_bot_output_mode == 3 || opts->open_bot_output_mode == 4;
    if (plate && !opts->plate_thickness_set) {
        zu_log("BoT plate thickness was not specified but is required\n");
        return 0;
    }
    if (!plate && opts->plate_thickness_set) {
        zu_log("BoT plate thickness was specified but does not apply to the BoT open type\n");
        return 0;
    }

    ga_t ga;
    // Makes ga.contents null before the parse, as the failure path below passes it on to
    // obj_contents_destroy even if no contents were made.
    memset(&ga, 0, sizeof(ga));
    ga.gcv_options = gcv_options;
    // Keeps the NMG debug flags as they were at the start of the run.
    ga.nmg_debug_start = nmg_debug;
    if (obj_parser_create(&ga.parser) != 0) {
        zu_log("Cannot initialize an obj_parser_t object\n");
        return 0;
    }
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        perror("libconv");
        zu_log("Cannot open input file (%s)\n", path);
        obj_parser_destroy(ga.parser);
        return 0;
    }
    const int result = obj_fparse(fp, ga.parser, &ga.contents);
    // Negative means a syntax error, for which the parser holds a message; positive values are
    // error numbers, 12 being out of memory.
    if (result != 0) {
        if (result < 0) {
            zu_log("obj_fparse() failed: syntax error\n");
            const char *err = obj_parse_error(ga.parser);
            zu_log("%s\n", err ? err : "");
        } else if (result == 12) {
            zu_log("obj_fparse() failed: out of memory");
        } else {
            zu_log("obj_fparse() failed: other error\n");
        }
        obj_contents_destroy(ga.contents);
        obj_parser_destroy(ga.parser);
        if (fclose(fp) != 0) zu_log("unable to close file\n");
        return 0;
    }
    // A failed close counts as a failed read, so the contents already parsed are released and
    // nothing is converted.
    if (fclose(fp) != 0) {
        zu_log("unable to close file\n");
        obj_contents_destroy(ga.contents);
        obj_parser_destroy(ga.parser);
        return 0;
    }

    // The attribute records that the attindex arrays refer to; face_groupings reads a face's group
    // set, object and material from them.
    ga.numPolyAttr =
        static_cast<size_t>(obj_polygonal_attributes(ga.contents, &ga.polyattributes_list));
    if (summary(gcv_options))
        zu_log(verbose(gcv_options) ? "OBJ FILE CONTENTS:\n" : "OBJ FILE CONTENT SUMMARY:\n");

    // None of these four lists is needed for geometry.
    release_names(obj_materiallibs, ga.contents, "materiallibs");
    release_names(obj_texmaplibs, ga.contents, "texmaplibs");
    release_names(obj_shadow_objs, ga.contents, "shadow_objs");
    release_names(obj_trace_objs, ga.contents, "trace_objs");

    // These names become the names of the groupings, so they must last until the walk below is
    // over.
    ga.numGroups = take_names(ga, obj_groups, &ga.str_arr_obj_groups,
                              "\tTotal number of groups in OBJ file; numGroups = (%zu)\n",
                              "\tList of all groups i.e. 'g' in OBJ file\n");
    ga.numObjects = take_names(ga, obj_objects, &ga.str_arr_obj_objects,
                               "\tTotal number of object groups in OBJ file; numObjects = (%zu)\n",
                               "\tList of all object groups i.e. 'o' in OBJ file\n");
    ga.numMaterials =
        take_names(ga, obj_materials, &ga.str_arr_obj_materials,
                   "\tTotal number of material names in OBJ file; numMaterials = (%zu)\n",
                   "\tList of all material names i.e. 'usemtl' in OBJ file\n");
    ga.numTexmaps =
        take_names(ga, obj_texmaps, &ga.str_arr_obj_texmaps,
                   "\tTotal number of texture map names in OBJ file; numTexmaps = (%zu)\n",
                   "\tList of all texture map names i.e. 'usemap' in OBJ file\n");

    // From here on the arrays are borrowed from the contents, unlike the lists of names: they are
    // not freed one by one and hold until obj_contents_destroy.
    ga.numVerts = static_cast<size_t>(obj_vertices(ga.contents, &ga.vert_list));
    if (summary(gcv_options))
        zu_log("\tTotal number of vertices in OBJ file; numVerts = (%zu)\n", ga.numVerts);
    ga.numNorms = static_cast<size_t>(obj_normals(ga.contents, &ga.norm_list));
    if (summary(gcv_options))
        zu_log("\tTotal number of normals in OBJ file; numNorms = (%zu)\n", ga.numNorms);
    ga.numTexCoords = static_cast<size_t>(obj_texture_coord(ga.contents, &ga.texture_coord_list));
    if (summary(gcv_options))
        zu_log("\tTotal number of texture coordinates in OBJ file; numTexCoords = (%zu)\n",
               ga.numTexCoords);
    // The faces come in four separate arrays by what their corners refer to, and a face index has
    // a meaning within its own kind alone.
    ga.numNorFaces =
        static_cast<size_t>(obj_polygonal_nv_faces(ga.contents, &ga.attindex_arr_nv_faces));
    if (summary(gcv_options))
        zu_log("\tNumber of oriented polygonal faces; numNorFaces = (%zu)\n", ga.numNorFaces);
    ga.numFaces = static_cast<size_t>(obj_polygonal_v_faces(ga.contents, &ga.attindex_arr_v_faces));
    if (summary(gcv_options))
        zu_log("\tNumber of polygonal faces only identified by vertices; numFaces = (%zu)\n",
               ga.numFaces);
    ga.numTexFaces =
        static_cast<size_t>(obj_polygonal_tv_faces(ga.contents, &ga.attindex_arr_tv_faces));
    if (summary(gcv_options))
        zu_log("\tNumber of textured polygonal faces; numTexFaces = (%zu)\n", ga.numTexFaces);
    ga.numTexNorFaces =
        static_cast<size_t>(obj_polygonal_tnv_faces(ga.contents, &ga.attindex_arr_tnv_faces));
    if (summary(gcv_options))
        zu_log("\tNumber of oriented textured polygonal faces; numTexNorFaces = (%zu)\n\n",
               ga.numTexNorFaces);

    // Everything converted is written through this handle into the context's database.
    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    const zn_tol *tol = &gcv_options->calculational_tolerance;

    // The groupings to walk: (grouping type, number of groupings).
    int grouping_type = GRP_NONE;
    // Stays 0 for a letter that has no case below, and then the walk has nothing to visit.
    size_t groupings = 0;
    switch (opts->grouping_type) {
        case 'g':
            grouping_type = GRP_GROUP, groupings = ga.numGroups;
            break;
        case 'o':
            grouping_type = GRP_OBJECT, groupings = ga.numObjects;
            break;
        case 'm':
            grouping_type = GRP_MATERIAL, groupings = ga.numMaterials;
            break;
        case 'n':
            // One grouping holds every face, so the outcome is at most one record for each face
            // kind.
            grouping_type = GRP_NONE, groupings = 1;
            break;
        default:
            break;
    }
    // Each kind's faces are sorted into their groupings once, so that a grouping's record is made
    // from its own faces rather than from a pass over all of them.
    std::vector<GroupingFaces> buckets;
    // The position in buckets is face_type - FACE_V, which the walk uses to look them up.
    for (int face_type = FACE_V; face_type <= FACE_TNV; ++face_type)
        buckets.push_back(bucket_grouping_faces(&ga, face_type, grouping_type, groupings));
    bool stop = false;
    // Goes through the groupings in the file's order and, within each, the four kinds. A group
    // with both plain and textured faces thus gives two separate records.
    for (size_t g = 0; g < groupings && !stop; ++g) {
        for (int face_type = FACE_V; face_type <= FACE_TNV && !stop; ++face_type) {
            gfi_t *gfi = nullptr;
            collect_grouping_faces(&ga, &gfi, face_type, grouping_type, g, buckets[face_type - FACE_V]);
            // No face of this kind belongs to the grouping, so there is nothing to write or free.
            if (!gfi) continue;
            // The native conversion has no say in the walk; the NMG one can end it by returning
            // nonzero. Even then the record is freed before the loops test stop.
            if (opts->mode_type == 'b')
                convert_to_bot(&ga, gfi, wdbp, tol, opts);
            else
                stop = convert_via_nmg(&ga, gfi, wdbp, tol, opts) != 0;
            free_gfi(&gfi);
        }
    }

    // Released after the walk, because grouping_name reads these arrays whenever a record is made.
    free_names(ga.numGroups, ga.str_arr_obj_groups, "str_arr_obj_groups");
    free_names(ga.numObjects, ga.str_arr_obj_objects, "str_arr_obj_objects");
    free_names(ga.numMaterials, ga.str_arr_obj_materials, "str_arr_obj_materials");
    free_names(ga.numTexmaps, ga.str_arr_obj_texmaps, "str_arr_obj_texmaps");
    // Must come after the last record is freed, since the records point at face references inside
    // the contents.
    obj_contents_destroy(ga.contents);
    obj_parser_destroy(ga.parser);
    // Also reached when convert_via_nmg ended the walk early, so 1 does not say that all groupings
    // were converted.
    return 1;
}

// The faces of one kind: their count, attribute indices and the reference accessor.
struct FaceKind {
    size_t count;
    // For each face of the kind, the index of its record in polyattributes_list.
    const size_t *attindex;
};

// Any value but the first three is taken as FACE_TNV, so callers must pass one of the four kinds.
FaceKind face_kind(const ga_t *ga, int face_type) {
    switch (face_type) {
        case FACE_V:
            return {ga->numFaces, ga->attindex_arr_v_faces};
        case FACE_TV:
            return {ga->numTexFaces, ga->attindex_arr_tv_faces};
        case FACE_NV:
            return {ga->numNorFaces, ga->attindex_arr_nv_faces};
        default:
            return {ga->numTexNorFaces, ga->attindex_arr_tnv_faces};
    }
}

// Returns the number of corners and points *refs at their indices as one flat run. The run holds
// 1, 2, 2 or 3 numbers for each corner by kind, so a triangle of kind tnv returns 3 with 9 numbers
// behind *refs. A reader must step by the kind's width.
size_t face_refs(const ga_t *ga, int face_type, size_t face, const size_t **refs) {
    switch (face_type) {
        case FACE_V:
            return static_cast<size_t>(obj_polygonal_v_face_vertices(ga->contents, face, refs));
        case FACE_TV: {
            // The accessor gives pairs; taking r[0] turns them into a pointer to the first number.
            // A null result is passed on as null rather than dereferenced.
            const size_t(*r)[2] = nullptr;
            const int n = obj_polygonal_tv_face_vertices(ga->contents, face, &r);
            *refs = r ? r[0] : nullptr;
            return static_cast<size_t>(n);
        }
        case FACE_NV: {
            const size_t(*r)[2] = nullptr;
            const int n = obj_polygonal_nv_face_vertices(ga->contents, face, &r);
            *refs = r ? r[0] : nullptr;
            return static_cast<size_t>(n);
        }
        default: {
            // As above with triples, so the step between corners is 3.
            const size_t(*r)[3] = nullptr;
            const int n = obj_polygonal_tnv_face_vertices(ga->contents, face, &r);
            *refs = r ? r[0] : nullptr;
            return static_cast<size_t>(n);
        }
    }
}

}  // namespace

namespace {

// The name of a grouping of faces of one kind.
const char *grouping_name(const ga_t *ga, int face_type, int grouping_type, size_t grouping_index) {
    // Indexed by face type, which starts at 1, hence the empty first entry. Without grouping the
    // name is that of the kind: FACE_NV gives "nv".
    static const char *const kKindNames[] = {"", "v", "tv", "nv", "tnv"};
    switch (grouping_type) {
        case GRP_GROUP:
            return ga->str_arr_obj_groups[grouping_index];
        case GRP_OBJECT:
            return ga->str_arr_obj_objects[grouping_index];
        case GRP_MATERIAL:
            return ga->str_arr_obj_materials[grouping_index];
        default:
            return kKindNames[face_type];
    }
}

// Calls take(grouping) for every grouping that face i of the kind belongs to, once each.
template <class Take>
void face_groupings(const ga_t *ga, const FaceKind &kind, size_t i, int grouping_type, Take take) {
    // The kind's index i is turned into the face's attribute record, which is shared by all four
    // kinds.
    const obj_polygonal_attributes_t &attr = ga->polyattributes_list[kind.attindex[i]];
    switch (grouping_type) {
        case GRP_GROUP: {
            const size_t *members = nullptr;
            const int n = obj_groupset(ga->contents, attr.groupset_index, &members);
            // A group set may list a group twice. Looking for the member among those before it
            // skips the repeat: 2, 5, 2 calls take for 2 and 5. Without this the face would be in
            // the grouping twice.
            for (int k = 0; k < n; ++k)
                if (std::find(members, members + k, members[k]) == members + k) take(members[k]);
            break;
        }
        case GRP_OBJECT:
            take(attr.object_index);
            break;
        case GRP_MATERIAL:
            take(attr.material_index);
            break;
        default:
            // Without grouping each face belongs to the single grouping 0.
            take(0);
            break;
    }
}

// A new grouping record of the faces (indices into the kind's faces, ascending); *gfi stays null
// without faces.
void collect_faces(const ga_t *ga, gfi_t **gfi, int face_type, int grouping_type, size_t grouping_index,
                   const size_t *faces, size_t count) {
    // Leaves *gfi null, which read_obj takes as nothing to convert.
    if (!count) return;
    const FaceKind kind = face_kind(ga, face_type);
    gfi_t *g = nullptr;
    // The counters are incremented below without being set, so the record has to come zeroed. The
    // fusing and merging fields likewise start out as null or 0.
    ZU_ALLOC(g, struct gfi_t);
    g->raw_grouping_name = zu_vls_vlsinit();
    zu_vls_strcpy(g->raw_grouping_name, grouping_name(ga, face_type, grouping_type, grouping_index));
    g->primitive_name = zu_vls_vlsinit();
    g->face_type = face_type;
    g->grouping_type = grouping_type;
    // Without grouping the index would be 0 for each kind, so the face type, 1 to 4, is stored to
    // tell the records apart.
    g->grouping_index = grouping_type == GRP_NONE ? static_cast<size_t>(face_type) : grouping_index;
    g->max_faces = count;
    g->num_vertices_arr = static_cast<size_t *>(zu_calloc(g->max_faces, sizeof(size_t), "num_vertices_arr"));
    g->obj_file_face_idx_arr =
        static_cast<size_t *>(zu_calloc(g->max_faces, sizeof(size_t), "obj_file_face_idx_arr"));
    g->index_arr_faces =
        static_cast<const size_t **>(zu_calloc(g->max_faces, sizeof(size_t *), "index_arr_faces"));
    for (size_t j = 0; j < count; ++j) {
        const size_t i = faces[j];
        const size_t *refs = nullptr;
        // Only the pointer is kept, not the references themselves, so the record must not outlive
        // the contents.
        const size_t n = face_refs(ga, face_type, i, &refs);
        g->obj_file_face_idx_arr[g->num_faces] = kind.attindex[i];
        g->num_vertices_arr[g->num_faces] = n;
        g->index_arr_faces[g->num_faces] = refs;
        // Sums the corners of all faces, counting a vertex once for each face that uses it.
        g->tot_vertices += n;
        ++g->num_faces;
    }
    // Zero means not yet tested, so the array has to be cleared.
    g->face_status = static_cast<uint16_t *>(zu_calloc(g->num_faces, sizeof(uint16_t), "face_status"));
    *gfi = g;
}

}  // namespace

// A counting sort in two passes over the faces, which visit them in the same order with the same
// filter. A face in several groups is listed under each of them.
GroupingFaces bucket_grouping_faces(const ga_t *ga, int face_type, int grouping_type, size_t groupings) {
    const FaceKind kind = face_kind(ga, face_type);
    GroupingFaces out;
    // Two entries more than there are groupings: counts go in at g + 2, so that after summing
    // start[g + 1] is where grouping g begins and can serve as its write position.
    out.start.assign(groupings + 2, 0);
    // Counted, then placed: each grouping's faces in ascending order.
    for (size_t i = 0; i < kind.count; ++i)
        face_groupings(ga, kind, i, grouping_type, [&](size_t g) {
            // Indices outside the range are dropped. The second pass needs the identical test, or
            // it would write past the places counted.
            if (g < groupings) ++out.start[g + 2];
        });
    // With two groupings and faces 0, 1, 2 in groupings 1, 0, 1, the counts 0, 0, 1, 2 become 0,
    // 0, 1, 3.
    for (size_t g = 2; g < out.start.size(); ++g) out.start[g] += out.start[g - 1];
    out.faces.resize(out.start.back());
    for (size_t i = 0; i < kind.count; ++i)
        face_groupings(ga, kind, i, grouping_type, [&](size_t g) {
            // Each write moves the position on, until it stands at the end of g, which is the
            // start of g + 1. The example ends with faces 1, 0, 2 and start 0, 1, 3, 3.
            if (g < groupings) out.faces[out.start[g + 1]++] = i;
        });
    // The last entry was needed just for the shift; without it start is 0, 1, 3, one more than the
    // groupings. For zero groupings a single 0 remains.
    out.start.pop_back();
    return out;
}

void collect_grouping_faces(const ga_t *ga, gfi_t **gfi, int face_type, int grouping_type, size_t grouping_index,
                            const GroupingFaces &faces) {
    // A record already in *gfi would be lost by overwriting it, so this is treated as a fatal
    // error of the caller.
    if (*gfi) zu_bomb("function collect_grouping_faces_indexes passed non-null for gfi\n");
    // Covers an index beyond the groupings that were sorted, including the case of none at all;
    // *gfi stays null.
    if (grouping_index + 1 >= faces.start.size()) return;
    // In the example above, grouping 1 has first 1 and last 3, that is the faces 0 and 2.
    const size_t first = faces.start[grouping_index], last = faces.start[grouping_index + 1];
    collect_faces(ga, gfi, face_type, grouping_type, grouping_index, faces.faces.data() + first, last - first);
}

// Gives the same record without sorted faces, at the price of a pass over all faces of the kind on
// each call. Use it for a single grouping; a walk over many should sort once with
// bucket_grouping_faces.
void collect_grouping_faces_indexes(const ga_t *ga, gfi_t **gfi, int face_type, int grouping_type,
                                    size_t grouping_index) {
    if (*gfi) zu_bomb("function collect_grouping_faces_indexes passed non-null for gfi\n");
    const FaceKind kind = face_kind(ga, face_type);
    std::vector<size_t> faces;
    for (size_t i = 0; i < kind.count; ++i)
        face_groupings(ga, kind, i, grouping_type, [&](size_t g) {
            // The faces are visited in ascending order and once for each grouping, so the list is
            // ascending and free of repeats.
            if (g == grouping_index) faces.push_back(i);
        });
    collect_faces(ga, gfi, face_type, grouping_type, grouping_index, faces.data(), faces.size());
}

// Accepts a null record and sets the caller's pointer to null, so a second call does nothing.
void free_gfi(gfi_t **gfi) {
    gfi_t *g = *gfi;
    if (!g) return;
    // Frees the array of pointers but not what they point to: the references belong to the
    // contents or to merged_faces.
    zu_free(g->index_arr_faces, "index_arr_faces");
    zu_free(g->num_vertices_arr, "num_vertices_arr");
    zu_free(g->obj_file_face_idx_arr, "obj_file_face_idx_arr");
    zu_free(g->face_status, "face_status");
    zu_free(g->vertex_fuse_map, "vertex_fuse_map");
    zu_free(g->vertex_fuse_flag, "vertex_fuse_flag");
    // A C++ object, so it takes delete instead of zu_free; deleting null is harmless when no face
    // was merged.
    delete g->merged_faces;
    zu_vls_vlsfree(g->raw_grouping_name);
    zu_vls_vlsfree(g->primitive_name);
    zu_free(g, "struct gfi_t");
    *gfi = nullptr;
}

// A const object at namespace scope is local to its source by default. The extern declaration in
// obj.h gives this one external linkage, so the header has to stay included.
const gcv_filter gcv_conv_obj_read = {"OBJ Reader", GCV_FILTER_READ, kModelObj, data_supported,
                                      create_opts,  free_opts,       read_obj};

namespace {
// Ends with a null pointer instead of carrying a count, so a new filter goes in before it.
const gcv_filter *const filters[] = {&gcv_conv_obj_read, &gcv_conv_obj_write, nullptr};
const gcv_plugin plugin = {filters};
}  // namespace

// The one symbol exported for the plug-in. It returns the address of a static object, which the
// caller must not free.
GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
