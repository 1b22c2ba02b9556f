// Command tables: dispatch of one element of an argument vector to the entry of that name.

#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/str.h>
#include <zu/vls.h>

extern "C" {

ZU_EXPORT int zu_cmd_valid(const struct zu_cmdtab *table, const char *name) {
    if (!table || !name) return 1;
    for (const struct zu_cmdtab *c = table; c->command; ++c) {
        if (zu_strcmp(c->command, name) == 0) return 0;
    }
    return 1;
}

ZU_EXPORT int zu_cmd(const struct zu_cmdtab *table, int argc, const char **argv, int index,
                     void *data, int *result) {
    if (index >= argc || index < 0 || !argv) return 1;
    const char *name = argv[index];
    if (table) {
        for (const struct zu_cmdtab *c = table; c->command; ++c) {
            if (zu_strcmp(c->command, name) != 0) continue;
            int r = c->handler ? c->handler(data, argc, argv) : 0;
            if (result) *result = r;
            return 0;
        }
    }
    struct zu_vls msg = ZU_VLS_EMPTY;
    zu_vls_printf(&msg, "unknown command: %s; must be one of: ", name ? name : "");
    for (const struct zu_cmdtab *c = table; c && c->command; ++c) zu_vls_printf(&msg, " %s", c->command);
    zu_vls_strcat(&msg, "\n");
    zu_log("%s", zu_vls_cstr(&msg));
    zu_vls_free(&msg);
    return 1;
}

}  // extern "C"
