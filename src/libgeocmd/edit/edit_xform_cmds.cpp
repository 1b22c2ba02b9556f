// The generic subcommands that move an object: scale, translate, tra and rotate. Typed lengths
// and points are local units; they are turned into millimetres before they meet the session's
// keypoint, and a translation hands the framework its target in local units again, since the
// framework's translation multiplies it by the local-to-base factor.

#include <geocmd/edit.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "edit_private.h"
#include "edit_subcmds.h"

namespace {

// So small that a comparison with it is in practice a test for exact equality or zero length;
// ordinary rounding differences are not absorbed.
constexpr double kTiny = 1e-77;
// The arbitrary-axis rotation works in radians and the Euler one in degrees, so each mode needs
// its own conversion.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Accepts a null first argument, which rotate relies on when no word follows -c.
bool is(const char *a, const char *word) {
    return a && std::strcmp(a, word) == 0;
}

bool read_number(const char *arg, fastf_t *out) {
    return arg && zu_opt_fastf_t(nullptr, 1, &arg, out) == 1;
}

// "-" followed by a digit or "." starts a number, not an option.
bool is_option_like(const char *a) {
    // "-5" and "-.5" count as numbers, "-n" and a lone "-" as options.
    return a && a[0] == '-' && !(std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// Reads three numbers from one argument or three (zu_opt_vect_t), else one number v as
// (v, v, v); the number of arguments used, or 0.
int read_vector(vect_t out, const char **argv, int argc) {
    // The vector reader gets the first try; the single number is only a fallback, so "5" becomes
    // (5, 5, 5). The caller advances by the returned count.
    int n = zu_opt_vect_t(nullptr, static_cast<size_t>(argc), argv, out);
    if (n == 1 || n == 3) return n;
    fastf_t v;
    if (argc >= 1 && read_number(argv[0], &v)) {
        VSETALL(out, v);
        return 1;
    }
    return 0;
}

// Sets the axis an "-x", "-y" or "-z" names; false for any other word.
bool take_axis_flag(const char *a, bool axis[3]) {
    for (int k = 0; k < 3; ++k) {
        // Builds "-x", "-y" and "-z" from k, so the index into axis and the letter cannot drift
        // apart.
        const char flag[3] = {'-', static_cast<char>('x' + k), '\0'};
        if (is(a, flag)) {
            axis[k] = true;
            return true;
        }
    }
    return false;
}

fastf_t local2base(struct ged *gedp) {
    // The result is always above zero, which translate_to and scale need because they divide by
    // it.
    return (gedp && gedp->dbip && gedp->dbip->dbi_local2base > 0.0) ? gedp->dbip->dbi_local2base
                                                                    : 1.0;
}

// Selects a generic flag and runs it.
int run_flag(struct rt_edit *s, int flag) {
    // The flag has to be set before processing, and the parameters (e_para, e_inpara, es_scale,
    // the keypoint) before this call. It returns 0 in every case, as edit_run_op's callback
    // result.
    rt_edit_set_edflag(s, flag);
    rt_edit_process(s);
    return 0;
}

// Moves the keypoint to T (millimetres) with the framework's translation.
int translate_to(struct rt_edit *s, const point_t target, fastf_t l2b) {
    // With a factor of 25.4, a target of 50.8 mm goes in as 2 local units.
    VSCALE(s->e_para, target, 1.0 / l2b);
    // Three parameters are supplied, one per coordinate.
    s->e_inpara = 3;
    return run_flag(s, RT_EDIT_PRIM_TRANSLATE);
}

}  // namespace

// ---- scale ----

std::string cmd_scale::usage() {
    return "edit [options] [geometry] scale [-k FROM] [-c CENTER] [-a|-r TO] FACTOR";
}
std::string cmd_scale::purpose() {
    return "scale primitive or comb instance (uniform or per-axis factor > 0)";
}
// Collects the options first, reduces them to one factor per axis, and only then opens the
// session. Three equal factors go through the framework's scale operation; unequal ones are
// applied as a matrix. Input rejected along the way therefore leaves the object unchanged.
int cmd_scale::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    if (argc < 2) return edit_subcmd_usage(gedp, this);
    const fastf_t l2b = local2base(gedp);
    point_t from = {0.0, 0.0, 0.0}, to = {0.0, 0.0, 0.0}, ratio = {0.0, 0.0, 0.0},
            center = {0.0, 0.0, 0.0};
    vect_t factor = {0.0, 0.0, 0.0};
    bool have_from = false, have_to = false, have_ratio = false, have_factor = false;
    bool center_kp = false, have_center = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const bool more = i + 1 < argc;
        // An option that needs a value is recognised only when a word follows; as the last word it
        // falls through to the dash test below and is skipped.
        if (more && (is(a, "-k") || is(a, "-a") || is(a, "-r") || is(a, "-c"))) {
            // "." means the session's keypoint, which is not known until the callback runs, so
            // only a flag is kept. Of several -c options the last one wins, hence the two flags
            // reset each other.
            if (is(a, "-c") && is(argv[i + 1], ".")) {
                center_kp = true;
                have_center = false;
                i += 1;
                continue;
            }
            point_t p;
            const int n = edit_parse_point(p, argv + i + 1, argc - i - 1, gedp);
            if (n < 0) {
                const char *fmt = is(a, "-k")   ? "scale: bad -k value '%s'\n"
                                  : is(a, "-a") ? "scale: bad -a value '%s'\n"
                                  : is(a, "-r") ? "scale: bad -r value '%s'\n"
                                                : "scale: bad -c center value '%s'\n";
                zu_vls_printf(gedp->ged_result, fmt, argv[i + 1]);
                return GED_ERROR;
            }
            if (is(a, "-k")) {
                VMOVE(from, p);
                have_from = true;
            } else if (is(a, "-a")) {
                VMOVE(to, p);
                have_to = true;
            } else if (is(a, "-r")) {
                VMOVE(ratio, p);
                have_ratio = true;
            } else {
                VMOVE(center, p);
                have_center = true;
                center_kp = false;
            }
            // n counts the words of the point; the loop's own increment steps past the option
            // word.
            i += n;
            continue;
        }
        // A word with a leading dash is never read as a factor, so "scale -2" finds no factor and
        // ends in the usage text.
        if (a[0] == '-') continue;
        const int n = read_vector(factor, argv + i, argc - i);
        if (n == 0) {
            zu_vls_printf(gedp->ged_result, "scale: bad factor value '%s'\n", a);
            return GED_ERROR;
        }
        have_factor = true;
        // The loop adds the last step itself. A later factor replaces an earlier one.
        i += n - 1;
    }

    // The factors; those made from points are read in the units the points were typed in
    vect_t f;
    // The order decides which input counts: all three points first, then the ratio, then the two
    // points, and a plain factor last.
    if (have_from && have_to && have_ratio) {
        for (int k = 0; k < 3; ++k) {
            // Ratio and distance are both in millimetres, so the unit cancels: from 0, to 2 and
            // ratio 4 in inches give 101.6 / 50.8 = 2. An axis on which the points coincide has no
            // distance to divide by and takes the typed ratio itself.
            const fastf_t d = std::fabs(to[k] - from[k]);
            f[k] = d < kTiny ? ratio[k] / l2b : ratio[k] / d;
        }
    } else if (have_ratio) {
        // edit_parse_point has multiplied the ratio as if it were a length; dividing brings back
        // the typed number.
        VSCALE(f, ratio, 1.0 / l2b);
    } else if (have_from && have_to) {
        // The typed difference is the factor: from 1 to 3 gives 2 on that axis. An axis on which
        // the points agree gives 0, which the checks below reject.
        VSUB2(f, to, from);
        VSCALE(f, f, 1.0 / l2b);
    } else if (have_factor) {
        VMOVE(f, factor);
    } else {
        return edit_subcmd_usage(gedp, this);
    }

    if (std::fabs(f[0] - f[1]) < kTiny && std::fabs(f[1] - f[2]) < kTiny) {
        // Written as a negated comparison so that NaN would fail it too.
        if (!(f[0] > 0.0)) {
            zu_vls_printf(gedp->ged_result, "scale: factor must be > 0 (got %g)\n", f[0]);
            return GED_ERROR;
        }
        return edit_run_op(ec, [&](struct rt_edit *s) -> int {
            // With "-c ." the keypoint is already the wanted centre and only needs locking; a
            // given centre is written first and then locked. Without -c the session's keypoint is
            // used as it stands.
            if (center_kp) s->keypoint_locked = 1;
            if (have_center && !center_kp) {
                VMOVE(s->keypoint_pos, center);
                s->keypoint_locked = 1;
            }
            s->es_scale = f[0];
            // The factor travels in es_scale, so no typed parameters are announced.
            s->e_inpara = 0;
            return run_flag(s, RT_EDIT_PRIM_SCALE);
        });
    }
    if (!(f[0] > 0.0) || !(f[1] > 0.0) || !(f[2] > 0.0)) {
        zu_vls_printf(gedp->ged_result, "scale: all per-axis factors must be > 0 (got %g %g %g)\n",
                      f[0], f[1], f[2]);
        return GED_ERROR;
    }
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        struct rt_db_internal *ip = &s->internal;
        if (!ip->idb_functab || !ip->idb_functab->ft_mat) {
            zu_vls_printf(gedp->ged_result,
                          "scale: this primitive type does not support per-axis (anisotropic) "
                          "scale\n");
            return 1;
        }
        point_t c;
        // Here the centre only enters the matrix; the session's keypoint and its lock are left
        // alone.
        if (have_center && !center_kp)
            VMOVE(c, center);
        else
            VMOVE(c, s->keypoint_pos);
        mat_t diag, about, m;
        MAT_IDN(diag);
        // Elements 0, 5 and 10 are the diagonal of the row-major 4x4 matrix, one scale factor per
        // axis.
        diag[0] = f[0];
        diag[5] = f[1];
        diag[10] = f[2];
        zn_mat_xform_about_pnt(about, diag, c);
        // Read from right to left: path_mat takes the shape into the space of its path, the scale
        // acts there about c, and path_inv brings it back. Without this wrapping the axes would be
        // those of the shape's own space.
        zn_mat_mul3(m, s->path_inv, about, s->path_mat);
        (void)ip->idb_functab->ft_mat(ip, m, ip);
        return 0;
    });
}

// ---- translate and tra ----

std::string cmd_translate::usage() {
    return "edit [options] [geometry] translate [-a|-r] [-x|-y|-z] [-k FROM] TO";
}
std::string cmd_translate::purpose() {
    return "translate primitive or comb instance";
}
// The words are first sorted into flags, an optional start point and one destination. The callback
// then works out T, the place the keypoint must reach, because that depends on the session's
// current keypoint, and passes it to translate_to.
int cmd_translate::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "translate: missing destination\n");
        return GED_ERROR;
    }
    const fastf_t l2b = local2base(gedp);
    enum class To { None, Dot, Object, Values };
    To to_kind = To::None;
    bool absolute = false, relative = false, axis[3] = {false, false, false};
    bool have_from = false, from_kp = false;
    point_t from = {0.0, 0.0, 0.0};
    vect_t to = {0.0, 0.0, 0.0};
    std::string to_name;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (is(a, "-a")) {
            absolute = true;
            continue;
        }
        if (is(a, "-r")) {
            relative = true;
            continue;
        }
        if (take_axis_flag(a, axis)) continue;
        if (is(a, "-k") && i + 1 < argc) {
            if (is(argv[i + 1], ".")) {
                // The keypoint is read later, in the callback, so only the choice is stored. A
                // later -k with a point undoes it.
                have_from = from_kp = true;
                i += 1;
                continue;
            }
            const int n = edit_parse_point(from, argv + i + 1, argc - i - 1, gedp);
            if (n < 0) {
                zu_vls_printf(gedp->ged_result, "translate: bad -k argument '%s'\n", argv[i + 1]);
                return GED_ERROR;
            }
            have_from = true;
            from_kp = false;
            i += n;
            continue;
        }
        // Unlike scale, this lets negative numbers through, so "translate -5 0 0" is a
        // destination.
        if (is_option_like(a)) continue;  // -n, a trailing -k and any other option word
        // The first destination wins; later words are skipped without a message.
        if (to_kind != To::None) continue;
        if (is(a, ".")) {
            to_kind = To::Dot;
            continue;
        }
        // Only flags already seen count here, so the axis flags have to stand before their values.
        if (axis[0] || axis[1] || axis[2]) {
            // One value per flagged axis; a first word that is no number names an object
            int j = i;
            to_kind = To::Values;
            for (int k = 0; k < 3; ++k) {
                // Values go to the flagged axes in x, y, z order, whatever the order of the flags:
                // "-z -x 5 7" puts 5 in x and 7 in z.
                if (!axis[k] || j >= argc) continue;
                fastf_t v;
                if (read_number(argv[j], &v)) {
                    to[k] = v * l2b;
                    ++j;
                } else {
                    // Only the first word may be a name. A later word that is no number ends the
                    // reading and is left for the outer loop.
                    if (j == i) {
                        to_kind = To::Object;
                        to_name = argv[j];
                        ++j;
                    }
                    break;
                }
            }
            // j is the first unread word, and the loop's increment brings i back to it.
            i = j - 1;
            continue;
        }
        const int n = read_vector(to, argv + i, argc - i);
        if (n > 0) {
            // Scaled to millimetres here because read_vector returns the numbers as typed.
            VSCALE(to, to, l2b);
            to_kind = To::Values;
            i += n - 1;
        } else {
            to_kind = To::Object;
            to_name = a;
        }
    }
    if (to_kind == To::None) {
        zu_vls_printf(gedp->ged_result, "translate: missing destination\n");
        return GED_ERROR;
    }
    const bool any_axis = axis[0] || axis[1] || axis[2];
    // Relative is the default, and -r wins when both flags are given. An object or "." as
    // destination is handled before this is looked at.
    const bool abs_mode = absolute && !relative;
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        point_t K, F, T;
        VMOVE(K, s->keypoint_pos);
        if (from_kp)
            VMOVE(F, K);
        else
            VMOVE(F, from);
        if (to_kind == To::Dot) {
            if (have_from) {
                // Moves by K - F, the way from the start point to the keypoint: K = (3, 0, 0) and
                // F = (1, 0, 0) give T = (5, 0, 0).
                VSUB2(T, K, F);
                VADD2(T, K, T);
            } else {
                VMOVE(T, K);
            }
        } else if (to_kind == To::Object) {
            point_t P;
            // Resolved inside the callback; returning 1 reports the failure before the session has
            // been altered here.
            if (edit_obj_keypoint(P, to_name.c_str(), gedp) != 0) {
                zu_vls_printf(gedp->ged_result, "translate: cannot resolve object '%s'\n",
                              to_name.c_str());
                return 1;
            }
            if (any_axis) {
                // Starting from K keeps the unflagged coordinates; only the flagged ones are taken
                // from the object.
                VMOVE(T, K);
                for (int k = 0; k < 3; ++k)
                    if (axis[k]) T[k] = P[k];
            } else if (have_from) {
                // The object moves by P - F, so that its point F, rather than its keypoint, lands
                // on P. K = (1, 0, 0), F at the origin and P = (5, 0, 0) give T = (6, 0, 0).
                VSUB2(T, P, F);
                VADD2(T, K, T);
            } else {
                VMOVE(T, P);
            }
        } else if (abs_mode) {
            point_t t;
            VMOVE(t, to);
            if (any_axis)
                for (int k = 0; k < 3; ++k)
                    if (!axis[k]) t[k] = K[k];
            if (have_from) {
                VSUB2(T, t, F);
                VADD2(T, K, T);
            } else {
                // Without a start point the keypoint itself goes to the typed position.
                VMOVE(T, t);
            }
        } else {
            vect_t d;
            VMOVE(d, to);
            if (any_axis)
                for (int k = 0; k < 3; ++k)
                    if (!axis[k]) d[k] = 0.0;
            // Unflagged axes were set to zero above, so they add no movement.
            VADD2(T, K, d);
        }
        return translate_to(s, T, l2b);
    });
}

std::string cmd_tra::usage() {
    return "edit [options] [geometry] tra X Y Z";
}
std::string cmd_tra::purpose() {
    return "relative translate (alias for translate -r X Y Z)";
}
int cmd_tra::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    // Calls the vector reader directly instead of read_vector, so a single number is not spread
    // over the three axes but leads to the usage text.
    vect_t d;
    const int n =
        argc > 1 ? zu_opt_vect_t(nullptr, static_cast<size_t>(argc - 1), argv + 1, d) : -1;
    if (n != 1 && n != 3) return edit_subcmd_usage(gedp, this);
    const fastf_t l2b = local2base(gedp);
    // Taken to millimetres to match keypoint_pos; translate_to divides the sum again. With inches,
    // "tra 1 0 0" adds 25.4 to x.
    VSCALE(d, d, l2b);
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        point_t T;
        VADD2(T, s->keypoint_pos, d);
        return translate_to(s, T, l2b);
    });
}

// ---- rotate ----

std::string cmd_rotate::usage() {
    return "edit [options] [geometry] rotate [-R] [-x|-y|-z] [[-k AXIS_FROM] [-a|-r AXIS_TO] "
           "[-c CENTER] [-d DEGREES]] X [Y [Z]]";
}
std::string cmd_rotate::purpose() {
    return "rotate primitive or comb instance (Euler angles, or arbitrary-axis with -k/-a/-r)";
}

namespace {

// The option words of rotate; the point of a pending -k, -a or -r skips over them.
bool is_rotate_option(const char *a) {
    static const char *const kWords[] = {"-R", "-x", "-y", "-z", "-o", "-n",
                                         "-d", "-c", "-O", "-k", "-a", "-r"};
    // Whole words are compared, so a negative coordinate such as "-1" is not mistaken for an
    // option.
    for (const char *w : kWords)
        if (is(a, w)) return true;
    return false;
}

}  // namespace

// Parsing fills two sets of inputs. Once an axis end point has been given, the arbitrary-axis mode
// builds a rotation matrix itself; otherwise the Euler mode hands three angles in degrees to the
// framework. Both end in the same rotate operation about the session's keypoint.
int cmd_rotate::exec(struct ged *gedp, void *ctx, int argc, const char **argv) {
    ged_edit_ctx *ec = edit_subcmd_ctx(gedp, ctx, argc, argv);
    if (!ec) return GED_ERROR;
    bool radians = false, axis[3] = {false, false, false};
    bool have_d = false, center_kp = false, have_center = false, have_o = false;
    fastf_t d_angle = 0.0;
    vect_t angles = {0.0, 0.0, 0.0};
    int n_angle_args = 0;
    point_t center = {0.0, 0.0, 0.0}, o_point = {0.0, 0.0, 0.0};
    point_t axis_from = {0.0, 0.0, 0.0}, axis_to = {0.0, 0.0, 0.0}, ref_start = {0.0, 0.0, 0.0},
            ref_end = {0.0, 0.0, 0.0};
    bool have_axis_to = false, to_relative = false;
    bool have_ref_start = false, have_ref_end = false;
    std::deque<char> pending;  // -k, -a and -r waiting for their points

    auto bad_point = [&](const char *fmt, const char *arg) {
        zu_vls_printf(gedp->ged_result, fmt, arg ? arg : "(missing)");
        return GED_ERROR;
    };
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Points are handed out first in, first out, so options may be stacked: "-k -a 0 0 0 0 0
        // 1" gives the origin to -k and (0, 0, 1) to -a.
        if (!pending.empty() && !is_rotate_option(a)) {
            const char letter = pending.front();
            pending.pop_front();
            point_t p;
            const int n = edit_parse_point(p, argv + i, argc - i, gedp);
            if (n < 0) {
                zu_vls_printf(gedp->ged_result, "rotate: bad argument for -%c: '%s'\n", letter, a);
                return GED_ERROR;
            }
            if (letter == 'k') {
                // The same letters serve twice. Up to the first -a or -r point they describe the
                // axis; after it, -k and -a or -r set the start and end points from which an angle
                // can be derived.
                if (!have_axis_to) {
                    VMOVE(axis_from, p);  // the origin until given
                } else {
                    VMOVE(ref_start, p);
                    have_ref_start = true;
                }
            } else if (!have_axis_to) {
                VMOVE(axis_to, p);
                have_axis_to = true;
                to_relative = letter == 'r';
            } else {
                VMOVE(ref_end, p);
                have_ref_end = true;
            }
            // The current word is the first of the point, so one less is skipped than after an
            // option word.
            i += n - 1;
            continue;
        }
        if (is(a, "-R")) {
            radians = true;
            continue;
        }
        if (take_axis_flag(a, axis)) continue;
        // Accepted and ignored, so that they are not taken for anything else.
        if (is(a, "-o") || is(a, "-n")) continue;
        if (is(a, "-k") || is(a, "-a") || is(a, "-r")) {
            pending.push_back(a[1]);
            continue;
        }
        if (is(a, "-d") && i + 1 < argc) {
            if (!read_number(argv[i + 1], &d_angle)) {
                zu_vls_printf(gedp->ged_result, "rotate: bad -d angle '%s'\n", argv[i + 1]);
                return GED_ERROR;
            }
            have_d = true;
            i += 1;
            continue;
        }
        if (is(a, "-c") || is(a, "-O")) {
            const bool c = is(a, "-c");
            const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
            if (c && is(next, ".")) {
                center_kp = true;
                i += 1;
                continue;
            }
            point_t p;
            const int n = next ? edit_parse_point(p, argv + i + 1, argc - i - 1, gedp) : -1;
            if (n < 0)
                return bad_point(
                    c ? "rotate: bad -c center argument '%s'\n" : "rotate: bad -O argument '%s'\n",
                    next);
            if (c) {
                VMOVE(center, p);
                have_center = true;
            } else {
                VMOVE(o_point, p);
                have_o = true;
            }
            i += n;
            continue;
        }
        if (a[0] == '-') continue;  // a negative number cannot start the angles
        const int n = read_vector(angles, argv + i, argc - i);
        // A word that is no number is passed over, not reported.
        if (n == 0) continue;
        n_angle_args = n;
        i += n - 1;
    }
    // An option still waiting at the end never got its point; the first one in the queue is named
    // in the message.
    if (!pending.empty())
        return bad_point(pending.front() == 'k'   ? "rotate: bad argument for -k: '%s'\n"
                         : pending.front() == 'a' ? "rotate: bad argument for -a: '%s'\n"
                                                  : "rotate: bad argument for -r: '%s'\n",
                         nullptr);

    // Arbitrary-axis mode
    if (have_axis_to) {
        vect_t dir;
        // With -r the point is the direction itself; with -a it is the far end of a line that
        // starts at axis_from.
        if (to_relative)
            VMOVE(dir, axis_to);
        else
            VSUB2(dir, axis_to, axis_from);
        const fastf_t len = MAGNITUDE(dir);
        if (len < kTiny) {
            zu_vls_printf(gedp->ged_result,
                          "rotate: axis-from and axis-to are the same point; cannot determine "
                          "rotation axis\n");
            return GED_ERROR;
        }
        // The later projections and the sign of the angle rely on dir having length 1. The typed
        // unit drops out here as well.
        VSCALE(dir, dir, 1.0 / len);
        const bool have_angle = have_d || n_angle_args > 0;
        // -d takes precedence over a plain angle. The value may be unused, since have_angle
        // decides that in the callback.
        fastf_t angle = have_d ? d_angle : angles[0];
        if (!radians) angle *= kDegToRad;
        point_t rs, re;
        if (have_ref_start)
            VMOVE(rs, ref_start);
        else
            VMOVE(rs, axis_from);
        if (have_ref_end)
            VMOVE(re, ref_end);
        else
            VMOVE(re, axis_to);
        return edit_run_op(ec, [&](struct rt_edit *s) -> int {
            point_t C;
            // "-c ." comes first, then a -c point, then the -O point; with none of them the
            // session's keypoint is the centre.
            if (center_kp || (!have_center && !have_o))
                VMOVE(C, s->keypoint_pos);
            else if (have_center)
                VMOVE(C, center);
            else
                VMOVE(C, o_point);
            fastf_t ang = angle;
            if (!have_angle) {
                vect_t va, vb, t;
                // Removes the part of each vector that runs along the axis, leaving two vectors in
                // the plane of rotation, the only part that says anything about the angle.
                VSUB2(va, rs, C);
                VSCALE(t, dir, VDOT(va, dir));
                VSUB2(va, va, t);
                VSUB2(vb, re, C);
                VSCALE(t, dir, VDOT(vb, dir));
                VSUB2(vb, vb, t);
                // A point on the axis has no direction in that plane, so no angle can be measured
                // from it.
                if (MAGNITUDE(va) < kTiny || MAGNITUDE(vb) < kTiny) {
                    zu_vls_printf(gedp->ged_result,
                                  "rotate: angle reference point lies on the rotation axis; "
                                  "cannot derive rotation angle\n");
                    return 1;
                }
                vect_t cr;
                VCROSS(cr, va, vb);
                // Gives the signed angle from va to vb about dir. With dir = (0, 0, 1), va = (1,
                // 0, 0) and vb = (0, 2, 0) the cross product is (0, 0, 2) and the dot product 0,
                // hence a quarter turn. The lengths need not match, as they scale both arguments
                // alike.
                ang = std::atan2(VDOT(dir, cr), VDOT(va, vb));
            }
            const point_t origin = {0.0, 0.0, 0.0};
            // The matrix turns about the origin only; the centre is supplied separately through
            // the keypoint set below.
            zn_mat_arb_rot(s->rot_step, origin, dir, ang);
            MAT_COPY(s->prim_rot, s->rot_step);
            VMOVE(s->keypoint_pos, C);
            s->keypoint_locked = 1;
            // No typed angles in this mode: the rotation is already in the matrices.
            s->e_inpara = 0;
            return run_flag(s, RT_EDIT_PRIM_ROTATE);
        });
    }

    // Euler mode
    const int m = axis[0] + axis[1] + axis[2];
    vect_t e = {0.0, 0.0, 0.0};
    if (m == 1) {
        // For one flagged axis -d is preferred over a plain angle, and with neither the rotation
        // is zero.
        const fastf_t v = have_d ? d_angle : (n_angle_args > 0 ? angles[0] : 0.0);
        for (int k = 0; k < 3; ++k)
            if (axis[k]) e[k] = v;
    } else if (m >= 2) {
        int next = 0;
        for (int k = 0; k < 3; ++k)
            if (axis[k] && next < n_angle_args) e[k] = angles[next++];
    } else if (n_angle_args == 0) {
        if (!have_d) {
            zu_vls_printf(gedp->ged_result, "rotate: missing angle(s)\n");
            return GED_ERROR;
        }
        // With no axis flag and no plain angle, -d turns about z.
        e[2] = d_angle;
    } else if (n_angle_args == 1) {
        const fastf_t a = angles[0];
        // Converted only for this test; e keeps the typed unit, because the common conversion
        // below would otherwise be applied twice.
        const fastf_t deg = radians ? a * kRadToDeg : a;
        if (std::fabs(std::fabs(deg) - 180.0) < 1e-10) {
            zu_vls_printf(gedp->ged_result,
                          "rotate: single-angle 180\xc2\xb0 is ambiguous \xe2\x80\x94 specify axis "
                          "with -x/-y/-z or use three angles\n");
            return GED_ERROR;
        }
        e[2] = a;
    } else {
        VMOVE(e, angles);
    }
    // e_para is filled in degrees in this mode, whichever unit was typed.
    if (radians) VSCALE(e, e, kRadToDeg);
    return edit_run_op(ec, [&](struct rt_edit *s) -> int {
        if (center_kp) {
            // The keypoint is already the centre and is only locked; a given centre has to be
            // written before the lock, -c taking precedence over -O.
            s->keypoint_locked = 1;
        } else if (have_center || have_o) {
            VMOVE(s->keypoint_pos, have_center ? center : o_point);
            s->keypoint_locked = 1;
        }
        // Cleared so that a rotation left in prim_rot by an earlier step does not carry over into
        // these angles.
        MAT_IDN(s->prim_rot);
        VMOVE(s->e_para, e);
        s->e_inpara = 3;
        return run_flag(s, RT_EDIT_PRIM_ROTATE);
    });
}
