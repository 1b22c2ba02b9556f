// exists: a test(1)-style expression over objects (existence, kind, bounding-box volume,
// stored contents), printing 1 or 0.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/raytrace.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// Evaluates the words after the command name as one boolean expression and prints 1 or 0. The
// parser is recursive descent: expression handles -o, term -a, factor !, and primary parentheses
// and single tests, so -a binds tighter than -o. Parsing and evaluation are one pass over the
// shared position pos_, with no tree in between. Words are classed by their text in raw_kind and
// then by their place in kind. A failure is put in error_, which stops the loops and which run
// turns into -1.
constexpr double kVolumeTol = 1e-77;
// Deeper nesting of parentheses than this is refused rather than risking the stack.
constexpr int kMaxNesting = 1000;

// End stands for a position past the last word, so a look-ahead needs no bounds check of its own.
enum class Tok { End, Operand, Unary, Binary, Not, And, Or, LParen, RParen };

// The kind of a token by its text alone.
Tok raw_kind(const char *t) {
    const size_t n = std::strlen(t);
    if (n == 2 && t[0] == '-') {
        switch (t[1]) {
            case 'e':
            case 'c':
            case 'n':
            case 'N':
            case 'p':
            case 'v':
                return Tok::Unary;
            case 'a':
                return Tok::And;
            case 'o':
                return Tok::Or;
            default:
                return Tok::Operand;
        }
    }
    if ((n == 3 || n == 4) && t[0] == '-') {
        for (const char *b : {"beq", "bne", "bge", "bgt", "ble", "blt"})
            if (!std::strcmp(t + 1, b)) return Tok::Binary;
        return Tok::Operand;
    }
    if (n == 1) {
        switch (t[0]) {
            case '=':
            case '<':
            case '>':
                return Tok::Binary;
            case '!':
                return Tok::Not;
            case '(':
                return Tok::LParen;
            case ')':
                return Tok::RParen;
            default:
                return Tok::Operand;
        }
    }
    if (!std::strcmp(t, "!=")) return Tok::Binary;
    return Tok::Operand;
}

// Good for one run, as pos_, depth_ and error_ are not reset. The database is reached through
// gedp_, which the parser does not own.
class ExistsParser {
  public:
    ExistsParser(struct ged *gedp, std::vector<std::string> args)
        : gedp_(gedp), args_(std::move(args)) {}

    // 1 or 0, or -1 with the message in error().
    int run() {
        const bool v = expression();
        // A word left over after a complete expression is an error: for the words a b, the parser
        // tests a and then fails on b.
        if (error_.empty() && pos_ < args_.size())
            error_ = "unexpected token '" + args_[pos_] + "'";
        return error_.empty() ? (v ? 1 : 0) : -1;
    }
    const std::string &error() const { return error_; }

  private:
    Tok raw(size_t i) const { return i < args_.size() ? raw_kind(args_[i].c_str()) : Tok::End; }

    // The kind of token i in its place: some operator texts act as operands.
    Tok kind(size_t i) const {
        if (i >= args_.size()) return Tok::End;
        if (args_[i].empty()) return Tok::Operand;
        const Tok k = raw(i);
        if (k == Tok::Unary) {
            // An operator in last place has nothing to apply to, so it is taken as an object name:
            // -e alone tests an object called -e.
            if (i + 1 == args_.size()) return Tok::Operand;
            // In -e = x the -e is the left operand of the comparison, whereas in ( -e = ) it stays
            // an operator and tests an object called =.
            if (raw(i + 1) == Tok::Binary && raw(i + 2) != Tok::RParen) return Tok::Operand;
        }
        if (k == Tok::LParen && i + 1 == args_.size()) return Tok::Operand;
        return k;
    }

    bool failed() const { return !error_.empty(); }

    bool expression() {
        bool v = term();
        while (!failed() && kind(pos_) == Tok::Or) {
            pos_++;
            // The right side is parsed even when v is already true, because parsing is what moves
            // pos_ past it; a short-circuit v || term() would leave its words unread. The same
            // holds for -a in term.
            const bool r = term();
            v = v || r;
        }
        return v;
    }
    bool term() {
        bool v = factor();
        while (!failed() && kind(pos_) == Tok::And) {
            pos_++;
            const bool r = factor();
            v = v && r;
        }
        return v;
    }
    bool factor() {
        bool negate = false;
        // Each ! toggles the result, so ! ! a has the value of a.
        while (kind(pos_) == Tok::Not) {
            negate = !negate;
            pos_++;
        }
        const bool v = primary();
        return negate ? !v : v;
    }
    bool primary() {
        switch (kind(pos_)) {
            case Tok::End:
                error_ = "argument expected";
                return false;
            case Tok::LParen: {
                pos_++;
                if (kind(pos_) == Tok::RParen) {
                    error_ = "missing expression inside ()";
                    return false;
                }
                // Counts the parentheses open at this point: 1000 levels pass and the 1001st is
                // refused. The recursion runs through expression, so this also bounds the call
                // depth.
                if (++depth_ > kMaxNesting) {
                    error_ = "expression nested too deeply";
                    return false;
                }
                const bool v = expression();
                depth_--;
                if (failed()) return false;
                if (kind(pos_) != Tok::RParen) {
                    error_ = "closing paren expected";
                    return false;
                }
                pos_++;
                return v;
            }
            case Tok::Unary: {
                const std::string op = args_[pos_++];
                if (pos_ >= args_.size()) {
                    error_ = "argument expected";
                    return false;
                }
                return unary(op[1], args_[pos_++]);
            }
            // Operator words that have no operator role in this place land here too, so an -a or =
            // where a test should begin is read as an object name.
            default: {
                // An operand, alone (tested as -N) or the first of a binary test.
                const std::string a = args_[pos_++];
                if (raw(pos_) == Tok::Binary && !(pos_ < args_.size() && args_[pos_].empty())) {
                    const std::string op = args_[pos_++];
                    if (pos_ >= args_.size()) {
                        error_ = "argument expected after '" + op + "'";
                        return false;
                    }
                    // The right operand is taken whatever its text, so a = -e compares a with an
                    // object called -e.
                    return binary(op, a, args_[pos_++]);
                }
                return unary('N', a);
            }
        }
    }

    struct directory *lookup(const std::string &name) const {
        return db_lookup(gedp_->dbip, name.c_str(), 0);
    }

    // The bounding-box volume of an object; false when it has none.
    bool volume(const std::string &name, double &vol) const {
        if (!lookup(name)) return false;
        const char *argv[] = {name.c_str(), nullptr};
        point_t lo, hi;
        if (rt_obj_bounds(nullptr, gedp_->dbip, 1, argv, 0, lo, hi) != 0) return false;
        // A box of 2 by 3 by 4 gives 24. A flat box gives 0, which is below kVolumeTol and so
        // fails -v.
        vol = std::fabs((hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]));
        return true;
    }

    // The stored body of an object.
    bool body(struct directory *dp, std::vector<unsigned char> &out) const {
        struct zu_external ext;
        if (db_get_external(&ext, dp, gedp_->dbip) < 0) return false;
        struct db5_raw_internal raw;
        const bool ok = db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes) != nullptr;
        // raw was parsed from the buffer of ext, so the bytes are copied out before ext is freed.
        // An object without body bytes leaves out empty and still counts as read.
        if (ok && raw.body.ext_buf)
            out.assign(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes);
        zu_free_external(&ext);
        return ok;
    }

    // Each test is false for a missing object. A negated test is therefore true for one: ! -n x
    // holds for a missing x as well as for an x whose address is not the phony one.
    bool unary(char op, const std::string &name) const {
        struct directory *dp = lookup(name);
        switch (op) {
            case 'e':
                return dp != nullptr;
            case 'c':
                return dp && (dp->d_flags & RT_DIR_COMB);
            case 'n':
                return dp && dp->d_addr == RT_DIR_PHONY_ADDR;
            case 'N':
                return dp && dp->d_addr != RT_DIR_PHONY_ADDR;
            case 'p':
                return dp && (dp->d_flags & RT_DIR_SOLID) && !(dp->d_flags & RT_DIR_NON_GEOM);
            case 'v': {
                double v = 0;
                return volume(name, v) && v >= kVolumeTol;
            }
            default:
                return false;
        }
    }

    bool binary(const std::string &op, const std::string &a, const std::string &b) const {
        if (op[0] == '-') {
            double va = 0, vb = 0;
            // A missing object, or one without bounds, makes each volume comparison false, -bne
            // included; ! a -beq b can thus be true where a -bne b is false.
            if (!lookup(a) || !lookup(b) || !volume(a, va) || !volume(b, vb)) return false;
            const std::string t = op.substr(1);
            if (t == "beq") return std::fabs(va - vb) < kVolumeTol;
            if (t == "bne") return std::fabs(va - vb) >= kVolumeTol;
            if (t == "bge") return va >= vb - kVolumeTol;
            if (t == "bgt") return va > vb + kVolumeTol;
            if (t == "ble") return va <= vb + kVolumeTol;
            // Only -blt is left here, as raw_kind classes no other dashed word as binary.
            return va < vb - kVolumeTol;
        }
        struct directory *da = lookup(a), *db = lookup(b);
        if (!da || !db) return false;
        std::vector<unsigned char> ba, bb;
        if (!body(da, ba) || !body(db, bb)) return false;
        if (op == "=") return ba == bb;
        if (op == "!=") return ba != bb;
        // The order is by stored byte count, not by content: bodies of 40 and 48 bytes make < true
        // whatever they hold.
        if (op == "<") return ba.size() < bb.size();
        return ba.size() > bb.size();
    }

    struct ged *gedp_;
    std::vector<std::string> args_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

int ged_exists_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "expression [expression]...";
    // A result of 0 or more ends the command with that code; a negative one means carry on.
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, usage); ret >= 0) return ret;
    ExistsParser parser(gedp, std::vector<std::string>(argv + 1, argv + argc));
    const int v = parser.run();
    if (v < 0) {
        zu_vls_printf(gedp->ged_result, "%s", parser.error().c_str());
        return GED_ERROR;
    }
    // A false expression is still a successful command: the answer is in the printed text, and the
    // error return above is for expressions that could not be parsed.
    zu_vls_printf(gedp->ged_result, "%d", v);
    return GED_OK;
}
