#pragma once
// The database commands: the db subcommand dispatcher, the title, units, version, find and
// database-address commands, merging another database (concat, dup), writing objects to
// another file (keep, dump) and compacting the database file (garbage_collect).

#include <geocmd/ged.h>
#include <tracer/tree.h>

int ged_db_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbfind_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbversion_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbip_core(struct ged *gedp, int argc, const char *argv[]);
int ged_title_core(struct ged *gedp, int argc, const char *argv[]);
int ged_units_core(struct ged *gedp, int argc, const char *argv[]);
int ged_concat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dup_core(struct ged *gedp, int argc, const char *argv[]);
int ged_keep_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dump_core(struct ged *gedp, int argc, const char *argv[]);
int ged_garbage_collect_core(struct ged *gedp, int argc, const char *argv[]);

/// The combinations that reference the named objects ("%s " per matching member), shared by
/// db find and the top-level find; -a includes hidden combinations.
int _ged_find_refs(struct ged *gedp, int argc, const char *argv[]);

/// 1 when both paths name the same existing file.
int _ged_same_file(const char *a, const char *b);

/// Calls f with every member leaf of a combination tree, left to right: binary nodes left then
/// right, the unary ones through their operand; other nodes hold no member. Unlike the
/// library's leaf walk it accepts every node kind a stored tree may hold.
template <class F>
void _ged_each_member(union tree *tp, F &&f) {
    while (tp) {
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                f(tp);
                return;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                _ged_each_member(tp->tr_b.tb_left, f);
                tp = tp->tr_b.tb_right;
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                tp = tp->tr_b.tb_left;
                break;
            default:
                return;
        }
    }
}
