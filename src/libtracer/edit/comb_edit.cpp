// The combination editor: members added, deleted, given another operator or matrix, and the
// region data set, each command writing the combination back to its database.

#include <string.h>
#include <tracer/comb.h>
#include <tracer/comb_edit.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Carries out the edit commands on a combination and stores the result in the database it came
// from. A command code sits in edflag, its numbers in e_para with their count in e_inpara, and its
// texts in the editor's private state. rt_edit_comb_edit lets the generic edits go first, then
// comb_command checks the combination's source and calls the function for the code. Member
// commands flatten the tree into a list, change the list and rebuild the tree from it. A command
// that passes its checks ends in finish, whose write releases the internal, so nothing in the
// combination may be used after it.
rt_comb_edit *state_of(rt_edit *s) {
    return static_cast<rt_comb_edit *>(s->prim_state);
}

// The two codes that give 1 are the same two that rt_edit_comb_edit_xy treats as translations, so
// keep both places in step.
int comb_edmode(int code) {
    switch (code) {
        case ECMD_COMB_ADD_MEMBER:
        case ECMD_COMB_SET_MATRIX:
            return 1;
        case ECMD_COMB_DEL_MEMBER:
        case ECMD_COMB_SET_OP:
            return 5;
        default:
            return 2;
    }
}

// Depends on the command codes being consecutive; a new one outside this range would never reach
// comb_command.
bool comb_code(int code) {
    return code >= ECMD_COMB_ADD_MEMBER && code <= ECMD_COMB_SET_LOS;
}

// Only these three operators can be given to a member; others, such as OP_XOR, are refused.
bool bool_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT;
}

// The flattened member list of a combination: its leaves and their operators, left to right.
// The operator nodes are released while flattening; the tree pointer is cleared and the list
// owns the leaves until `rebuild` hands them to a new tree.
struct Members {
    // Plain pointers without a destructor: a command that fills this list must call rebuild, or
    // the leaves are lost.
    std::vector<rt_tree_array> list;

    Members(rt_edit *s, rt_comb_internal *comb) {
        // Counted first because flattening consumes the tree; the count sizes the list and is
        // compared with the result.
        const size_t count = db_tree_nleaves(comb->tree);
        if (!comb->tree) return;
        list.resize(count + 1);
        // The function writes through a raw pointer, so the list must have its full size
        // beforehand. It returns the position after the last entry, from which the true number of
        // leaves follows. OP_UNION is the operator handed in for the start of the list.
        rt_tree_array *end = db_flatten_tree(list.data(), comb->tree, OP_UNION, 1);
        const size_t got = static_cast<size_t>(end - list.data());
        if (got != count)
            zu_vls_printf(s->msgs, "WARNING: comb_flatten: expected %zu leaves, got %zu\n", count,
                          got);
        list.resize(got);
        // The operator nodes are gone and the leaves belong to the list, so the combination must
        // not keep the old pointer.
        comb->tree = nullptr;
    }

    // An empty list gives a null tree, so a combination that loses its last member still exists,
    // without members. The list is cleared because the tree now owns the leaves.
    void rebuild(rt_comb_internal *comb) {
        comb->tree = list.empty() ? nullptr : db_mkbool_tree(list.data(), list.size());
        list.clear();
    }
};

// Writes the combination back through its source database; the internal is released by the
// write whatever its result. 0, or 1 with the message in msgs.
int write_back(rt_edit *s) {
    auto *comb = static_cast<rt_comb_internal *>(s->internal.idb_ptr);
    // Name and database are copied out first, since both are fields of the internal that the write
    // releases, and the failure message still needs the name.
    const std::string name = comb->src_objname;
    db_i *dbip = comb->src_dbip;
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    // Returning here happens before the write, so the internal is still intact.
    if (!dp) {
        zu_vls_printf(s->msgs, "ERROR: comb_write_back: '%s' not found in database\n", name.c_str());
        return 1;
    }
    if (rt_db_put_internal(dp, dbip, &s->internal, nullptr) < 0) {
        zu_vls_printf(s->msgs, "ERROR: comb_write_back: rt_db_put_internal failed for '%s'\n",
                      name.c_str());
        return 1;
    }
    return 0;
}

// The checks that every command makes before its own; 1 when it is refused.
int comb_prelude(rt_edit *s, rt_comb_internal **out) {
    // Without a source database and object name there would be nowhere to write the result, so
    // both are required before anything is changed. The out pointer is set only on success.
    RT_CK_DB_INTERNAL(&s->internal);
    auto *comb = static_cast<rt_comb_internal *>(s->internal.idb_ptr);
    RT_CK_COMB(comb);
    if (!comb->src_dbip) {
        zu_vls_strcat(s->msgs, "ERROR: comb src_dbip not set \u2014 cannot edit members\n");
        return 1;
    }
    RT_CK_DBI(comb->src_dbip);
    if (!comb->src_objname || comb->src_objname[0] == '\0') {
        zu_vls_strcat(s->msgs, "ERROR: comb src_objname not set \u2014 cannot write back changes\n");
        return 1;
    }
    *out = comb;
    return 0;
}

// Appends the text as it stands, without formatting, and returns 1 so that a command can refuse in
// one statement.
int fail(rt_edit *s, const char *text) {
    zu_vls_strcat(s->msgs, text);
    return 1;
}

// Clears e_inpara, writes back and, when that worked, appends the report.
template <typename... Args>
int finish(rt_edit *s, const char *fmt, Args... args) {
    // Cleared before the write, so the parameters count as used even if the write fails and cannot
    // be applied a second time by accident.
    s->e_inpara = 0;
    // The report is formatted after the internal has been released, so its arguments must be
    // values or copies, never pointers into the combination.
    if (write_back(s)) return 1;
    zu_vls_printf(s->msgs, fmt, args...);
    return 0;
}

// All checks come before the leaf is allocated and the tree is flattened, so a refusal leaves the
// combination and the entered parameters as they were.
int add_member(rt_edit *s, rt_comb_internal *comb, const char *name) {
    if (s->e_inpara == 0)
        return fail(s, "ERROR: ECMD_COMB_ADD_MEMBER: boolean op required in e_para[0]\n");
    rt_comb_edit *st = state_of(s);
    if (!st || zu_vls_strlen(&st->es_name) == 0)
        return fail(s, "ERROR: ECMD_COMB_ADD_MEMBER: member name not set in es_name\n");
    const int op = rt_edit_para_to_int(s->e_para[0]);
    if (!bool_op(op)) {
        zu_vls_printf(s->msgs,
                      "ERROR: ECMD_COMB_ADD_MEMBER: invalid boolean op %d (use OP_UNION=%d, "
                      "OP_INTERSECT=%d, OP_SUBTRACT=%d)\n",
                      op, OP_UNION, OP_INTERSECT, OP_SUBTRACT);
        return 1;
    }
    // Zeroed memory leaves the matrix pointer null, which is how a leaf without a matrix of its
    // own is stored when es_mat_valid is not set.
    auto *leaf = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    leaf->magic = RT_TREE_MAGIC;
    leaf->tr_l.tl_op = OP_DB_LEAF;
    // The leaf gets its own copy of the name, and of the matrix below, because it outlives the
    // editor's current entries.
    leaf->tr_l.tl_name = zu_strdupm(zu_vls_cstr(&st->es_name), "comb leaf name");
    if (st->es_mat_valid) {
        leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "comb leaf mat"));
        MAT_COPY(leaf->tr_l.tl_mat, st->es_mat);
    }
    const std::string member = zu_vls_cstr(&st->es_name);
    Members m(s, comb);
    // The new member goes last: in a combination of three it gets index 3.
    m.list.push_back({leaf, op});
    m.rebuild(comb);
    return finish(s, "ADD_MEMBER: '%s' added to '%s' (op=%d)\n", member.c_str(), name, op);
}

// The index counts leaves from left to right, starting at 0. Later members move down by one, so
// after index 1 is deleted the former member 2 is the new member 1.
int del_member(rt_edit *s, rt_comb_internal *comb, const char *name) {
    if (s->e_inpara == 0)
        return fail(s, "ERROR: ECMD_COMB_DEL_MEMBER: member index required in e_para[0]\n");
    const int idx = rt_edit_para_to_int(s->e_para[0]);
    const size_t count = db_tree_nleaves(comb->tree);
    // With three members, 0 to 2 are accepted and 3 is refused; an empty combination refuses any
    // index.
    if (idx < 0 || static_cast<size_t>(idx) >= count) {
        zu_vls_printf(s->msgs, "ERROR: ECMD_COMB_DEL_MEMBER: index %d out of range [0, %zu)\n", idx,
                      count);
        return 1;
    }
    Members m(s, comb);
    if (m.list.empty()) return fail(s, "ERROR: ECMD_COMB_DEL_MEMBER: failed to flatten tree\n");
    // Tested again because the flattened list can differ in length from the count, which the
    // constructor only reports as a warning.
    if (static_cast<size_t>(idx) < m.list.size()) {
        // Erasing the entry drops just the pointer, so the leaf has to be freed first.
        db_free_tree(m.list[idx].node);
        m.list.erase(m.list.begin() + idx);
    }
    m.rebuild(comb);
    return finish(s, "DEL_MEMBER: index %d deleted from '%s'\n", idx, name);
}

// Takes the member index from e_para[0] and the operator from e_para[1], and checks both before
// the tree is taken apart.
int set_op(rt_edit *s, rt_comb_internal *comb, const char *name) {
    if (s->e_inpara < 2) {
        zu_vls_printf(s->msgs,
                      "ERROR: ECMD_COMB_SET_OP: need member_index and new_op in e_para[0..1] "
                      "(e_inpara=%d)\n",
                      s->e_inpara);
        return 1;
    }
    const int op = rt_edit_para_to_int(s->e_para[1]);
    if (!bool_op(op)) {
        zu_vls_printf(s->msgs, "ERROR: ECMD_COMB_SET_OP: invalid boolean op %d\n", op);
        return 1;
    }
    const int idx = rt_edit_para_to_int(s->e_para[0]);
    const size_t count = db_tree_nleaves(comb->tree);
    if (idx < 0 || static_cast<size_t>(idx) >= count) {
        zu_vls_printf(s->msgs, "ERROR: ECMD_COMB_SET_OP: index %d out of range [0, %zu)\n", idx,
                      count);
        return 1;
    }
    Members m(s, comb);
    if (m.list.empty()) return fail(s, "ERROR: ECMD_COMB_SET_OP: failed to flatten tree\n");
    // The operator is kept beside the leaf in the list; it becomes part of the tree again when
    // rebuild creates the operator nodes.
    if (static_cast<size_t>(idx) < m.list.size()) m.list[idx].op = op;
    m.rebuild(comb);
    return finish(s, "SET_OP: member %d op changed to %d in '%s'\n", idx, op, name);
}

int set_matrix(rt_edit *s, rt_comb_internal *comb, const char *name) {
    // One index and 16 matrix values make 17 parameters, so a count of 16 is still one short.
    if (s->e_inpara <= 16) {
        zu_vls_printf(s->msgs,
                      "ERROR: ECMD_COMB_SET_MATRIX: member_index + 16 matrix values required "
                      "(e_inpara=%d, need 17)\n",
                      s->e_inpara);
        return 1;
    }
    const int idx = rt_edit_para_to_int(s->e_para[0]);
    const size_t count = db_tree_nleaves(comb->tree);
    if (idx < 0 || static_cast<size_t>(idx) >= count) {
        zu_vls_printf(s->msgs, "ERROR: ECMD_COMB_SET_MATRIX: index %d out of range [0, %zu)\n",
                      idx, count);
        return 1;
    }
    Members m(s, comb);
    if (m.list.empty()) return fail(s, "ERROR: ECMD_COMB_SET_MATRIX: failed to flatten tree\n");
    if (static_cast<size_t>(idx) < m.list.size()) {
        union tree *leaf = m.list[idx].node;
        RT_CK_TREE(leaf);
        // A leaf without a matrix gets one here; an existing matrix is overwritten in place.
        if (!leaf->tr_l.tl_mat)
            leaf->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "comb leaf mat"));
        // The values are shifted by one because slot 0 holds the index: e_para[4] becomes matrix
        // element 3.
        for (int i = 0; i < 16; i++) leaf->tr_l.tl_mat[i] = s->e_para[1 + i];
    }
    m.rebuild(comb);
    return finish(s, "SET_MATRIX: member %d matrix updated in '%s'\n", idx, name);
}

// The parameter count selects the action: 3 sets the color, 0 clears it, and any other count is
// refused.
int set_color(rt_edit *s, rt_comb_internal *comb, const char *name) {
    if (s->e_inpara == 3) {
        const int r = rt_edit_para_to_int(s->e_para[0]);
        const int g = rt_edit_para_to_int(s->e_para[1]);
        const int b = rt_edit_para_to_int(s->e_para[2]);
        comb->rgb_set = 1;
        // Only the low eight bits are kept, so 255 stays 255 and 256 becomes 0.
        comb->rgb[0] = static_cast<unsigned char>(r & 0xff);
        comb->rgb[1] = static_cast<unsigned char>(g & 0xff);
        comb->rgb[2] = static_cast<unsigned char>(b & 0xff);
        return finish(s, "SET_COLOR: rgb=(%d,%d,%d) in '%s'\n", r, g, b, name);
    }
    if (s->e_inpara != 0)
        return fail(s, "ERROR: ECMD_COMB_SET_COLOR: e_inpara must be 0 (clear) or 3 (R G B)\n");
    comb->rgb_set = 0;
    comb->rgb[0] = comb->rgb[1] = comb->rgb[2] = 0;
    // The color can also be present as an attribute under either name, and it would be written out
    // again if only the fields were reset. The magic number tells whether the attribute list has
    // been initialized.
    if (s->internal.idb_attrs.magic == ZU_AVS_MAGIC) {
        zu_avs_remove(&s->internal.idb_attrs, "rgb");
        zu_avs_remove(&s->internal.idb_attrs, "color");
    }
    return finish(s, "SET_COLOR: color cleared in '%s'\n", name);
}

// The four integer region fields.
int set_region_number(rt_edit *s, rt_comb_internal *comb, const char *name) {
    // Ties each field to its error text and its report, so one body serves all four commands.
    struct Field {
        int64_t *value;
        const char *missing;
        const char *fmt;
    };
    const Field fields[] = {
        {&comb->region_id, "ERROR: ECMD_COMB_SET_REGION_ID: region_id required in e_para[0]\n",
         "SET_REGION_ID: region_id=%ld in '%s'\n"},
        {&comb->aircode, "ERROR: ECMD_COMB_SET_AIRCODE: aircode required in e_para[0]\n",
         "SET_AIRCODE: aircode=%ld in '%s'\n"},
        {&comb->DUVOmater, "ERROR: ECMD_COMB_SET_DUVOMATER: DUVOmater required in e_para[0]\n",
         "SET_DUVOMATER: DUVOmater=%ld in '%s'\n"},
        {&comb->los, "ERROR: ECMD_COMB_SET_LOS: los required in e_para[0]\n",
         "SET_LOS: los=%ld in '%s'\n"},
    };
    // The table is indexed by the distance from ECMD_COMB_SET_REGION_ID, so its rows must follow
    // the order of the codes: region id, aircode, DUVOmater, los.
    const Field &f = fields[s->edflag - ECMD_COMB_SET_REGION_ID];
    if (s->e_inpara == 0) return fail(s, f.missing);
    // The value is held in a local because the report needs it after the field has been released.
    const long v = rt_edit_para_to_int(s->e_para[0]);
    *f.value = v;
    return finish(s, f.fmt, v, name);
}

int comb_command(rt_edit *s) {
    rt_comb_internal *comb = nullptr;
    if (comb_prelude(s, &comb)) return 1;
    char name[512];
    // The name is copied since src_objname goes away with the internal, while the reports are
    // printed later. A name too long for the buffer is cut in the messages only; write_back uses
    // the full one.
    zu_strlcpym(name, comb->src_objname, sizeof(name), "comb name");
    rt_comb_edit *st = state_of(s);
    switch (s->edflag) {
        case ECMD_COMB_ADD_MEMBER:
            return add_member(s, comb, name);
        case ECMD_COMB_DEL_MEMBER:
            return del_member(s, comb, name);
        case ECMD_COMB_SET_OP:
            return set_op(s, comb, name);
        case ECMD_COMB_SET_MATRIX:
            return set_matrix(s, comb, name);
        case ECMD_COMB_SET_REGION: {
            if (s->e_inpara == 0)
                return fail(s, "ERROR: ECMD_COMB_SET_REGION: 0 or 1 required in e_para[0]\n");
            // The sign does not matter: 1 and -1 both set the flag, and 0 or a value within
            // SMALL_FASTF of it clears it.
            comb->region_flag = fabs(s->e_para[0]) > SMALL_FASTF ? 1 : 0;
            const int flag = comb->region_flag;
            return finish(s, "SET_REGION: region_flag=%d in '%s'\n", flag, name);
        }
        case ECMD_COMB_SET_COLOR:
            return set_color(s, comb, name);
        case ECMD_COMB_SET_SHADER: {
            // Without private state the text is empty, which clears the shader; the material
            // command below does the same.
            const std::string text = st ? zu_vls_cstr(&st->es_shader) : "";
            zu_vls_strcpy(&comb->shader, text.c_str());
            return finish(s, "SET_SHADER: shader='%s' in '%s'\n", text.c_str(), name);
        }
        case ECMD_COMB_SET_MATERIAL: {
            const std::string text = st ? zu_vls_cstr(&st->es_material) : "";
            zu_vls_strcpy(&comb->material, text.c_str());
            // The list must be initialized before the combination's fields are copied into it, so
            // that the attributes agree with the new material when the object is written.
            if (s->internal.idb_attrs.magic != ZU_AVS_MAGIC) zu_avs_init_empty(&s->internal.idb_attrs);
            db5_sync_comb_to_attr(&s->internal.idb_attrs, comb);
            return finish(s, "SET_MATERIAL: material='%s' in '%s'\n", text.c_str(), name);
        }
        default:
            // Once rt_edit_comb_edit has checked the range, only the four integer region codes are
            // left for this branch.
            return set_region_number(s, comb, name);
    }
}

// The generic selection runs first so that the edmode chosen here has the last word for
// combination commands; other codes keep what select_generic set.
void comb_mode(rt_edit *s, int code) {
    select_generic(s, code);
    if (comb_code(code)) s->edmode = comb_edmode(code);
}

// Choosing a menu row also processes the edit at once, so parameters and texts should be in place
// beforehand. With no parameters, Set Color means clear, while Add Member is refused.
void comb_menu_mode(rt_edit *s, int code) {
    comb_mode(s, code);
    rt_edit_process(s);
}

// The first row is the title and the row with the empty label ends the table; the last column is
// the code handed to comb_menu_mode.
edit_menu_row comb_menu[] = {
    {"COMB MENU", nullptr, 0},
    {"Add Member", comb_menu_mode, ECMD_COMB_ADD_MEMBER},
    {"Delete Member", comb_menu_mode, ECMD_COMB_DEL_MEMBER},
    {"Set Member Op", comb_menu_mode, ECMD_COMB_SET_OP},
    {"Set Member Matrix", comb_menu_mode, ECMD_COMB_SET_MATRIX},
    {"Set Region Flag", comb_menu_mode, ECMD_COMB_SET_REGION},
    {"Set Color", comb_menu_mode, ECMD_COMB_SET_COLOR},
    {"Set Shader", comb_menu_mode, ECMD_COMB_SET_SHADER},
    {"Set Material", comb_menu_mode, ECMD_COMB_SET_MATERIAL},
    {"Set Region ID", comb_menu_mode, ECMD_COMB_SET_REGION_ID},
    {"Set Aircode", comb_menu_mode, ECMD_COMB_SET_AIRCODE},
    {"Set DUVOmater", comb_menu_mode, ECMD_COMB_SET_DUVOMATER},
    {"Set LOS", comb_menu_mode, ECMD_COMB_SET_LOS},
    {"", nullptr, 0},
};

constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
// Labels and operator ids are matched by position, and both need the three entries that op_param
// announces. The ids are the ones bool_op accepts.
constexpr const char *kOpLabels[] = {"Union", "Intersect", "Subtract"};
constexpr int kOpIds[] = {OP_UNION, OP_INTERSECT, OP_SUBTRACT};
// The index is the e_para slot of the operator: 0 when adding a member, 1 when changing one, where
// slot 0 holds the member index.
constexpr rt_edit_param_desc op_param(int index) {
    return {"op", "Boolean Operation", RT_EDIT_PARAM_ENUM, index, kNL, kNL, nullptr, 3,
            kOpLabels, kOpIds, nullptr};
}
// There is no upper limit here because it depends on the combination; the commands compare the
// index with the leaf count.
constexpr rt_edit_param_desc kIndex =
    param("member_index", "Member Index", RT_EDIT_PARAM_INTEGER, 0, 0, kNL, "none");
// The name is taken from es_name rather than from e_para, so it does not collide with the
// operator, which also has index 0.
constexpr rt_edit_param_desc kAdd[] = {
    param("member_name", "Member Name", RT_EDIT_PARAM_STRING, 0, kNL, kNL, nullptr, "es_name"),
    op_param(0)};
constexpr rt_edit_param_desc kDel[] = {kIndex};
constexpr rt_edit_param_desc kOp[] = {kIndex, op_param(1)};
constexpr rt_edit_param_desc kRegion[] = {param("region", "Is Region", RT_EDIT_PARAM_BOOLEAN, 0)};
constexpr rt_edit_param_desc kColor[] = {param("color", "Color (RGB)", RT_EDIT_PARAM_COLOR, 0)};
constexpr rt_edit_param_desc kShader[] = {
    param("shader", "Shader", RT_EDIT_PARAM_STRING, 0, kNL, kNL, nullptr, "es_shader")};
constexpr rt_edit_param_desc kMaterial[] = {
    param("material", "Material", RT_EDIT_PARAM_STRING, 0, kNL, kNL, nullptr, "es_material")};
constexpr rt_edit_param_desc kRegionId[] = {
    param("region_id", "Region ID", RT_EDIT_PARAM_INTEGER, 0, 0, 65535, "none")};
constexpr rt_edit_param_desc kAir[] = {
    param("aircode", "Air Code", RT_EDIT_PARAM_INTEGER, 0, 0, kNL, "none")};
constexpr rt_edit_param_desc kDuvo[] = {
    param("duvomater", "DUVOmater", RT_EDIT_PARAM_INTEGER, 0, 0, kNL, "none")};
constexpr rt_edit_param_desc kLos[] = {
    param("los", "LOS (%)", RT_EDIT_PARAM_INTEGER, 0, 0, 100, "fraction")};
// The number before each parameter table must match that table's length, as with 2 for kAdd and 1
// for kDel. The matrix command has no row here and is chosen through the menu or
// rt_edit_comb_set_edit_mode.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_COMB_ADD_MEMBER, "Add Member", "tree", 2, kAdd, 0, 10, nullptr},
    {ECMD_COMB_DEL_MEMBER, "Delete Member", "tree", 1, kDel, 0, 20, nullptr},
    {ECMD_COMB_SET_OP, "Set Boolean Op", "tree", 2, kOp, 0, 30, nullptr},
    {ECMD_COMB_SET_REGION, "Set Region Flag", "material", 1, kRegion, 0, 10, nullptr},
    {ECMD_COMB_SET_COLOR, "Set Color", "material", 1, kColor, 0, 20, nullptr},
    {ECMD_COMB_SET_SHADER, "Set Shader", "material", 1, kShader, 0, 30, nullptr},
    {ECMD_COMB_SET_MATERIAL, "Set Material", "material", 1, kMaterial, 0, 40, nullptr},
    {ECMD_COMB_SET_REGION_ID, "Set Region ID", "material", 1, kRegionId, 0, 50, nullptr},
    {ECMD_COMB_SET_AIRCODE, "Set Aircode", "material", 1, kAir, 0, 60, nullptr},
    {ECMD_COMB_SET_DUVOMATER, "Set DUVOmater", "material", 1, kDuvo, 0, 70, nullptr},
    {ECMD_COMB_SET_LOS, "Set LOS", "material", 1, kLos, 0, 80, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"comb", "Combination / Region", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

// The zeroed block leaves es_mat_valid off, so members are added without a matrix until the caller
// sets one. The strings are initialized here because the commands read them without further
// checks.
void *rt_edit_comb_prim_edit_create(struct rt_edit *) {
    auto *st = static_cast<rt_comb_edit *>(zu_calloc(1, sizeof(rt_comb_edit), "rt_comb_edit"));
    zu_vls_init(&st->es_name);
    zu_vls_init(&st->es_shader);
    zu_vls_init(&st->es_material);
    MAT_IDN(st->es_mat);
    return st;
}

// Accepts null. The strings own storage of their own and are freed before the block that contains
// them.
void rt_edit_comb_prim_edit_destroy(void *state) {
    if (!state) return;
    auto *st = static_cast<rt_comb_edit *>(state);
    zu_vls_free(&st->es_name);
    zu_vls_free(&st->es_shader);
    zu_vls_free(&st->es_material);
    zu_free(st, "rt_comb_edit");
}

// Stores the combination as it stands, after the same source checks as a command. Returns 1 for a
// null editor, a failed check or a failed write; once the write has been tried, the internal is
// released.
int comb_write_back(struct rt_edit *s) {
    if (!s) return 1;
    rt_comb_internal *comb = nullptr;
    if (comb_prelude(s, &comb)) return 1;
    return write_back(s);
}

// Only selects the command; unlike a menu choice, it does not process it.
void rt_edit_comb_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    comb_mode(s, mode);
}

// The tolerance is not used, and each caller gets the same static table.
struct edit_menu_row *rt_edit_comb_menu_item(const struct zn_tol *) {
    return comb_menu;
}

const struct rt_edit_prim_desc *rt_edit_comb_edit_desc(void) {
    return &kDesc;
}

// The generic primitive edits have the first claim and report through handled whether they took
// the code. Combination codes come next, and whatever remains goes to the generic fallback.
int rt_edit_comb_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    if (handled) return ret;
    if (comb_code(s->edflag)) return comb_command(s);
    return rt_edit_generic_edit(s);
}

int rt_edit_comb_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
        case ECMD_COMB_ADD_MEMBER:
        case ECMD_COMB_SET_MATRIX:
            return mouse_translate(s, mousevec);
        default:
            // The other combination commands share the mouse handling of a scale edit; codes that
            // belong to neither group go to the generic handler.
            if (s->edflag == RT_EDIT_PRIM_SCALE || comb_code(s->edflag))
                return mouse_scale(s, mousevec);
            return rt_edit_generic_xy(s, mousevec);
    }
}

}  // extern "C"
