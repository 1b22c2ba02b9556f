// The shader registry: registration of shader tables, binding of regions to shaders by name,
// loading of shader plug-ins from the installation's library folder, and release of a region's
// shader data.

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <shade/shade.h>
#include <shade/surface.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/dl.h>
#include <zu/log.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "shade_private.h"

extern "C" {
SH_EXPORT int optical_debug = 0;
SH_EXPORT int PM_Activated = 0;
SH_EXPORT int PM_Visualize = 0;
}

extern "C" {
extern struct mfuncs scloud_mfuncs[];
extern struct mfuncs air_mfuncs[];
extern struct mfuncs rtrans_mfuncs[];
extern struct mfuncs fire_mfuncs[];
extern struct mfuncs gauss_mfuncs[];
extern struct mfuncs grass_mfuncs[];
extern struct mfuncs tree_mfuncs[];
extern struct mfuncs spm_mfuncs[];
extern struct mfuncs stxt_mfuncs[];
extern struct mfuncs points_mfuncs[];
extern struct mfuncs toyota_mfuncs[];
extern struct mfuncs prj_mfuncs[];
extern struct mfuncs tthrm_mfuncs[];
extern struct mfuncs bbd_mfuncs[];
}

// The built-in tables in registration order. Slots of shaders that are not built yet stay null and
// are passed over; their order is fixed so that later shaders take their own slots.
struct mfuncs *shade::builtin_table(int slot) {
    switch (slot) {
        case 1: return phg_mfuncs;    // default, phong, plastic, mirror, glass
        case 2: return light_mfuncs;  // light
        case 3: return camo_mfuncs;   // camo, marble
        case 4: return stk_mfuncs;    // stack, extern
        case 5: return noise_mfuncs;  // gravel, fbmbump, turbump, fbmcolor, turcolor, grunge,
                                      // turcombo, fbmcombo, flash
        case 6: return null_mfuncs;   // null, invisible
        case 7: return cloud_mfuncs;  // cloud
        case 8: return spm_mfuncs;    // spm
        case 9: return cook_mfuncs;   // cook, cmirror, cglass
        case 10: return stxt_mfuncs;  // brick, mbound, rbound
        case 11: return txt_mfuncs;   // texture, bwtexture, checker, testmap, fakestar, bump, envmap
        case 12: return points_mfuncs; // points
        case 13: return toyota_mfuncs; // toyota, tmirror, tglass
        case 14: return wood_mfuncs;  // wood, w
        case 15: return scloud_mfuncs; // scloud, tsplat
        case 16: return air_mfuncs;   // airtest, air, fog, emist, tmist
        case 17: return rtrans_mfuncs; // rtrans
        case 18: return fire_mfuncs;  // fire
        case 19: return brdf_mfuncs;  // brdf
        case 20: return gauss_mfuncs; // gauss
        case 21: return prj_mfuncs;   // prj
        case 22: return grass_mfuncs; // grass
        case 23: return leaf_mfuncs;  // leaf
        case 24: return tree_mfuncs;  // tree
        case 25: return tthrm_mfuncs; // tthrm
        case 26: return flat_mfuncs;  // flat
        case 27: return bbd_mfuncs;   // bbd
        case 28: return toon_mfuncs;  // toon
        // 3 camo, marble; 4 stack, extern; 5 noise shaders; 6 null, invisible; 7 cloud; 8 spm;
        // 9 cook family; 10 brick, mbound, rbound; 11 textures; 12 points; 13 toyota family;
        // 14 wood, w; 15 scloud, tsplat; 16 air family; 17 rtrans; 18 fire; 19 brdf; 20 gauss;
        // 21 prj; 22 grass; 23 leaf; 24 tree; 25 tthrm; 26 flat; 27 bbd; 28 toon.
        default: return nullptr;
    }
}

namespace {

using shade::builtin_table;
using shade::kBuiltinTables;
constexpr size_t kNameMax = 1024;

void check_table(const struct mfuncs *mfp) { ZU_CK_MAGIC(mfp, MF_MAGIC, "mfuncs"); }

// Links every record of a table (up to the one with a null name) in front of the list.
void link_records(struct mfuncs **headp, struct mfuncs *mfp) {
    for (; mfp->mf_name; mfp++) {
        ZU_CK_MAGIC(mfp, MF_MAGIC, "mfuncs");
        mfp->mf_next = *headp;
        *headp = mfp;
    }
}

// A shader name may only name a file in the library folder: letters, digits, '_' and '-'.
bool plain_name(const char *name) {
    if (!name[0]) return false;
    for (const char *c = name; *c; c++) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                        (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
        if (!ok) return false;
    }
    return true;
}

bool owned_and_private(const struct stat &st) {
    return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the library file at path when it is a regular file owned by root or the user, writable by
// neither group nor others, in a folder of the same kind; the descriptor, or -1.
int open_trusted(const char *path) {
    char *real = realpath(path, nullptr);
    if (!real) return -1;
    std::string folder(real);
    folder.erase(folder.find_last_of('/') + 1);
    struct stat dst;
    int fd = -1;
    if (stat(folder.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode) && owned_and_private(dst)) {
        fd = open(real, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !owned_and_private(st))) {
            close(fd);
            fd = -1;
        }
    }
    free(real);
    return fd;
}

// One attempt on one path: the table when the library holds a record of that name, else null.
struct mfuncs *try_load(const char *path, const char *material) {
    const int fd = open_trusted(path);
    if (fd < 0) {
        if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("zu_dlopen failed on \"%s\"\n", path);
        return nullptr;
    }
    // The library is loaded through the descriptor that was checked, so that the file cannot be
    // exchanged between the check and the load.
    char fd_path[64];
    snprintf(fd_path, sizeof(fd_path), "/proc/self/fd/%d", fd);
    void *handle = zu_dlopen(fd_path, 2);
    close(fd);
    if (!handle) {
        if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("zu_dlopen failed on \"%s\"\n", path);
        return nullptr;
    }
    if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("%s open... ", path);

    char sym[kNameMax];
    snprintf(sym, sizeof(sym), "%s_mfuncs", material);
    (void)zu_dlerror();
    auto *shader_mfuncs = static_cast<struct mfuncs *>(zu_dlsym(handle, sym));
    const char *err = zu_dlerror();
    if (err || !shader_mfuncs) {
        shader_mfuncs = static_cast<struct mfuncs *>(zu_dlsym(handle, "shader_mfuncs"));
        err = zu_dlerror();
        if (err || !shader_mfuncs) {
            if (optical_debug & OPTICAL_DEBUG_SETUP)
                zu_log("%s has no %s table, %s\n", material, sym, err ? err : "");
            zu_dlclose(handle);
            return nullptr;
        }
    }
    if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("%s_mfuncs table found\n", material);

    for (struct mfuncs *mfp = shader_mfuncs;; mfp++) {
        check_table(mfp);
        if (!mfp->mf_name) break;
        if (zu_strcmp(mfp->mf_name, material) == 0) {
            zu_dlclose(handle);
            return shader_mfuncs;
        }
    }
    if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("shader '%s' not found in library\n", material);
    zu_dlclose(handle);
    return nullptr;
}

}  // namespace

extern "C" void mlib_add_shader(struct mfuncs **headp, struct mfuncs *mfp1) {
    check_table(mfp1);
    link_records(headp, mfp1);
}

extern "C" void optical_shader_init(struct mfuncs **headp) {
    for (int slot = 1; slot <= kBuiltinTables; slot++)
        if (struct mfuncs *table = builtin_table(slot)) mlib_add_shader(headp, table);
}

extern "C" struct mfuncs *load_dynamic_shader(const char *material) {
    if (optical_debug & OPTICAL_DEBUG_SETUP) zu_log("load_dynamic_shader(\"%s\")\n", material);
    const size_t len = strlen(material);
    if (len >= kNameMax) {
        zu_log("shader name too long \"%s\" %zu > %zu\n", material, len, kNameMax);
        return nullptr;
    }
    // Shader code is taken only from the installation's library folder, by a plain file name:
    // a region's text can name neither another folder nor the current one.
    if (!plain_name(material)) {
        zu_log("WARNING: shader [%s] not found\n", material);
        return nullptr;
    }
    char libname[kNameMax], libname2[kNameMax + 3];
    zu_dir(libname, sizeof(libname), material, ZU_DIR_LIBEXT, nullptr);
    snprintf(libname2, sizeof(libname2), "lib%s", libname);

    for (const char *file : {libname, libname2}) {
        char path[kNameMax];
        path[0] = '\0';
        if (!zu_dir(path, sizeof(path), ZU_DIR_LIB, file, nullptr) || path[0] != '/') continue;
        if (struct mfuncs *table = try_load(path, material)) {
            zu_log("loaded shader [%s] from %s\n", material, path);
            return table;
        }
    }
    zu_log("WARNING: shader [%s] not found\n", material);
    return nullptr;
}

extern "C" int mlib_setup(struct mfuncs **headp, struct region *rp, struct rt_i *rtip) {
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (rp->reg_mfuncs) {
        zu_log("mlib_setup:  region %s already setup\n", rp->reg_name);
        return -1;
    }

    struct zu_vls name = ZU_VLS_EMPTY, param = ZU_VLS_EMPTY;
    const char *material = rp->reg_mater.ma_shader;
    if (!material || !material[0]) {
        zu_vls_strcpy(&name, "default");
    } else if (const char *blank = strchr(material, ' ')) {
        zu_vls_strncpy(&name, material, (size_t)(blank - material));
        zu_vls_strcpy(&param, blank + 1);
    } else {
        zu_vls_strcpy(&name, material);
    }

    int ret = -1;
    for (;;) {
        const char *want = zu_vls_addr(&name);
        struct mfuncs *found = nullptr;
        for (struct mfuncs *mfp = *headp; mfp && mfp->mf_name; mfp = mfp->mf_next) {
            if (mfp->mf_name[0] == want[0] && zu_strcmp(mfp->mf_name, want) == 0) {
                found = mfp;
                break;
            }
        }
        if (found) {
            rp->reg_mfuncs = found;
            rp->reg_udata = nullptr;
            if (optical_debug & OPTICAL_DEBUG_SETUP)
                zu_log("mlib_setup(%s) shader=%s\n", rp->reg_name, found->mf_name);
            if (found->mf_setup) ret = found->mf_setup(rp, &param, &rp->reg_udata, found, rtip);
            if (ret >= 0) break;
            zu_log("ERROR mlib_setup(%s) failed. material='%s', parameters='%s'.\n", rp->reg_name,
                   want, zu_vls_addr(&param));
            if (zu_strcmp(want, "default") == 0) {
                zu_log("mlib_setup(%s) error recovery failed.\n", rp->reg_name);
                break;
            }
            zu_log("\tChanging %s material to default and retrying.\n", rp->reg_name);
        } else {
            zu_log("Shader (name: \"%s\" parameters: \"%s\")... ", want, zu_vls_addr(&param));
            if (struct mfuncs *table = load_dynamic_shader(want)) {
                mlib_add_shader(headp, table);
                zu_log("Found a dynamic load shader, retrying\n");
                continue;
            }
            zu_log("WARNING Unknown shader settings on %s\nDefault (plastic) material used instead "
                   "of '%s'.\n\n",
                   rp->reg_name, want);
            if (zu_strcmp(want, "default") == 0) {
                ret = -1;
                break;
            }
        }
        zu_vls_trunc(&param, 0);
        zu_vls_strcpy(&name, "default");
    }
    zu_vls_free(&name);
    zu_vls_free(&param);
    return ret;
}

extern "C" void mlib_free(struct region *rp) {
    auto *mfp = static_cast<struct mfuncs *>(rp->reg_mfuncs);
    if (!mfp) {
        zu_log("mlib_free(%s):  reg_mfuncs NULL\n", rp->reg_name);
        return;
    }
    if (mfp->mf_magic != MF_MAGIC) {
        zu_log("mlib_free(%s):  reg_mfuncs bad magic, %x != %x\n", rp->reg_name, mfp->mf_magic,
               MF_MAGIC);
        return;
    }
    if (mfp->mf_free) mfp->mf_free(rp->reg_udata);
    rp->reg_mfuncs = nullptr;
    rp->reg_udata = nullptr;
}

extern "C" int mlib_one(struct region *, struct zu_vls *, void **, const struct mfuncs *,
                        struct rt_i *) {
    return 1;
}

extern "C" int mlib_zero(struct application *, const struct partition *, struct shadework *,
                         void *) {
    return 0;
}

extern "C" void mlib_void(struct region *, void *) {}
