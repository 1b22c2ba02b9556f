// A conversion plug-in for the loader tests; its record is chosen at build time, one library per
// variant (see the library's CMakeLists.txt).

#include <conv/gcv.h>
#include <stdio.h>
#include <string.h>
#include <zu/malloc.h>

namespace {

#ifdef TP_GOOD
// The "flag" option is stored here. zu_calloc hands the block over zeroed, so until an option sets
// flag it is 0 and tp_read returns 0.
struct tp_options {
    int flag;
    int freed_marker;
};

void tp_create(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<tp_options *>(zu_calloc(1, sizeof(tp_options), "tp options"));
    // Room for two entries and one filled: the second stays zeroed and closes the array.
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(2, sizeof(zu_opt_desc), "tp desc"));
    d[0].long_opt = "flag";
    d[0].arg_help = "";
    d[0].target = &o->flag;
    d[0].help = "a flag";
    *desc = d;
    *data = o;
}

void tp_free(void *data) {
    // The tests see that the options were freed through this line on standard output.
    fputs("tp options freed\n", stdout);
    // Without the flush the line could sit in the stdio buffer and come out later than output
    // written by other means.
    fflush(stdout);
    zu_free(data, "tp options");
}

int tp_supported(const char *data) {
    // The match is not tied to the end of the string: "a.tp" and "a.tp.txt" both give 1, and null
    // gives 0.
    return data && strstr(data, ".tp") ? 1 : 0;
}

int tp_read(gcv_context *, const gcv_opts *, const void *data, const char *) {
    // The null test serves tp_reader_by_code, which has no create function to make options.
    return data && static_cast<const tp_options *>(data)->flag ? 1 : 0;
}

const gcv_filter tp_reader = {TP_NAME " Reader", GCV_FILTER_READ, 0, tp_supported, tp_create,
                              tp_free, tp_read};
const gcv_filter tp_reader_by_code = {TP_NAME " Reader (code)", GCV_FILTER_READ, 24, nullptr,
                                      nullptr, nullptr, tp_read};
const gcv_filter *const tp_filters[] = {&tp_reader, &tp_reader_by_code, nullptr};
const gcv_plugin tp_plugin = {tp_filters};
#elif defined(TP_BAD_NAME) || defined(TP_BAD_TYPE) || \
    defined(TP_BAD_OPTS) || defined(TP_BAD_FN)
// TP_BAD_FN leaves tp_read unused, and tp_free is used under TP_BAD_OPTS alone, hence the
// attributes.
[[maybe_unused]] int tp_read(gcv_context *, const gcv_opts *, const void *, const char *) { return 1; }
[[maybe_unused]] void tp_free(void *) {}
#if defined(TP_BAD_NAME)
const gcv_filter tp_bad = {nullptr, GCV_FILTER_READ, 0, nullptr, nullptr, nullptr, tp_read};
#elif defined(TP_BAD_TYPE)
const gcv_filter tp_bad = {"bad", 3, 0, nullptr, nullptr, nullptr, tp_read};
#elif defined(TP_BAD_OPTS)
// A free function with no create function to pair with it.
const gcv_filter tp_bad = {"bad", GCV_FILTER_READ, 0, nullptr, nullptr, tp_free, tp_read};
#elif defined(TP_BAD_FN)
const gcv_filter tp_bad = {"bad", GCV_FILTER_READ, 0, nullptr, nullptr, nullptr, nullptr};
#endif
const gcv_filter *const tp_filters[] = {&tp_bad, nullptr};
const gcv_plugin tp_plugin = {tp_filters};
#elif defined(TP_EMPTY)
// A list that ends at once; under TP_NULL_FILTERS there is no list at all.
const gcv_filter *const tp_filters[] = {nullptr};
const gcv_plugin tp_plugin = {tp_filters};
#elif defined(TP_NULL_FILTERS)
const gcv_plugin tp_plugin = {nullptr};
#endif

}  // namespace

#ifndef TP_NO_SYMBOL
GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
#ifdef TP_NULL_RECORD
    return nullptr;
#else
    return &tp_plugin;
#endif
}
#endif
