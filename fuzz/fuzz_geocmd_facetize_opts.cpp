// The facetize method options: the words of the input's first line go through the worker's
// option table (with its "--methods" and "--method-opts" converters and the "--" end of the
// options); every further line is fed whole to both converters, and its key=value pieces to
// set_var of the four option classes. The store is loaded into the classes, and the option text
// of every stored method is built with and without a database.

#include <stddef.h>
#include <stdint.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include <sstream>
#include <string>
#include <vector>

#include "facetworker.h"
#include "method_opts.h"
#include "tess_opts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    static db_i *dbip = db_create_inmem();
    std::string input(reinterpret_cast<const char *>(data), size);
    for (char &c : input)
        if (c == '\0') c = ' ';
    std::istringstream lines(input);
    std::string first;
    std::getline(lines, first);

    tess_opts t;
    worker_args a;
    zu_vls cache, msgs;
    zu_vls_init(&cache);
    zu_vls_init(&msgs);
    a.cache_dir = &cache;
    std::vector<std::string> words;
    std::istringstream in(first);
    for (std::string w; in >> w && words.size() < 64;) words.push_back(w);
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    worker_parse_options(&a, &t, static_cast<int>(argv.size()), argv.data(), &msgs);

    method_opts *classes[] = {&t.nmg_options, &t.cm_options, &t.spsr_options, &t.pnt_options};
    int count = 0;
    for (std::string line; std::getline(lines, line) && count < 64; ++count) {
        const char *av[1] = {line.c_str()};
        parse_active_methods(&msgs, 1, av, &t.method_opts);
        parse_method_opts(&msgs, 1, av, &t.method_opts);
        std::istringstream pieces(line);
        for (std::string p; pieces >> p;) {
            const size_t eq = p.find('=');
            const std::string key = p.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : p.substr(eq + 1);
            for (method_opts *m : classes) m->set_var(key, value);
        }
    }
    for (method_opts *m : classes) {
        m->load_opts(&t.method_opts);
        (void)m->method_title();
        (void)m->help_str();
    }
    std::vector<std::string> names = t.method_opts.methods;
    for (const auto &entry : t.method_opts.options) names.push_back(entry.first);
    names.push_back("NMG");
    for (const std::string &name : names) {
        (void)method_opts_string(name, &t.method_opts, nullptr);
        (void)method_opts_string(name, &t.method_opts, dbip);
    }
    zu_vls_free(&cache);
    zu_vls_free(&msgs);
    return 0;
}
