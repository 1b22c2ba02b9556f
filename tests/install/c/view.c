/* Built with the flags of `pkg-config zarvik-libzv` alone. */
#include <stdio.h>
#include <string.h>
#include <zv/vlist.h>

int main(void) {
    const char *name = zv_vlist_get_cmd_description(ZV_VLIST_TRI_MOVE);
    if (strcmp(name, "tri move") != 0) {
        fprintf(stderr, "FAILED: zv_vlist_get_cmd_description gave '%s'\n", name);
        return 1;
    }
    puts("view: ok");
    return 0;
}
