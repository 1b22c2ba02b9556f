#pragma once
// Walks over boolean trees that keep their pending nodes on the heap, not on the call stack: a
// combination of a hundred thousand members read from another format may be a chain that deep.

#include <tracer/tree.h>

#include <vector>

namespace tree_walk {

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
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            push_both(tp, push);
            return true;
        case OP_NOT:
            push(tp->tr_b.tb_left);
            return true;
        case OP_UNARY_G:
        case OP_UNARY_X:
            if (!all_unary) return false;
            push(tp->tr_b.tb_left);
            return true;
        default:
            return false;
    }
}

}  // namespace tree_walk
