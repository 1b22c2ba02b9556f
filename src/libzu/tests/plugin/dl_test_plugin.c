/* A small loadable module for the dynamic-loading tests: it reports its number, and appends it
 * to the file named by ZU_TEST_PLUGIN_LOG when it is unloaded. */

#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) int zu_test_plugin_id(void) { return PLUGIN_ID; }

__attribute__((destructor)) static void zu_test_plugin_unload(void) {
    const char *log = getenv("ZU_TEST_PLUGIN_LOG");
    if (!log) return;
    FILE *fp = fopen(log, "a");
    if (!fp) return;
    fprintf(fp, "%d", PLUGIN_ID);
    fclose(fp);
}
