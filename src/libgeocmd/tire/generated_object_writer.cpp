// The generated-object writer: checked names, all-or-nothing writing and the naming scheme of
// generated objects.

#include <cstdio>

#include <tracer/attr.h>
#include <tracer/db.h>
#include <zu/list.h>

#include "tire_tread.h"

// Writes named objects into a database as one unit: a caller adds objects, sets attributes on
// those already added, then commits or cleans up. The add calls follow the same steps, in which
// the name is checked, the write is made unless this is a dry run, and the name is recorded. The
// first failure sticks, so later adds and attribute updates are refused without touching the
// database. Recorded names that were not committed are deleted by cleanup, which the destructor
// runs as a last resort.
GeneratedObjectWriter::GeneratedObjectWriter(struct rt_wdb *wdbp, bool dry_run)
    : wdbp_(wdbp), dry_run_(dry_run) {}

GeneratedObjectWriter::~GeneratedObjectWriter() {
    // Without a result string a failed deletion goes unreported here, so a caller that wants the
    // message must call cleanup itself first.
    if (!dry_run_ && !committed_ && !names_.empty()) cleanup(nullptr);
}

void GeneratedObjectWriter::fail(const std::string &message) {
    if (error_.empty()) error_ = message;
    failed_ = true;
}

void GeneratedObjectWriter::remember(const std::string &name) {
    // The vector keeps creation order for cleanup, the set answers the duplicate check; both must
    // hold the same names.
    names_.push_back(name);
    name_set_.insert(name);
}

bool GeneratedObjectWriter::check_name(const std::string &name) {
    if (failed_) return false;
    // A dry run puts nothing in the database, so a name used twice in one run can only be caught
    // by this set.
    if (name_set_.count(name)) {
        fail("duplicate generated object name: " + name);
        return false;
    }
    if (wdbp_ && wdbp_->wdb_dbip && db_lookup(wdbp_->wdb_dbip, name.c_str(), 0)) {
        fail("generated object name already exists: " + name);
        return false;
    }
    return true;
}

int GeneratedObjectWriter::record_write(const std::string &name, int status) {
    if (status != 0) {
        fail("failed to write generated object: " + name);
        return 1;
    }
    // A name whose write failed is not recorded, so cleanup works only on objects reported as
    // written.
    remember(name);
    return 0;
}

template <typename Write>
int GeneratedObjectWriter::add_object(const std::string &name, Write write) {
    if (!check_name(name)) return 1;
    // The callable runs at most once and before this method returns, which is why the callers'
    // lambdas can capture their arguments by reference.
    if (dry_run_) {
        remember(name);
        return 0;
    }
    return record_write(name, write());
}

int GeneratedObjectWriter::add_ell(const std::string &name, const point_t center, const vect_t a,
                                   const vect_t b, const vect_t c) {
    return add_object(name, [&] { return mk_ell(wdbp_, name.c_str(), center, a, b, c); });
}

int GeneratedObjectWriter::add_rcc(const std::string &name, const point_t base,
                                   const vect_t height, fastf_t radius) {
    return add_object(name, [&] { return mk_rcc(wdbp_, name.c_str(), base, height, radius); });
}

int GeneratedObjectWriter::add_cone(const std::string &name, const point_t base,
                                    const vect_t dirv, fastf_t height, fastf_t base_radius,
                                    fastf_t top_radius) {
    return add_object(name, [&] {
        return mk_cone(wdbp_, name.c_str(), base, dirv, height, base_radius, top_radius);
    });
}

int GeneratedObjectWriter::add_eto(const std::string &name, const point_t vert, const vect_t norm,
                                   const vect_t smajor, fastf_t rrot, fastf_t sminor) {
    return add_object(name,
                      [&] { return mk_eto(wdbp_, name.c_str(), vert, norm, smajor, rrot, sminor); });
}

int GeneratedObjectWriter::add_extrusion(const std::string &name, const char *sketch_name,
                                         const point_t base, const vect_t height,
                                         const vect_t u_vec, const vect_t v_vec) {
    return add_object(name, [&] {
        return mk_extrusion(wdbp_, name.c_str(), sketch_name, base, height, u_vec, v_vec, 0);
    });
}

int GeneratedObjectWriter::add_comb(const std::string &name, struct zu_list *members,
                                    int region_kind, const char *shader, const char *shader_args,
                                    const unsigned char *rgb, int air) {
    // Takes over the member list on every path, so callers must not free it. Inside this branch
    // failed_ tells the two cases apart: a refused name returns 1, a dry run records the name and
    // returns 0.
    if (!check_name(name) || dry_run_) {
        if (members) mk_freemembers(members);
        if (failed_) return 1;
        remember(name);
        return 0;
    }
    const int status = mk_comb(wdbp_, name.c_str(), members, region_kind, shader, shader_args,
                               rgb, 0, air, 0, 0, 0, 0, 0);
    // A refused write may leave members behind; the list is this writer's to free.
    if (members && !ZU_LIST_IS_EMPTY(members)) mk_freemembers(members);
    return record_write(name, status);
}

int GeneratedObjectWriter::set_attributes(const std::string &name,
                                          struct zu_attribute_value_set *avs) {
    // The set's storage is released on every path, so the caller must not free it again. A dry run
    // skips the lookup because the object was never written.
    if (failed_ || dry_run_) {
        if (avs) zu_avs_free(avs);
        return failed_ ? 1 : 0;
    }
    struct db_i *dbip = wdbp_ ? wdbp_->wdb_dbip : nullptr;
    struct directory *dp = dbip ? db_lookup(dbip, name.c_str(), 0) : nullptr;
    if (!dp) {
        if (avs) zu_avs_free(avs);
        fail("unable to locate generated object for attributes: " + name);
        return 1;
    }
    // A null set still requires the object to exist, but changes nothing.
    if (!avs) return 0;
    const int status = db5_update_attributes(dp, avs, dbip);
    // The update empties the set it writes, but may stop before that; its storage goes here.
    zu_avs_free(avs);
    if (status != 0) {
        fail("failed to update generated object attributes: " + name);
        return 1;
    }
    return 0;
}

void GeneratedObjectWriter::cleanup(struct zu_vls *result) {
    struct db_i *dbip = wdbp_ ? wdbp_->wdb_dbip : nullptr;
    if (!dry_run_ && dbip) {
        // Newest first, so a combination goes before the members that were written ahead of it. A
        // name no longer found is skipped, and a failed deletion does not stop the loop.
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
            struct directory *dp = db_lookup(dbip, it->c_str(), 0);
            if (!dp) continue;
            if (db_delete(dbip, dp) != 0 || db_dirdelete(dbip, dp) != 0) {
                if (result) zu_vls_printf(result, "failed to clean up generated object '%s'.\n", it->c_str());
            }
        }
    }
    names_.clear();
    name_set_.clear();
    // Keeps the destructor from cleaning up a second time. The failure state is not reset, so a
    // failed writer goes on refusing.
    committed_ = true;
}

std::string object_name(const std::string &base, const std::string &part,
                        const std::string &suffix) {
    // Base "t", part "rim" and suffix ".s" give "t.rim.s"; an empty part gives "t.s" without a
    // doubled dot.
    return part.empty() ? base + suffix : base + "." + part + suffix;
}

std::string numbered_object_name(const std::string &base, const std::string &part, int index,
                                 const std::string &suffix) {
    char number[16];
    // Pads to at least three digits: 7 becomes "007", while 1234 stays "1234".
    std::snprintf(number, sizeof number, "%03d", index);
    return object_name(base, part + "." + number, suffix);
}
