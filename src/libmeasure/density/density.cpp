// The material density table: three ordered maps (id to name, id to density, name to ids) and
// the density text they are read from and written to.

#include <measure/density.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <map>
#include <string>

namespace {

// A table refuses new entries once it holds this many.
constexpr size_t kMaxMaterials = 9223372036854775806ull;

}  // namespace

struct analyze_densities_impl {
    std::map<long, std::string> id2name;
    std::map<long, double> id2density;
    std::multimap<std::string, long> name2id;  // equal names keep their insertion order
};

extern "C" {

int analyze_densities_create(struct analyze_densities **a) {
    if (!a) return -1;
    auto *h = static_cast<analyze_densities *>(
        zu_calloc(1, sizeof(analyze_densities), "analyze_densities"));
    h->i = new analyze_densities_impl;
    *a = h;
    return 0;
}

int analyze_densities_init(struct analyze_densities *a) {
    if (!a) return -1;
    a->i = new analyze_densities_impl;
    return 0;
}

void analyze_densities_clear(struct analyze_densities *a) {
    if (!a || !a->i) return;
    delete a->i;
    a->i = nullptr;
}

void analyze_densities_destroy(struct analyze_densities *a) {
    if (!a) return;
    analyze_densities_clear(a);
    zu_free(a, "analyze_densities");
}

int analyze_densities_set(struct analyze_densities *a, long id, const char *name, double density,
                          struct zu_vls *msgs) {
    if (!a || !a->i || id < 0 || density < 0 || !name) return -1;
    analyze_densities_impl &t = *a->i;
    if (t.id2density.size() >= kMaxMaterials) {
        if (msgs)
            zu_vls_printf(msgs, "ERROR: Maximum materials (%zd) exceeded in density table.\n",
                          (ssize_t)kMaxMaterials);
        return -1;
    }
    t.id2name[id] = name;
    t.id2density[id] = density;
    t.name2id.emplace(std::string(name), id);
    return 0;
}

// Reads one line; returns 1 when an entry was stored, 0 for an ignored line, -1 for a bad one
// (its messages appended to lmsg).
static int load_line(struct analyze_densities *a, const std::string &line, struct zu_vls *lmsg) {
    const char *p = line.c_str();
    while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') p++;
    if (*p == '\0' || *p == '#') return 0;

    char *end = nullptr;
    const long id = strtol(p, &end, 10);
    if (id < 0) {
        zu_vls_printf(lmsg, "Error processing line: \"%s\"\nbad density index (%ld < 0)\n",
                      line.c_str(), id);
        return -1;
    }
    p = end;
    const double density = strtod(p, &end);
    if (end == p) {
        zu_vls_printf(lmsg, "Error processing line: \"%s\"\ncould not convert density\n",
                      line.c_str());
        return -1;
    }
    if (density < 0) {
        zu_vls_printf(lmsg, "Error processing line: \"%s\"\nbad density (%lf < 0)\n",
                      line.c_str(), density);
        return -1;
    }
    p = end;
    while (*p == '\t' || *p == ' ') p++;
    if (*p == '\0') return -1;

    // The name: the rest of the line up to a comment, trimmed of white space at both ends.
    std::string name(p);
    const size_t hash = name.find('#');
    if (hash != std::string::npos) name.erase(hash);
    const char *ws = "\t\n\v\f\r ";
    const size_t first = name.find_first_not_of(ws);
    if (first == std::string::npos) return -1;
    name = name.substr(first, name.find_last_not_of(ws) - first + 1);

    const double stored = density / 1000.0;
    if (analyze_densities_set(a, id, name.c_str(), stored, lmsg) < 0) {
        zu_vls_printf(lmsg, "Error inserting density %ld, %g, %s\n", id, stored, name.c_str());
        return -1;
    }
    return 1;
}

long analyze_densities_load(struct analyze_densities *a, const char *buff, struct zu_vls *msgs,
                            int *ecnt) {
    if (!a || !a->i || !buff) return 0;
    long stored = 0;
    const char *p = buff;
    while (*p) {
        const char *nl = strchr(p, '\n');
        const size_t len = nl ? (size_t)(nl - p) : strlen(p);
        const std::string line(p, len);
        struct zu_vls lmsg = ZU_VLS_EMPTY;
        const int r = load_line(a, line, &lmsg);
        if (r > 0) {
            stored++;
        } else if (r < 0) {
            if (msgs) zu_vls_strcat(msgs, zu_vls_cstr(&lmsg));
            if (ecnt) (*ecnt)++;
        }
        zu_vls_free(&lmsg);
        if (!nl) break;
        p = nl + 1;
    }
    return stored;
}

long analyze_densities_write(char **buff, struct analyze_densities *a) {
    if (!buff || !a || !a->i) return 0;
    std::string out;
    char num[64];
    for (const auto &[id, name] : a->i->id2name) {
        auto d = a->i->id2density.find(id);
        snprintf(num, sizeof(num), "%ld\t%g\t", id, d->second * 1000.0);
        out += num;
        out += name;
        out += '\n';
    }
    char *s = static_cast<char *>(zu_malloc(out.size() + 1, "density text"));
    memcpy(s, out.c_str(), out.size() + 1);
    *buff = s;
    return (long)out.size();
}

double analyze_densities_density(struct analyze_densities *a, long id) {
    if (!a || !a->i || id < 0) return -1;
    auto it = a->i->id2density.find(id);
    return it == a->i->id2density.end() ? -1 : it->second;
}

char *analyze_densities_name(struct analyze_densities *a, long id) {
    if (!a || !a->i || id < 0) return nullptr;
    auto it = a->i->id2name.find(id);
    if (it == a->i->id2name.end()) return nullptr;
    char *s = static_cast<char *>(zu_malloc(it->second.size() + 1, "density name"));
    memcpy(s, it->second.c_str(), it->second.size() + 1);
    return s;
}

long analyze_densities_id(long *ids, long max, struct analyze_densities *a, const char *name) {
    if (!a || !a->i || !name) return -1;
    auto range = a->i->name2id.equal_range(name);
    long n = 0;
    for (auto it = range.first; it != range.second; ++it) n++;
    if (!ids || max == 0) return n;
    long k = 0;
    for (auto it = range.first; it != range.second && k < max && k < n; ++it) ids[k++] = it->second;
    return n <= max ? n : max - n;
}

long analyze_densities_next(struct analyze_densities *a, long id) {
    if (!a || !a->i) return -1;
    const auto &m = a->i->id2density;
    if (id < 0) return m.empty() ? -1 : m.begin()->first;
    auto it = m.find(id);
    if (it == m.end()) return -1;
    ++it;
    return it == m.end() ? -1 : it->first;
}

}  // extern "C"
