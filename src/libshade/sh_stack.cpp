// The stack and extern shaders: several shaders run one after the other on every hit of a
// region, given as ";"-separated shader texts in the parameter string or in a file.

#include <string.h>

#include <vector>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <shade/surface.h>

#include "shade_private.h"

namespace {

// A list of shaders is built in one stk_specific and run from there. sh_stk_setup cuts the text at
// each ";" and gives the pieces to stack_setup, which finds or loads the named shader and calls
// its mf_setup; ext_setup fetches the same kind of text from a file and joins in there.
// sh_stk_render then calls the entries in order on one shared shadework, so each works on what the
// earlier ones left. Loaded tables go into a list shared by all regions, so a later lookup finds
// them without another load.
constexpr size_t kStackNameMax = 31;

// Tables loaded for stacked entries, in load order. Stack setup looks names up in its own list of
// record pointers and never relinks the records, whose links belong to the program's registry.
std::vector<struct mfuncs *> &loaded_tables() {
    // Tables are only added, never removed: the mfuncs pointers in stacked records point into
    // them, so a table must stay in place once it is listed.
    static std::vector<struct mfuncs *> tables;
    return tables;
}

// Returns null if no table has the name. The search order decides between equal names: a loaded
// table beats a built-in one, and a higher slot beats a lower one.
struct mfuncs *find_record(const char *name) {
    auto search = [name](struct mfuncs *table) -> struct mfuncs * {
        for (struct mfuncs *mfp = table; mfp->mf_name; mfp++)
            if (mfp->mf_name[0] == name[0] && zu_strcmp(mfp->mf_name, name) == 0) return mfp;
        return nullptr;
    };
    // Later tables first, as a registry that links each new table in front would find them.
    const std::vector<struct mfuncs *> &loaded = loaded_tables();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if (struct mfuncs *mfp = search(*it)) return mfp;
    for (int slot = shade::kBuiltinTables; slot >= 1; slot--)
        if (struct mfuncs *table = shade::builtin_table(slot))
            if (struct mfuncs *mfp = search(table)) return mfp;
    return nullptr;
}

// Each entry's data goes back to the shader that made it. The stack record is released last
// because the loop reads from it; the shader tables stay, since other regions may use them.
void stk_free(void *cp) {
    if (!cp) return;
    auto *sp = static_cast<struct stk_specific *>(cp);
    for (int i = 0; i < STK_MAX_LEVELS; i++)
        if (sp->mfuncs[i] && sp->mfuncs[i]->mf_free) sp->mfuncs[i]->mf_free(sp->udata[i]);
    if (sp->region_mfuncs) zu_free(sp->region_mfuncs, "stack region mfuncs");
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "stk_specific");
}

}  // namespace

extern "C" {

// Returns 0 on success and -1 on failure. *mpp and *dpp may already be filled when mf_setup
// refuses, so the caller has to clear both, as sh_stk_setup does.
SH_EXPORT int stack_setup(char *spec, struct region *rp, void **dpp, struct mfuncs **mpp, struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    const bool dbg = optical_debug & OPTICAL_DEBUG_SETUP;
    if (dbg) zu_log("...starting \"%s\"\n", spec);

    while (*spec == ' ' || *spec == '\t') spec++;
    char name[kStackNameMax + 1];
    size_t n = 0;
    // The name runs up to the first blank or tab, and the rest are parameters: "spm w=64" gives
    // the name spm and the parameters w=64. Without a blank, param stays empty.
    while (n < kStackNameMax && spec[n] && spec[n] != ' ' && spec[n] != '\t') {
        name[n] = spec[n];
        n++;
    }
    name[n] = '\0';
    struct zu_vls param = ZU_VLS_EMPTY;
    if (spec[n]) zu_vls_strcpy(&param, spec + n + 1);

    struct mfuncs *mfp = find_record(name);
    if (!mfp) {
        zu_log("Shader \"%s\"... ", name);
        struct mfuncs *table = load_dynamic_shader(name);
        if (!table) {
            zu_log("stack_setup(%s):  material not known\n", name);
            if (dbg) zu_log("...finished \"%s\", ret=%d\n", name, -1);
            zu_vls_free(&param);
            return -1;
        }
        for (struct mfuncs *rec = table;; rec++) {
            ZU_CK_MAGIC(rec, MF_MAGIC, "mfuncs");
            if (!rec->mf_name) break;
        }
        // The table must be listed before the second lookup, which searches that list. If it holds
        // no shader of this name, mfp is null again and the result is -1.
        loaded_tables().push_back(table);
        mfp = find_record(name);
    }

    int ret = -1;
    if (mfp) {
        *mpp = mfp;
        *dpp = nullptr;
        if (dbg) zu_log("calling %s with %s\n", mfp->mf_name, zu_vls_addr(&param));
        // Any result of 0 or more counts as success and is returned as 0; a shader without
        // mf_setup counts as failed.
        if (mfp->mf_setup && mfp->mf_setup(rp, &param, dpp, mfp, rtip) >= 0) ret = 0;
        if (dbg) zu_log("...finished \"%s\", ret=%d\n", name, ret);
    }
    zu_vls_free(&param);
    return ret;
}

SH_EXPORT int sh_stk_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                           struct rt_i *rtip) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    auto *sp = static_cast<struct stk_specific *>(zu_calloc(1, sizeof(struct stk_specific), "stk_specific"));
    *dpp = sp;
    if (optical_debug & (OPTICAL_DEBUG_SETUP | OPTICAL_DEBUG_SHADE))
        zu_log("sh_stk_setup called with \"%s\"\n", zu_vls_addr(matparm));

    // The pieces are cut in place by writing over each ";", so the parameter text itself is
    // changed and is logged above while still whole.
    char *piece = zu_vls_addr(matparm);
    int n = 0, inputs = 0;
    // n moves on only after a success, so a failed shader is dropped and the next one takes its
    // slot: if b fails in "a;b;c", slots 0 and 1 hold a and c. sh_stk_render relies on there being
    // no gaps, as it stops at the first null. False means that the slots are used up.
    auto one = [&](char *text, bool report) -> bool {
        if (n >= STK_MAX_LEVELS) {
            zu_log("sh_stk_setup: max levels exceeded\n");
            return false;
        }
        if (stack_setup(text, rp, &sp->udata[n], &sp->mfuncs[n], rtip) < 0) {
            if (report) zu_log("Problem in stack shader setup\n");
            sp->mfuncs[n] = nullptr;
            sp->udata[n] = nullptr;
        } else {
            inputs |= sp->mfuncs[n]->mf_inputs;
            n++;
        }
        return true;
    };
    for (char *semi; (semi = strchr(piece, ';')) != nullptr; piece = semi + 1) {
        *semi = '\0';
        if (!one(piece, true)) return 0;
    }
    // The last piece has no ";" behind it. An empty one, as after a closing ";", is skipped.
    if (*piece && !one(piece, false)) return 0;

    // The region gets its own copy of its record, asking for the inputs of every stacked shader.
    auto *copy = static_cast<struct mfuncs *>(zu_calloc(1, sizeof(struct mfuncs), "stack region mfuncs"));
    *copy = rp->reg_mfuncs ? *static_cast<const struct mfuncs *>(rp->reg_mfuncs) : stk_mfuncs[0];
    // The bits are ORed over the shaders that were set up, so scloud and spm together ask for
    // MFI_HIT and MFI_UV. Written into the shared record, they would change what other regions ask
    // for.
    copy->mf_inputs = inputs;
    rp->reg_mfuncs = copy;
    // Remembered here so that stk_free can release the copy.
    sp->region_mfuncs = copy;
    return 1;
}

SH_EXPORT int ext_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                        struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    const char *file = zu_vls_addr(matparm);
    struct zu_mapped_file *mf = zu_open_mapped_file(file, nullptr);
    // The file is named by the region's attributes: one that cannot be opened fails the set-up,
    // and the region falls back like after any failed set-up.
    if (!mf) {
        zu_log("cannot open external shader file \"%s\"\n", file);
        return -1;
    }
    struct zu_vls text = ZU_VLS_EMPTY;
    // Copied by length, since file contents need not end in a NUL. The copy outlives the mapping
    // and can be cut up by sh_stk_setup without touching the file's buffer.
    zu_vls_strncpy(&text, static_cast<const char *>(mf->buf), mf->buflen);
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("ext_setup(%s): {%s}\n", file, zu_vls_addr(&text));
    zu_close_mapped_file(mf);
    const int ret = sh_stk_setup(rp, &text, dpp, mfp, rtip);
    zu_vls_free(&text);
    return ret;
}

SH_EXPORT int sh_stk_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    auto *sp = static_cast<const struct stk_specific *>(dp);
    if (!sp) {
        zu_log("sh_stk_render: Null pointer\n");
        return 0;
    }
    for (int i = 0; i < STK_MAX_LEVELS && sp->mfuncs[i]; i++) {
        const struct mfuncs *mfp = sp->mfuncs[i];
        if (optical_debug & OPTICAL_DEBUG_SHADE) {
            char label[128];
            snprintf(label, sizeof(label), "before stacked \"%s\" shader", mfp->mf_name);
            pr_shadework(label, swp);
        }
        if (!mfp->mf_render) {
            if (i == 0) return 0;
            continue;
        }
        // Any result but 1 ends the stack for this hit, and the shaders after it do not run.
        if (mfp->mf_render(ap, pp, swp, sp->udata[i]) != 1) return 0;
    }
    return 1;
}

SH_EXPORT void sh_stk_print(struct region *rp, void *dp) {
    auto *sp = static_cast<const struct stk_specific *>(dp);
    if (!sp) {
        zu_log("sh_stk_print: Null pointer\n");
        return;
    }
    zu_log("~~~~starting stack print\n");
    for (int i = 0; i < STK_MAX_LEVELS; i++) {
        if (!sp->mfuncs[i]) continue;
        zu_log("~~~~stack entry %d:\n", i);
        if (sp->mfuncs[i]->mf_print)
            sp->mfuncs[i]->mf_print(rp, sp->udata[i]);
        else
            zu_log("WARNING: unexpected NULL print function encountered\n");
    }
    zu_log("~~~~ending stack print\n");
}

// Both names share render, print and free, because ext_setup ends in sh_stk_setup and leaves the
// same kind of record. The inputs of 0 are replaced in the region's copy.
SH_EXPORT struct mfuncs stk_mfuncs[] = {
    {MF_MAGIC, "stack", nullptr, 0, 0, sh_stk_setup, sh_stk_render, sh_stk_print, stk_free},
    {MF_MAGIC, "extern", nullptr, 0, 0, ext_setup, sh_stk_render, sh_stk_print, stk_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
