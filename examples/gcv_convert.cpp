// Converts a model file into another format: the reader and the writer are chosen by the file
// names' extensions (a reader may also be found by the input's content). The words after the two
// paths are the reader's options; those after a "--" word are the writer's. "-v" before the
// paths asks the filters for their progress and debugging messages; "-h" lists the filters and
// "-h FILTER" a filter's options.
//
//   gcv_convert Wuson.stl wuson.g --binary
//   gcv_convert wuson.g wuson.ply -- -t asc
//   gcv_convert -h "PLY Writer"

#include <conv/gcv.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/ls.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/mime.h>
#include <zu/opt.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

namespace {

constexpr int kModelContext = 5;       // the model types of the MIME tables
constexpr uint32_t kDatabase = 13;     // the system's own database files
constexpr uint32_t kAssetImport = 11;  // formats of the Asset Importer library

// The model code of a path's extension, or 0.
uint32_t model_code(const char *path) {
    const char *dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/')) return 0;
    const int code = zu_file_mime(dot + 1, kModelContext);
    return code > 0 ? static_cast<uint32_t>(code) : 0;
}

// The database files of the system are ".g" files, whatever the MIME tables say.
uint32_t database_or(const char *path, uint32_t code) {
    const size_t n = strlen(path);
    return n > 2 && strcmp(path + n - 2, ".g") == 0 ? kDatabase : code;
}

int run(gcv_context *ctx, const gcv_filter *filter, const gcv_opts *opts,
        const std::vector<const char *> &args, const char *target) {
    return gcv_execute(ctx, filter, opts, args.size(), args.data(), target);
}

const char *kind_name(uint32_t type) {
    switch (type) {
        case GCV_FILTER_READ:
            return "reader";
        case GCV_FILTER_WRITE:
            return "writer";
        default:
            return "filter";
    }
}

// "-h": every filter of the table; "-h FILTER": that filter's options.
int help(gcv_context *ctx, const char *name) {
    const zu_ptbl *table = gcv_list_filters(ctx);
    if (!name) {
        printf("filters:\n");
        for (int64_t i = 0; i < table->count; ++i) {
            auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
            printf("  %-24s %s\n", f->name, kind_name(f->filter_type));
        }
        printf("options of one filter: gcv_convert -h FILTER\n");
        return 0;
    }
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, name) != 0) continue;
        printf("%s (%s) options:\n", f->name, kind_name(f->filter_type));
        if (!f->create_opts_fn) {
            printf("  none\n");
            return 0;
        }
        zu_opt_desc *desc = nullptr;
        void *data = nullptr;
        f->create_opts_fn(&desc, &data);
        char *text = desc ? zu_opt_describe(desc, nullptr) : nullptr;
        printf("%s", text && *text ? text : "  none\n");
        if (text) zu_free(text, "zu_opt_describe");
        if (desc) zu_free(desc, "options_desc");
        if (data && f->free_opts_fn) f->free_opts_fn(data);
        return 0;
    }
    fprintf(stderr, "no filter named '%s' (gcv_convert -h lists them)\n", name);
    return 1;
}

// True when the database holds a primitive: combinations alone (an empty "all") are nothing.
bool holds_geometry(db_i *dbip) {
    directory **dirs = nullptr;
    const size_t count = db_ls(dbip, LS_SEL_PRIM, nullptr, &dirs);
    if (dirs) zu_free(dirs, "toplevel_dirs");
    return count > 0;
}

}  // namespace

int main(int argc, const char **argv) {
    int first = 1;
    bool verbose = false;
    if (first < argc && strcmp(argv[first], "-h") == 0) {
        gcv_context ctx;
        gcv_context_init(&ctx);
        const int status = help(&ctx, first + 1 < argc ? argv[first + 1] : nullptr);
        gcv_context_destroy(&ctx);
        return status;
    }
    if (first < argc && strcmp(argv[first], "-v") == 0) {
        verbose = true;
        ++first;
    }
    if (argc - first < 2) {
        fprintf(stderr,
                "usage: %s [-v] input output [reader options] [-- writer options]\n"
                "       %s -h [FILTER]\n",
                argv[0], argv[0]);
        return 2;
    }
    const char *in = argv[first];
    const char *out = argv[first + 1];
    std::vector<const char *> read_args, write_args;
    bool to_writer = false;
    for (int i = first + 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0 && !to_writer) {
            to_writer = true;
            continue;
        }
        (to_writer ? write_args : read_args).push_back(argv[i]);
    }

    gcv_opts opts;
    gcv_opts_default(&opts);
    opts.verbosity_level = verbose ? 1 : 0;

    gcv_context ctx;
    gcv_context_init(&ctx);
    const gcv_filter *reader = find_filter(GCV_FILTER_READ, database_or(in, model_code(in)), in, &ctx);
    if (!reader) reader = find_filter(GCV_FILTER_READ, 0, in, &ctx);
    const uint32_t out_code = database_or(out, model_code(out));
    const gcv_filter *writer = find_filter(GCV_FILTER_WRITE, out_code, out, &ctx);
    // The Asset Importer's exporters write many formats that no writer of their own claims
    // (glb, 3ds, x3d, ...); it says so itself when it has no exporter for the extension.
    if (!writer) writer = find_filter(GCV_FILTER_WRITE, kAssetImport, out, &ctx);
    int status = 0;
    if (!reader || !writer) {
        fprintf(stderr, "no %s for '%s'\n", reader ? "writer" : "reader", reader ? out : in);
        status = 1;
    } else if (!run(&ctx, reader, &opts, read_args, in)) {
        fprintf(stderr, "%s could not read '%s'\n", reader->name, in);
        status = 1;
    } else if (!holds_geometry(ctx.dbip)) {
        fprintf(stderr, "%s read nothing from '%s': no geometry to write\n", reader->name, in);
        status = 1;
    } else {
        if (out_code == kDatabase && zu_file_exists(out, nullptr))
            printf("'%s' exists: the objects read are merged into it\n", out);
        if (!run(&ctx, writer, &opts, write_args, out)) {
            fprintf(stderr, "%s wrote nothing to '%s'\n", writer->name, out);
            status = 1;
        } else {
            printf("%s -> %s: %s, %s\n", in, out, reader->name, writer->name);
        }
    }
    gcv_context_destroy(&ctx);
    return status;
}
