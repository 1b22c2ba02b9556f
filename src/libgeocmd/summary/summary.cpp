// summary: what the database, or the tree below one object, holds: regions, other
// combinations and primitives by kind; optionally the names of one kind.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

struct Counts {
    int regions = 0, combs = 0, bots = 0, breps = 0, others = 0;
    unsigned long long faces = 0;
};

void report(struct zu_vls *out, const Counts &c, const char *name) {
    if (name)
        zu_vls_printf(out, "Summary (%s):\n", name);
    else
        zu_vls_printf(out, "Summary:\n");
    zu_vls_printf(out, "  %5d region; %d non-region combinations\n", c.regions, c.combs);
    zu_vls_printf(out, "  %5d solids\n", c.bots + c.breps + c.others);
    if (c.faces)
        zu_vls_printf(out, "%10d bots (%llu faces)\n", c.bots, c.faces);
    else
        zu_vls_printf(out, "%10d bots\n", c.bots);
    zu_vls_printf(out, "%10d breps\n", c.breps);
    zu_vls_printf(out, "%10d Zarvik primitives\n", c.others);
}

}  // namespace

int ged_summary_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    int help = 0;
    struct zu_vls obj = ZU_VLS_EMPTY;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"o", "obj", "name", zu_opt_vls, &obj, "Specify database object to summarize"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> args(argv, argv + argc);
    args.push_back(nullptr);
    int plain = zu_opt_parse(nullptr, args.size() - 1, args.data(), d);
    auto done = [&](int ret) {
        zu_vls_free(&obj);
        return ret;
    };
    if (plain < 0) return done(GED_ERROR);
    if (help) {
        _ged_cmd_help(gedp, "", d);
        return done(GED_OK);
    }
    // The command's name was the first plain argument.
    plain -= 1;
    const char **rest = args.data() + 1;
    const bool have_obj = zu_vls_strlen(&obj) > 0;
    if (plain >= 2 || (plain == 1 && have_obj)) {
        zu_vls_printf(gedp->ged_result, have_obj
                                            ? "object specified both via --obj option and as a "
                                              "command argument.\n"
                                            : "expecting a single object name.\n");
        return done(GED_ERROR);
    }
    int list_kind = 0;
    std::string name = have_obj ? zu_vls_cstr(&obj) : "";
    if (plain == 1) {
        const char *a = rest[0];
        if (std::strlen(a) == 1 && std::strchr("pgr", a[0]))
            list_kind = a[0] == 'p' ? RT_DIR_SOLID : a[0] == 'g' ? RT_DIR_COMB : RT_DIR_REGION;
        else
            name = a;
    }

    Counts c;
    if (name.empty()) {
        std::vector<struct directory *> listed;
        for (int i = 0; i < RT_DBNHASH; i++)
            for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next) {
                const int f = dp->d_flags;
                if (f & RT_DIR_SOLID)
                    c.others++;
                else if (f & RT_DIR_REGION)
                    c.regions++;
                else if (f & RT_DIR_COMB)
                    c.combs++;
                if (list_kind && (f & list_kind)) listed.push_back(dp);
            }
        report(gedp->ged_result, c, nullptr);
        if (list_kind) _ged_vls_col_pr4v(gedp->ged_result, listed.data(), listed.size(), 0, 0);
        return done(GED_OK);
    }

    struct directory *top = db_lookup(gedp->dbip, name.c_str(), 1);
    if (!top) return done(GED_OK);
    _ged_guarded_treewalk(
        gedp->dbip, top,
        [&](struct directory *dp) {
            if (dp->d_flags & RT_DIR_REGION)
                c.regions++;
            else
                c.combs++;
        },
        [&](struct directory *dp) {
            struct rt_db_internal in;
            if (rt_db_get_internal(&in, dp, gedp->dbip, nullptr) < 0) return;
            if (in.idb_minor_type == ID_BREP) {
                c.breps++;
            } else if (in.idb_minor_type == ID_BOT && in.idb_ptr) {
                c.bots++;
                c.faces += static_cast<const struct rt_bot_internal *>(in.idb_ptr)->num_faces;
            } else {
                c.others++;
            }
            rt_db_free_internal(&in);
        });
    report(gedp->ged_result, c, top->d_namep);
    return done(GED_OK);
}
