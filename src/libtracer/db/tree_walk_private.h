#pragma once
// Walks over boolean trees that keep their pending nodes on the heap, not on the call stack: a
// combination of a hundred thousand members read from another format may be a chain that deep.

#include <tracer/tree.h>

#include <vector>

namespace tree_walk {

// What a node of each operator code holds below it: nothing (a leaf: a database member, a
// prepared solid, a walk's region, a tessellated region, or the empty node), one operand in
// tb_left (the complement and the two other unary kinds) or two (union, intersection,
// subtraction, exclusive or). Codes outside the table, and a released node, are of no kind.
enum class op_kind : unsigned char { none, leaf, unary, binary };

inline constexpr op_kind kOpKinds[] = {
    op_kind::none,    // 0
    op_kind::leaf,    // OP_SOLID
    op_kind::binary,  // OP_UNION
    op_kind::binary,  // OP_INTERSECT
    op_kind::binary,  // OP_SUBTRACT
    op_kind::binary,  // OP_XOR
    op_kind::leaf,    // OP_REGION
    op_kind::leaf,    // OP_NOP
    op_kind::unary,   // OP_NOT
    op_kind::unary,   // OP_UNARY_G
    op_kind::unary,   // OP_UNARY_X
    op_kind::leaf,    // OP_TESS
    op_kind::leaf,    // OP_DB_LEAF
    op_kind::none,    // OP_FREE
};
static_assert(OP_SOLID == 1 && OP_UNION == 2 && OP_XOR == 5 && OP_REGION == 6 && OP_NOP == 7 &&
                  OP_NOT == 8 && OP_UNARY_X == 10 && OP_TESS == 11 && OP_DB_LEAF == 12 &&
                  OP_FREE == 13,
              "the table follows the operator codes");

inline op_kind kind_of(int op) {
    return op >= 0 && op < (int)(sizeof(kOpKinds) / sizeof(kOpKinds[0])) ? kOpKinds[op] : op_kind::none;
}

// Calls visit(node, push) on every node reached, parents before children and left operands
// before right ones, as a recursive walk meets them. The visit pushes the operands it wants to
// descend into with push(node), right operand first; the nodes pushed may be null. A visit that
// returns false ends the walk.
template <typename Node, typename Visit>
void preorder(Node *root, Visit &&visit) {
    std::vector<Node *> pending;
    pending.push_back(root);
    auto push = [&pending](Node *tp) { pending.push_back(tp); };
    while (!pending.empty()) {
        Node *tp = pending.back();
        pending.pop_back();
        if (!visit(tp, push)) return;
    }
}

// Pushes the operands of a binary node, right first so that the left one is walked first.
template <typename Node, typename Push>
void push_both(Node *tp, Push &push) {
    push(tp->tr_b.tb_right);
    push(tp->tr_b.tb_left);
}

// Pushes the operands of an operator node as push_both does, or the one operand of a complement
// (and, with all_unary, of the other unary kinds); false for a node of any other kind.
template <typename Node, typename Push>
bool push_operands(Node *tp, Push &push, bool all_unary) {
    switch (kind_of(tp->tr_op)) {
        case op_kind::binary:
            push_both(tp, push);
            return true;
        case op_kind::unary:
            if (!all_unary && tp->tr_op != OP_NOT) return false;
            push(tp->tr_b.tb_left);
            return true;
        default:
            return false;
    }
}

}  // namespace tree_walk
