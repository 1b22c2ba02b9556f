// Conversion contexts and options, the process-wide filter table with the plug-in loader, the
// two built-in database filters and the conversion runs.

#include <conv/gcv.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/ls.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/dl.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mime.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

constexpr uint32_t kModelZarvikBinary = 13;  // ZU_MIME_MODEL_VND_ZARVIK_PLUS_BINARY

// The table of every registered filter; built once, never shrinks.
zu_ptbl filter_table;

constexpr uint32_t kModelAssetimport = 11;  // ZU_MIME_MODEL_VND_ASSETIMPORT

// The file name extensions of the formats that the Asset Importer library reads. A file to read
// that no filter takes by its model code or by its content goes to the Asset Importer reader
// when its name has one of them: the MIME tables give many of them no code, or one that no
// reader handles (".dxf", ".off", ".ac", ".amf" ...).
constexpr const char *kAssetimportExtensions[] = {
    "3d",    "3ds",     "3mf",     "ac",        "ac3d",    "acc",   "amf",  "ase",  "ask",  "assbin",
    "b3d",   "blend",   "bsp",     "bvh",       "cob",     "csm",   "dae",  "dxf",  "enff", "fbx",
    "glb",   "gltf",    "hmp",     "ifc",       "ifczip",  "iqm",   "irr",  "irrmesh", "lwo", "lws",
    "lxo",   "md2",     "md3",     "md5anim",   "md5camera", "md5mesh", "mdc", "mdl", "mesh", "mot",
    "ms3d",  "ndo",     "nff",     "obj",       "off",     "ogex",  "pk3",  "ply",  "pmx",  "prj",
    "q3o",   "q3s",     "raw",     "scn",       "sib",     "smd",   "step", "stl",  "stp",  "ter",
    "uc",    "vta",     "x",       "x3d",       "x3db",    "xgl",   "xml",  "zae",  "zgl"};

// Whether the last component of the path ends in an extension of the Asset Importer's formats.
bool assetimport_extension(const char *path) {
    // Only the last component counts, so the dot in "/a.stl/model" is not taken for an extension.
    // The comparison ignores case and uses the last dot: "part.old.STL" is tested as "stl".
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(slash ? slash + 1 : path, '.');
    if (!dot) return false;
    for (const char *ext : kAssetimportExtensions)
        if (strcasecmp(dot + 1, ext) == 0) return true;
    return false;
}

// The last-registered filter of the type that handles the model code, or whose data test
// accepts the data text.
const gcv_filter *search_filters(const zu_ptbl *table, uint32_t filter_type, uint32_t mime_type,
                                 const char *data) {
    // Runs from the newest entry to the oldest, so a plug-in registered later wins over a built-in
    // filter with the same code. A filter is asked about the data only when its own code is 0, and
    // a requested code of 0 matches no filter by code.
    for (int64_t i = table->count - 1; i >= 0; --i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (f->filter_type != filter_type) continue;
        if (f->mime_type != 0 && f->mime_type == mime_type) return f;
        if (data && f->mime_type == 0 && f->data_supported && f->data_supported(data)) return f;
    }
    return nullptr;
}

void check_context(const gcv_context *context) {
    if (!context) zu_bomb("null gcv_context");
    RT_CK_DBI(context->dbip);
    ZU_CK_MAGIC(&context->messages, ZU_AVS_MAGIC, "zu_attribute_value_set");
}

void register_filter(const gcv_filter *filter) {
    if (!filter) zu_bomb("missing argument");
    if (!filter->name) zu_bomb("null filter name");
    if (filter->filter_type > GCV_FILTER_WRITE) zu_bomb("unknown filter type");
    // The two functions come as a pair because release_options relies on it: options that were
    // created must also have a way to be freed.
    if (!filter->create_opts_fn != !filter->free_opts_fn)
        zu_bomb("must have none or both of create_opts_fn and free_opts_fn");
    if (!filter->filter_fn) zu_bomb("null filter_fn");
    // Names must be unique across the built-in filters and all plug-ins; a repeated one ends in
    // zu_bomb rather than being skipped.
    for (int64_t i = filter_table.count - 1; i >= 0; --i) {
        auto *known = static_cast<const gcv_filter *>(ZU_PTBL_GET(&filter_table, i));
        if (zu_strcmp(known->name, filter->name) == 0) zu_bomb("duplicate filter name");
    }
    // The table stores the pointer, not a copy, so the filter must stay in place for as long as
    // the table is used.
    zu_ptbl_ins(&filter_table, const_cast<gcv_filter *>(filter));
}

// Plug-in code runs with the rights of the process: a library is loaded only from a path that
// zu_dl_path_trusted allows.
bool plugin_path_allowed(const char *path) { return zu_dl_path_trusted(path) != 0; }

void log_dlerror() {
    if (const char *err = zu_dlerror()) zu_log("%s\n", err);
}

void load_plugin(gcv_context *context, const char *path) {
    if (!plugin_path_allowed(path)) {
        zu_log("Unable to dynamically load '%s' (skipping)\n", path);
        return;
    }
    // RTLD_NOW resolves every symbol at load time, so a library with an unresolved one fails here,
    // where it can be logged and skipped, and not in the middle of a conversion.
    void *handle = zu_dlopen(path, RTLD_NOW);
    if (!handle) {
        log_dlerror();
        zu_log("Unable to dynamically load '%s' (skipping)\n", path);
        return;
    }
    void *sym = zu_dlsym(handle, GCV_PLUGIN_INFO_SYMBOL);
    if (!sym) {
        log_dlerror();
        zu_log("Unable to load symbols from '%s' (skipping)\n", path);
        zu_log("Could not find '%s' symbol in plugin\n", GCV_PLUGIN_INFO_SYMBOL);
        zu_dlclose(handle);
        return;
    }
    const gcv_plugin *plugin = reinterpret_cast<gcv_plugin_info_func>(sym)();
    if (!plugin || !plugin->filters) {
        zu_log("Invalid plugin encountered from '%s' (skipping)\n", path);
        zu_dlclose(handle);
        return;
    }
    zu_ptbl_ins(context->internal->handles, handle);
    // The list ends at a null pointer. Unlike the load errors above, a malformed filter in it is
    // not skipped, because register_filter stops with zu_bomb.
    for (const gcv_filter *const *f = plugin->filters; *f; ++f) register_filter(*f);
}

// Loads each "*.so" in the gcv folder of the libexec directory. A missing folder or a library that
// does not load is only logged, which leaves the built-in filters usable.
void load_plugins(gcv_context *context) {
    char folder[4096];
    if (!zu_dir(folder, sizeof(folder), ZU_DIR_LIBEXEC, "gcv", nullptr)) {
        zu_log("could not find LibConv plugins directory\n");
        return;
    }
    char *dir = zu_strdupm(folder, "plugins_path");
    char **names = nullptr;
    const size_t count = zu_file_list(dir, "*.so", &names);
    for (size_t k = 0; k < count; ++k) {
        const std::string path = std::string(dir) + '/' + names[k];
        // A directory can match the pattern as well and is passed over.
        if (zu_file_directory(path.c_str())) continue;
        load_plugin(context, path.c_str());
    }
    if (names) zu_argv_free(static_cast<int64_t>(count), names);
    zu_free(dir, "plugins_path");
}

// ---- The built-in database filters ----

int zarvik_read_supported(const char *data) {
    // The data text is a file path here. The file must hold at least the 128 bytes of the header
    // buffer, so a shorter or unreadable one is refused. search_filters does not run this test,
    // because the reader has a model code of its own.
    if (!data) return 0;
    FILE *fp = fopen(data, "rb");
    if (!fp) return 0;
    unsigned char header[128];
    const size_t got = fread(header, 1, sizeof(header), fp);
    fclose(fp);
    if (got < sizeof(header)) return 0;
    return db5_header_is_valid(header) ? 1 : 0;
}

int zarvik_read(gcv_context *context, const gcv_opts *, const void *, const char *source) {
    db_i *dbip = db_open(source, "r");
    if (!dbip) {
        zu_log("db_open() failed for '%s'\n", source);
        return 0;
    }
    if (db_dirbuild(dbip) < 0) {
        zu_log("db_dirbuild() failed for '%s'\n", source);
        db_close(dbip);
        return 0;
    }
    // An older database is not copied: the opened file takes the place of the context's database,
    // which is closed, and gcv_context_destroy closes the new one later. Pointers to the old
    // database are dead after this, which run_filter allows for.
    if (db_version(dbip) < 5) {
        db_close(context->dbip);
        context->dbip = dbip;
        return 1;
    }
    if (db_dump(wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM), dbip) < 0) {
        zu_log("db_dump() failed (from '%s' to context->dbip)\n", source);
        db_close(dbip);
        return 0;
    }
    // The copied _GLOBAL object carries the title and units, which the context's database reads
    // only when it is opened: they are taken over here.
    if (db_update_ident(context->dbip, dbip->dbi_title, dbip->dbi_local2base) == 0) {
        context->dbip->dbi_local2base = dbip->dbi_local2base;
        context->dbip->dbi_base2local = dbip->dbi_base2local;
    }
    db_close(dbip);
    return 1;
}

// Nothing looks the built-in writer up by its test (its model code finds it); it answers for
// database file names.
int zarvik_write_supported(const char *data) {
    if (!data) return 0;
    const size_t n = strlen(data);
    // Compares the last two characters with their case: "part.g" passes, "part.G" and "g" do not.
    return n >= 2 && strcmp(data + n - 2, ".g") == 0 ? 1 : 0;
}

int zarvik_write(gcv_context *context, const gcv_opts *, const void *, const char *dest) {
    rt_wdb *wdbp = nullptr;
    db_i *opened = nullptr;
    // An existing file is opened and appended to, so its present objects are not cleared first. It
    // has to be a readable database; if it is not, the run fails. Only a missing file is created,
    // through wdb_fopen.
    if (zu_file_exists(dest, nullptr)) {
        opened = db_open(dest, "rw");
        if (!opened) {
            zu_log("db_open() failed for '%s'\n", dest);
            return 0;
        }
        if (db_dirbuild(opened) < 0) {
            zu_log("db_dirbuild() failed for '%s'\n", dest);
            db_close(opened);
            return 0;
        }
        wdbp = wdb_dbopen(opened, RT_WDB_TYPE_DB_DISK_APPEND_ONLY);
        if (!wdbp) {
            zu_log("wdb_dbopen() failed for '%s'\n", dest);
            db_close(opened);
            return 0;
        }
    } else {
        wdbp = wdb_fopen(dest);
        if (!wdbp) {
            zu_log("wdb_fopen() failed for '%s'\n", dest);
            return 0;
        }
    }
    int ret = 1;
    if (db_dump(wdbp, context->dbip) < 0) {
        zu_log("db_dump() failed (from context->dbip to '%s')\n", dest);
        ret = 0;
    }
    // One database is closed on either path: the one opened above, or the one that wdb_fopen made.
    // This also happens after a failed dump.
    db_close(opened ? opened : wdbp->wdb_dbip);
    return ret;
}

// The two null pointers are the option functions: neither built-in filter takes options, so
// gcv_execute treats any argument given to them as unknown.
const gcv_filter zarvik_reader = {"Zarvik Reader", GCV_FILTER_READ, kModelZarvikBinary,
                                  zarvik_read_supported, nullptr, nullptr, zarvik_read};
const gcv_filter zarvik_writer = {"Zarvik Writer", GCV_FILTER_WRITE, kModelZarvikBinary,
                                  zarvik_write_supported, nullptr, nullptr, zarvik_write};

// The run proper once the options are parsed: debug words, read-only flag, object names.
int run_filter(gcv_context *context, const gcv_filter *filter, const gcv_opts *options,
               void *options_data, const char *target) {
    // The debug words are global to the process. The run's flags are added with OR, so bits that
    // were already set stay on, and the saved words are put back afterwards.
    const int saved_zu_debug = zu_debug;
    const unsigned int saved_rt_debug = rt_debug;
    const uint32_t saved_nmg_debug = nmg_debug;
    zu_debug |= options->zu_debug_flag;
    rt_debug |= options->rt_debug_flag;
    nmg_debug |= options->nmg_debug_flag;

    db_i *dbip = context->dbip;
    const int saved_read_only = dbip->dbi_read_only;
    // While a writer runs, the context's database is marked read-only, as it is the source of the
    // conversion.
    if (filter->filter_type == GCV_FILTER_WRITE) dbip->dbi_read_only = 1;

    int result;
    // Without named objects, writers and plain filters get all top-level objects. Readers are left
    // out, since the objects they bring in are not there yet. The reference counts are refreshed
    // before the top level is listed.
    if (options->num_objects == 0 && filter->filter_type != GCV_FILTER_READ) {
        db_update_nref(dbip);
        directory **dirs = nullptr;
        const size_t count = db_ls(dbip, LS_SEL_TOP, nullptr, &dirs);
        if (count > 0) {
            // The names go into a copy, so the caller's options stay as they were. The array is
            // freed right after the call, so a filter must not keep it. An empty database passes
            // the original options on with no objects.
            gcv_opts with_objects = *options;
            char **names = db_dpv_to_argv(dirs);
            zu_free(dirs, "toplevel_dirs");
            with_objects.num_objects = count;
            with_objects.object_names = names;
            result = filter->filter_fn(context, &with_objects, options_data, target);
            zu_free(names, "object_names");
        } else {
            result = filter->filter_fn(context, options, options_data, target);
        }
    } else {
        result = filter->filter_fn(context, options, options_data, target);
    }

    zu_debug = saved_zu_debug;
    rt_debug = saved_rt_debug;
    nmg_debug = saved_nmg_debug;
    // A reader may have replaced the database (an older-format file opened in place).
    if (context->dbip == dbip) dbip->dbi_read_only = saved_read_only;
    return result;
}

void release_options(const gcv_filter *filter, void *options_data) {
    // Options data must be present exactly when the filter has a create function; any other
    // combination means the wrong filter or data was passed.
    if (!options_data != !filter->create_opts_fn) zu_bomb("missing arguments");
    if (filter->free_opts_fn) filter->free_opts_fn(options_data);
}

}  // namespace

extern "C" {

void gcv_context_init(gcv_context *context) {
    context->dbip = db_create_inmem();
    zu_avs_init_empty(&context->messages);
    context->internal =
        static_cast<gcv_context_internal *>(zu_calloc(1, sizeof(gcv_context_internal), "gcv_context_internal"));
    context->internal->handles = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "handles"));
    zu_ptbl_init(context->internal->handles, 64, "handles init");
}

void gcv_context_destroy(gcv_context *context) {
    check_context(context);
    if (context->internal) {
        zu_ptbl *handles = context->internal->handles;
        if (handles) {
            for (int64_t i = 0; i < handles->count; ++i) zu_dlclose(ZU_PTBL_GET(handles, i));
            zu_ptbl_free(handles);
            zu_free(handles, "handles");
            context->internal->handles = nullptr;
        }
    }
    zu_avs_free(&context->messages);
    db_close(context->dbip);
    context->dbip = nullptr;
    zu_free(context->internal, "gcv_context_internal");
    context->internal = nullptr;
}

void gcv_opts_default(gcv_opts *o) {
    // Zeroing first leaves the object count and object names both empty, which is the pairing
    // gcv_execute demands. The scale factor and default name must then be set, because it refuses
    // 0 and null for them.
    memset(o, 0, sizeof(*o));
    o->scale_factor = 1.0;
    o->default_name = "unnamed";
    o->calculational_tolerance.magic = ZN_TOL_MAGIC;
    o->calculational_tolerance.dist = 0.0;
    o->calculational_tolerance.dist_sq = 0.0;
    o->calculational_tolerance.perp = 0.0;
    o->calculational_tolerance.para = 1.0;
    rt_tol_default(&o->calculational_tolerance);
    o->tessellation_tolerance.magic = ZG_TESS_TOL_MAGIC;
    o->tessellation_tolerance.abs = 0.0;
    o->tessellation_tolerance.rel = 0.01;
}

const zu_ptbl *gcv_list_filters(gcv_context *context) {
    // An empty table means it has not been built yet. Only that first call needs a context, for
    // the plug-in handles; later calls ignore the argument. The built-in filters go in first, so
    // the backwards search reaches them last.
    if (filter_table.count == 0) {
        if (!context || !context->internal || !context->internal->handles)
            zu_bomb("null gcv_context");
        zu_ptbl_init(&filter_table, 64, "filter_table");
        register_filter(&zarvik_reader);
        register_filter(&zarvik_writer);
        load_plugins(context);
    }
    return &filter_table;
}

const gcv_filter *find_filter(uint32_t filter_type, uint32_t mime_type, const char *data,
                              gcv_context *context) {
    const zu_ptbl *table = gcv_list_filters(context);
    const gcv_filter *found = search_filters(table, filter_type, mime_type, data);
    // The second search passes no data text, so only the Asset Importer code can match. A path
    // such as "part.dxf" gets here when the first search finds nothing; the result is still null
    // if no reader has that code.
    if (!found && filter_type == GCV_FILTER_READ && data && assetimport_extension(data))
        found = search_filters(table, GCV_FILTER_READ, kModelAssetimport, nullptr);
    return found;
}

int gcv_execute(gcv_context *context, const gcv_filter *filter, const gcv_opts *gcv_options,
                size_t argc, const char *const *argv, const char *target) {
    check_context(context);
    if (!filter) zu_bomb("missing filter");

    switch (filter->filter_type) {
        case GCV_FILTER_READ:
        case GCV_FILTER_WRITE:
            if (!target) zu_bomb("no target specified for conversion filter");
            break;
        case GCV_FILTER_FILTER:
            if (target) zu_bomb("target specified for non-conversion filter");
            break;
        default:
            zu_bomb("unknown filter type");
    }

    gcv_opts defaults;
    if (!gcv_options) {
        gcv_opts_default(&defaults);
        gcv_options = &defaults;
    }
    ZU_CK_MAGIC(&gcv_options->calculational_tolerance, ZN_TOL_MAGIC, "zn_tol");
    ZU_CK_MAGIC(&gcv_options->tessellation_tolerance, ZG_TESS_TOL_MAGIC, "zg_tess_tol");
    if (gcv_options->debug_mode > 1) zu_bomb("invalid gcv_opts.debug_mode");
    // Written as a negated comparison so that a NaN is refused along with 0 and negative factors.
    if (!(gcv_options->scale_factor > 0.0)) zu_bomb("invalid gcv_opts.scale_factor");
    if (!gcv_options->default_name) zu_bomb("invalid gcv_opts.default_name");
    if (!gcv_options->num_objects != !gcv_options->object_names)
        zu_bomb("must have none or both of num_objects and object_names");

    const char **args = nullptr;
    if (argc) {
        if (!argv) zu_bomb("missing argument");
        // The parser works on a copy of the pointer array, because it leaves unrecognised
        // arguments at the front. The extra zeroed slot ends the array with a null pointer. The
        // strings themselves still belong to the caller.
        args = static_cast<const char **>(zu_calloc(argc + 1, sizeof(const char *), "temp"));
        for (size_t i = 0; i < argc; ++i) args[i] = argv[i];
    }

    zu_opt_desc *desc = nullptr;
    void *options_data = nullptr;
    if (filter->create_opts_fn) {
        // The filter hands over both the option descriptions and the storage they fill. The
        // descriptions are released here with zu_free, so they must come from the matching
        // allocator; the storage goes back through release_options.
        filter->create_opts_fn(&desc, &options_data);
        if (!desc || !options_data) zu_bomb("filter->create_opts_fn() set null result");
    } else {
        // A single zeroed entry stands for an empty list of options. It is allocated so that the
        // same zu_free below serves both branches.
        desc = static_cast<zu_opt_desc *>(zu_malloc(sizeof(zu_opt_desc), "options_desc"));
        memset(desc, 0, sizeof(*desc));
    }

    zu_vls messages;
    zu_vls_init(&messages);
    // 0 means that everything was understood, a negative value that parsing failed, and a positive
    // value is the number of unknown arguments now at the start of args.
    const int parsed = argc ? zu_opt_parse(&messages, argc, args, desc) : 0;
    zu_free(desc, "options_desc");
    // Printed through "%s" so that a percent sign in the parser's text is not read as a format.
    zu_log("%s", zu_vls_cstr(&messages));
    zu_vls_free(&messages);

    if (parsed == 0) {
        zu_free(args, "temp");
        const int result = run_filter(context, filter, gcv_options, options_data, target);
        release_options(filter, options_data);
        // The options are released before this check, which accepts only 0 and 1 from a filter.
        if (result != 0 && result != 1) zu_bomb("invalid result");
        return result;
    }

    if (parsed < 0) {
        zu_log("fatal error in zu_opt_parse()\n");
    } else {
        zu_log("unknown arguments: ");
        // All but the last are printed with a comma after them: for parsed = 3 the line ends in
        // "a, b, c".
        for (int i = 0; i < parsed - 1; ++i) zu_log("%s, ", args[i]);
        zu_log("%s\n", args[parsed - 1]);
    }
    zu_free(args, "temp");
    release_options(filter, options_data);
    return 0;
}

}  // extern "C"
