// form: the template of an object type's key/value text.

#include <tracer/functab.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_objtext_private.h"
#include "../ged_private.h"

int ged_form_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "type";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    // The label is taken as given: no case folding here.
    const struct rt_functab *ftp = rt_get_functab_by_label(argv[1]);
    if (!ftp) {
        zu_vls_printf(gedp->ged_result, "There is no geometric object type \"%s\".", argv[1]);
        return GED_ERROR;
    }
    if (!ftp->ft_form) return GED_ERROR;
    return ftp->ft_form(gedp->ged_result, ftp);
}
