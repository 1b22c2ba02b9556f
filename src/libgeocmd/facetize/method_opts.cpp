// The method options store and its two option converters.

#include "method_opts.h"

#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cstdio>

facetize_method_opts::facetize_method_opts() {
    max_time["NMG"] = 30;
    max_time["CM"] = 600;
    max_time["SPSR"] = 600;
}

namespace {

// Splits text at every sep; empty pieces kept, nothing after a final separator.
std::vector<std::string> split_keep_empty(const std::string &text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

// Splits text at spaces, dropping empty pieces.
std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> out;
    for (const std::string &piece : split_keep_empty(text, ' '))
        if (!piece.empty()) out.push_back(piece);
    return out;
}

bool read_int(const std::string &text, int *out) {
    const char *av[1] = {text.c_str()};
    return zu_opt_int(nullptr, 1, av, out) == 1;
}

}  // namespace

extern "C" int parse_active_methods(struct zu_vls *msgs, size_t argc, const char **argv,
                                    void *set_var) {
    if (argc < 1 || !argv || !argv[0] || !argv[0][0] || !set_var) {
        if (msgs)
            zu_vls_printf(msgs, "ERROR: missing required argument: %s\n", "_tess_active_methods");
        return -1;
    }
    auto *store = static_cast<facetize_method_opts *>(set_var);
    for (const std::string &name : split_keep_empty(argv[0], ',')) store->methods.push_back(name);
    return 1;
}

extern "C" int parse_method_opts(struct zu_vls *msgs, size_t argc, const char **argv,
                                 void *set_var) {
    if (argc < 1 || !argv || !argv[0] || !argv[0][0] || !set_var) {
        if (msgs)
            zu_vls_printf(msgs, "ERROR: missing required argument: %s\n", "_tess_method_opts");
        return -1;
    }
    auto *store = static_cast<facetize_method_opts *>(set_var);
    const std::vector<std::string> pieces = split_words(argv[0]);
    if (pieces.size() < 2) return 1;
    const std::string &method = pieces[0];
    for (size_t k = 1; k < pieces.size(); ++k) {
        const std::vector<std::string> kv = split_keep_empty(pieces[k], '=');
        if (kv.size() != 2) {
            zu_log("method options error!\n");
            continue;
        }
        store->options[method][kv[0]] = kv[1];
        int seconds = 0;
        if (kv[0] == "max_time" && read_int(kv[1], &seconds)) store->max_time[method] = seconds;
        if (kv[0] == "plate_max_time" && read_int(kv[1], &seconds)) store->plate_max_time = seconds;
    }
    return 1;
}

int facetize_opt_parse(struct zu_vls *msgs, int argc, const char **argv,
                       const struct zu_opt_desc *desc) {
    if (argc < 0 || (argc > 0 && !argv) || !desc) return -1;
    int opt_count = argc;
    for (int k = 0; k < argc; ++k) {
        if (argv[k] && std::string(argv[k]) == "--") {
            opt_count = k;
            break;
        }
    }
    const int n = zu_opt_parse(msgs, static_cast<size_t>(opt_count), argv, desc);
    if (n < 0) return -1;
    // The words after "--" join those that zu_opt_parse left; the options and "--" follow.
    std::vector<const char *> words(argv, argv + n);
    for (int k = opt_count + 1; k < argc; ++k) words.push_back(argv[k]);
    std::vector<const char *> used(argv + n, argv + opt_count);
    int k = 0;
    for (const char *w : words) argv[k++] = w;
    for (const char *w : used) argv[k++] = w;
    if (opt_count < argc) argv[k++] = "--";
    return static_cast<int>(words.size());
}

std::string method_opts_string(const std::string &method, facetize_method_opts *store,
                               struct db_i *dbip) {
    if (method.empty() || !store) return std::string();
    auto found = store->options.find(method);
    if ((found == store->options.end() || found->second.empty()) && method != "NMG") return method;

    std::string out = method;
    const std::map<std::string, std::string> &opts = store->options[method];
    for (const auto &[key, value] : opts) out += " " + key + "=" + value;
    if (method != "NMG") return out;

    char buf[128];
    if (!opts.count("nmg_debug")) {
        snprintf(buf, sizeof(buf), " nmg_debug=0x%08lx", static_cast<unsigned long>(nmg_debug));
        out += buf;
    }
    if (dbip) {
        struct rt_wdb *wdbp = wdb_dbopen(dbip, 0);
        if (wdbp) {
            const struct {
                const char *key;
                double value;
            } tols[] = {{"tol_abs", wdbp->wdb_ttol.abs},
                        {"tol_rel", wdbp->wdb_ttol.rel},
                        {"tol_norm", wdbp->wdb_ttol.norm}};
            for (const auto &t : tols) {
                if (opts.count(t.key)) continue;
                snprintf(buf, sizeof(buf), " %s=%0.17f", t.key, t.value);
                out += buf;
            }
        }
    }
    return out;
}
