// Clone name generation: stepping one embedded number of a name past every name taken in the
// database or handed out earlier in the run.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>

#include "clone_private.h"

size_t clone_family_hash::operator()(const clone_family_key &k) const {
    size_t h = std::hash<std::string>()(k.prefix);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(k.suffix));
    mix(std::hash<int64_t>()(k.width));
    mix(std::hash<int64_t>()(k.increment));
    mix(std::hash<int64_t>()(k.residue));
    return h;
}

namespace {

using run_map = std::map<int64_t, int64_t>;

// Records d in a family's runs, joining the runs that end one step before or start one step
// after it.
void record_number(run_map &runs, int64_t d, int64_t s) {
    int64_t first = d, last = d;
    auto hi = runs.lower_bound(d);
    if (hi != runs.begin()) {
        auto lo = std::prev(hi);
        if (lo->second == d - s) {
            first = lo->first;
            runs.erase(lo);
        }
    }
    hi = runs.lower_bound(d);
    if (hi != runs.end() && hi->first == d + s) {
        last = hi->second;
        runs.erase(hi);
    }
    runs.emplace(first, last);
}

// Moves d past every run that holds it; false when d would leave the 64-bit range.
bool skip_used(const run_map *runs, int64_t &d, int64_t s) {
    if (!runs) return true;
    for (;;) {
        auto it = runs->upper_bound(d);
        if (it == runs->begin()) return true;
        --it;
        if (it->second < d) return true;
        if (__builtin_add_overflow(it->second, s, &d)) return false;
    }
}

// One maximal run of decimal digits whose value fits a signed 64-bit integer.
struct digit_run {
    size_t pos;
    size_t len;
    int64_t value;
};

std::vector<digit_run> digit_runs(const std::string &name) {
    std::vector<digit_run> out;
    for (size_t i = 0; i < name.size();) {
        if (name[i] < '0' || name[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
        // A run too long for a signed 64-bit integer is not a number to step.
        errno = 0;
        const std::string digits = name.substr(i, j - i);
        const long long v = strtoll(digits.c_str(), nullptr, 10);
        if (errno != ERANGE) out.push_back({i, j - i, (int64_t)v});
        i = j;
    }
    return out;
}

bool in_database(const struct db_i *dbip, const std::string &name) {
    return dbip && db_lookup(dbip, name.c_str(), 0) != nullptr;
}

// A name with a number appended: the working name followed by k, 2k, 3k, ...
std::string appended_name(const struct db_i *dbip, const std::string &name, int64_t incr,
                          clone_name_ctx *ctx) {
    // Every candidate tested is handed out, so a later call of the run starts after the last.
    int64_t *next = ctx ? &ctx->appended_next[name + "/" + std::to_string(incr)] : nullptr;
    for (int64_t k = next && *next > incr ? *next : incr;; k += incr) {
        std::string cand = name + std::to_string(k);
        const bool fresh = !ctx || ctx->handed_out.insert(cand).second;
        if (fresh && !in_database(dbip, cand)) {
            if (next) *next = k + incr;
            return cand;
        }
    }
}

}  // namespace

std::string clone_next_name(const struct db_i *dbip, const char *src, int increment,
                            int64_t second_number, const char *search, const char *replacement,
                            clone_name_ctx *ctx) {
    std::string name = src ? src : "";
    if (search && *search) {
        const size_t at = name.find(search);
        if (at != std::string::npos) name.replace(at, strlen(search), replacement ? replacement : "");
    }
    const int64_t incr = increment < 2 ? 1 : increment;

    const std::vector<digit_run> runs = digit_runs(name);
    if (runs.empty()) return appended_name(dbip, name, incr, ctx);
    const digit_run &r =
        runs[second_number >= 0 && (size_t)second_number < runs.size() ? (size_t)second_number
                                                                         : runs.size() - 1];
    clone_family_key key;
    key.prefix = name.substr(0, r.pos);
    key.suffix = name.substr(r.pos + r.len);
    key.width = (int64_t)r.len;
    key.increment = incr;
    const bool padded = r.len >= 2 && name[r.pos] == '0';

    int64_t d;
    if (__builtin_add_overflow(r.value, incr, &d)) return appended_name(dbip, name, incr, ctx);
    key.residue = ((d % incr) + incr) % incr;
    run_map *family = ctx ? &ctx->families[key] : nullptr;

    char buf[32];
    for (;;) {
        if (!skip_used(family, d, incr)) return appended_name(dbip, name, incr, ctx);
        if (padded)
            snprintf(buf, sizeof(buf), "%0*lld", (int)r.len, (long long)d);
        else
            snprintf(buf, sizeof(buf), "%lld", (long long)d);
        std::string cand = key.prefix + buf + key.suffix;
        bool taken = false;
        if (ctx && !ctx->handed_out.insert(cand).second) taken = true;
        if (!taken && in_database(dbip, cand)) taken = true;
        if (family) record_number(*family, d, incr);
        if (!taken) return cand;
        if (__builtin_add_overflow(d, incr, &d)) return appended_name(dbip, name, incr, ctx);
    }
}
