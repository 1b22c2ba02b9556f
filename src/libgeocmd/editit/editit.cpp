// editit: run the text editor on a file and wait for it.

#include <geocmd/editit.h>
#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

// Takes the file to edit from -f or from the first plain word, hands it with the -e string to
// _ged_editit, and turns that call's truth value into GED_OK or GED_ERROR. The command name alone
// prints help, and a file given in both ways is refused. Once options are parsed, each outcome
// leaves through the shared end, where both strings are freed.
int ged_editit_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "editit [opts] <filename>";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    struct zu_vls editstring = ZU_VLS_EMPTY;
    struct zu_vls file = ZU_VLS_EMPTY;
    struct zu_opt_desc d[3] = {
        {"e", "", "<editstring>", zu_opt_vls, &editstring, "Specify edit string (deprecated)"},
        {"f", "", "<file>", zu_opt_vls, &file, "Specify file to edit"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    if (argc == 1) {
        _ged_cmd_help(gedp, usage, d);
        return GED_HELP;
    }

    int ret = GED_OK;
    int left = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), argv + 1, d);
    if (left < 0) {
        _ged_cmd_help(gedp, usage, d);
        ret = GED_ERROR;
    } else if (left > 0 && zu_vls_strlen(&file) > 0) {
        // A file given both ways is ambiguous.
        _ged_cmd_help(gedp, usage, d);
        ret = GED_ERROR;
    } else {
        // The parser leaves unconsumed words at the front of argv + 1, so argv[1] is the file.
        if (left > 0) zu_vls_strcpy(&file, argv[1]);
        ret = _ged_editit(gedp, zu_vls_cstr(&editstring), zu_vls_cstr(&file)) ? GED_OK : GED_ERROR;
    }
    zu_vls_free(&editstring);
    zu_vls_free(&file);
    return ret;
}
