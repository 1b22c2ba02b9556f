// Converts a model file into another format: the reader and the writer are chosen by the file
// names' extensions (a reader may also be found by the input's content). The words after the two
// paths are the reader's options; those after a "--" word are the writer's.
//
//   gcv_convert Wuson.stl wuson.g --binary
//   gcv_convert wuson.g wuson.ply -- -t asc

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <conv/gcv.h>
#include <zu/mime.h>

namespace {

constexpr int kModelContext = 5;  // the model types of the MIME tables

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
    return n > 2 && strcmp(path + n - 2, ".g") == 0 ? 13 : code;
}

int run(gcv_context *ctx, const gcv_filter *filter, const std::vector<const char *> &args, const char *target) {
    return gcv_execute(ctx, filter, nullptr, args.size(), args.data(), target);
}

}  // namespace

int main(int argc, const char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s input output [reader options] [-- writer options]\n", argv[0]);
        return 2;
    }
    const char *in = argv[1];
    const char *out = argv[2];
    std::vector<const char *> read_args, write_args;
    bool to_writer = false;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0 && !to_writer) {
            to_writer = true;
            continue;
        }
        (to_writer ? write_args : read_args).push_back(argv[i]);
    }

    gcv_context ctx;
    gcv_context_init(&ctx);
    const gcv_filter *reader = find_filter(GCV_FILTER_READ, database_or(in, model_code(in)), in, &ctx);
    if (!reader) reader = find_filter(GCV_FILTER_READ, 0, in, &ctx);
    const gcv_filter *writer = find_filter(GCV_FILTER_WRITE, database_or(out, model_code(out)), out, &ctx);
    int status = 0;
    if (!reader || !writer) {
        fprintf(stderr, "no %s for '%s'\n", reader ? "writer" : "reader", reader ? out : in);
        status = 1;
    } else if (!run(&ctx, reader, read_args, in)) {
        fprintf(stderr, "%s could not read '%s'\n", reader->name, in);
        status = 1;
    } else if (!run(&ctx, writer, write_args, out)) {
        fprintf(stderr, "%s could not write '%s'\n", writer->name, out);
        status = 1;
    } else {
        printf("%s -> %s: %s, %s\n", in, out, reader->name, writer->name);
    }
    gcv_context_destroy(&ctx);
    return status;
}
