// Helpers of the combination text commands: member lists, member lines, the saved copy of a
// combination and nested command runs that keep the result written so far.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <geocmd/editit.h>
#include <zu/file.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

#include "ged_combtext_private.h"
#include "ged_private.h"

// Turns combinations into member lists and text lines, copies them under another name, and runs
// other commands around an edited temporary file. The member list is made from a duplicate of the
// tree, so the combination itself is never changed, and its nodes stay with the caller until
// _ged_free_members releases them. An empty tree gives true with an empty list, while false means
// that the tree could not be brought into a flat form.
bool _ged_comb_members(const struct rt_comb_internal *comb, std::vector<struct rt_tree_array> &out) {
    out.clear();
    if (!comb->tree) return true;
    union tree *tp = db_dup_subtree(comb->tree);
    if (db_ck_v4duvo_tree(tp) != 0) db_non_union_push(tp);
    if (db_ck_v4duvo_tree(tp) != 0) {
        db_free_tree(tp);
        return false;
    }
    out.resize(db_tree_nleaves(tp));
    struct rt_tree_array *end = db_flatten_tree(out.data(), tp, OP_UNION, 1);
    out.resize((size_t)(end - out.data()));
    return true;
}

// Clearing the vector afterwards keeps a second call from freeing the same nodes again.
void _ged_free_members(std::vector<struct rt_tree_array> &members) {
    for (struct rt_tree_array &m : members)
        if (m.node) db_free_tree(m.node);
    members.clear();
}

// An operator other than the three known ones returns false before anything is written, so out
// never holds half a line.
bool _ged_member_line(struct zu_vls *out, const struct rt_tree_array &member, const char *sep,
                      bool keep_identity) {
    char op;
    switch (member.op) {
        case OP_UNION: op = 'u'; break;
        case OP_INTERSECT: op = '+'; break;
        case OP_SUBTRACT: op = '-'; break;
        default: return false;
    }
    const struct tree_db_leaf &leaf = member.node->tr_l;
    zu_vls_printf(out, " %c %s%s", op, leaf.tl_name, sep);
    // An identity matrix is left out unless keep_identity is set; a leaf with no matrix never
    // prints numbers.
    if (leaf.tl_mat && (keep_identity || !zn_mat_is_identity(leaf.tl_mat))) {
        for (int k = 0; k < 16; ++k) {
            char text[64];
            // %g keeps six significant digits. 0.5 prints as 0.5 and reads back exactly, but a
            // third becomes 0.333333, which is off by about 3e-7, so 3.333333333333e-01 is written
            // instead.
            std::snprintf(text, sizeof(text), "%g", leaf.tl_mat[k]);
            // The short form only where it reads back as the same number.
            if (std::fabs(std::atof(text) - leaf.tl_mat[k]) < 1e-77)
                zu_vls_printf(out, " %s", text);
            else
                zu_vls_printf(out, " %.12e", leaf.tl_mat[k]);
            // An extra space after elements 3, 7, 11 and 15 sets the four rows apart.
            if (k % 4 == 3) zu_vls_strcat(out, " ");
        }
    }
    zu_vls_strcat(out, "\n");
    return true;
}

// read_failed tells the two kinds of null result apart: true when dp could not be read, false when
// the copy could not be entered or written.
struct directory *_ged_comb_copy(struct ged *gedp, struct directory *dp, const char *copy_name,
                                 bool *read_failed) {
    struct rt_db_internal intern;
    *read_failed = rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0;
    if (*read_failed) return nullptr;
    unsigned char minor = dp->d_minor_type;
    struct directory *copy =
        db_diradd(gedp->dbip, copy_name, RT_DIR_PHONY_ADDR, 0, dp->d_flags, &minor);
    if (!copy) {
        rt_db_free_internal(&intern);
        return nullptr;
    }
    if (rt_db_put_internal(copy, gedp->dbip, &intern, nullptr) < 0) {
        // Takes the new entry out again, so that no name is left without stored data behind it.
        db_dirdelete(gedp->dbip, copy);
        return nullptr;
    }
    return copy;
}

int _ged_run_kept(struct ged *gedp, const std::vector<std::string> &words) {
    struct zu_vls kept = ZU_VLS_EMPTY;
    zu_vls_vlscat(&kept, gedp->ged_result);
    zu_vls_trunc(gedp->ged_result, 0);
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    // The closing null is not counted in the argc passed on. The pointers refer to the strings in
    // words, which must stay unchanged during the run.
    av.push_back(nullptr);
    const int ret = vud_odov(gedp, (int)words.size(), av.data());
    // The saved text goes after whatever the nested command left in the result.
    zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&kept));
    zu_vls_free(&kept);
    return ret;
}

// The writer command fills the file, prepare may adjust it, the user edits it, and the reader
// command applies it. The first step that fails ends the chain, so the reader never sees an
// unedited file, and GED_ERROR is returned.
int _ged_edit_through_file(struct ged *gedp, const char *writer, const char *reader,
                           const std::string &editor, int argc, const char *const argv[],
                           const std::function<bool(const char *path)> &prepare) {
    char path[1024] = {0};
    FILE *fp = zu_temp_file(path, sizeof(path));
    if (!fp) return GED_ERROR;
    // Only the name is needed from here on, as the commands and the editor open the file by path.
    std::fclose(fp);
    std::vector<const char *> words = {writer, path};
    for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    int ret = GED_ERROR;
    if (!(vud_odov(gedp, (int)words.size() - 1, words.data()) & GED_ERROR) &&
        (!prepare || prepare(path)) &&
        _ged_editit(gedp, editor.empty() ? nullptr : editor.c_str(), path)) {
        const char *apply[] = {reader, path, nullptr};
        ret = vud_odov(gedp, 2, apply);
    }
    // Reached on success and on failure alike, so the temporary file does not outlive the call.
    zu_file_delete(path);
    return ret;
}
