// The human figure model: the proportion rule and the figure builder.

#include <geocmd/human.h>

#include <cstdio>

#include <dbwrite/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>

namespace {

// Body heights are given in inches and the model is written in millimetres, so each length derived
// from height is multiplied by this once. The height field itself stays in inches.
constexpr double IN2MM = 25.4;

/// The part's name: base followed by the suffix (and an optional tail), cut to 63 characters.
struct PartName {
    char buf[64];
    // snprintf ends the text with a null even when it cuts it, and the cut takes the tail first,
    // so suffixes must stay short enough for "Box" and "Joint" names to remain distinct.
    PartName(const char *base, const char *suffix, const char *tail = "") {
        std::snprintf(buf, sizeof buf, "%s%s%s", base, suffix, tail);
    }
    // The pointer refers to this object's own buffer. A temporary lasts until the end of the call
    // it is passed to, so the pointer must not be kept beyond that.
    operator const char *() const { return buf; }
};

/// The direction of a segment of the given length under an angle triple.
void segment(vect_t out, const vect_t angles, double length, mat_t rot) {
    zn_mat_angles(rot, angles[0], angles[1], angles[2]);
    const vect_t along = {0, 0, length};
    MAT4X3VEC(out, rot, along);
}

/// An eight-point box hanging down from base: the four corners at base.z, then at base.z - depth.
void hanging_box(rt_wdb *wdb, const char *name, const point_t base, double wx, double wy,
                 double depth) {
    fastf_t pts[24];
    // The corners run around the rectangle's edge, and k % 4 repeats that order for the second
    // face, so corner k + 4 lies directly under corner k.
    const double xs[4] = {-wx, -wx, wx, wx}, ys[4] = {-wy, wy, wy, -wy};
    for (int k = 0; k < 8; ++k) {
        pts[3 * k] = base[0] + xs[k % 4];
        pts[3 * k + 1] = base[1] + ys[k % 4];
        pts[3 * k + 2] = k < 4 ? base[2] : base[2] - depth;
    }
    mk_arb8(wdb, name, pts);
}

/// The name of one side's part: "Left" or "Right", the part and the suffix.
PartName side_name(int is_left, const char *part, const char *suffix) {
    char base[64];
    std::snprintf(base, sizeof base, "%s%s", is_left ? "Left" : "Right", part);
    return PartName(base, suffix);
}

}  // namespace

// These are the names without the suffix, in the order body, arms, legs. They must match the
// strings used by the build functions below; the extra "Box" and "Joint" solids are not listed.
const char *const human_part_names[28] = {
    "Head.s", "Neck.s", "UpperTorso.s", "LowerTorso.s",
    "LeftShoulderJoint.s", "LeftUpperArm.s", "LeftElbowJoint.s", "LeftLowerArm.s",
    "LeftWristJoint.s", "LeftHand.s",
    "RightShoulderJoint.s", "RightUpperArm.s", "RightElbowJoint.s", "RightLowerArm.s",
    "RightWristJoint.s", "RightHand.s",
    "LeftThighJoint.s", "LeftThigh.s", "LeftKneeJoint.s", "LeftCalf.s", "LeftAnkleJoint.s",
    "LeftFoot.s",
    "RightThighJoint.s", "RightThigh.s", "RightKneeJoint.s", "RightCalf.s", "RightAnkleJoint.s",
    "RightFoot.s"};

// Needs height to be set, and must run before human_build_body, which reads these sizes. Most of
// the width fields later serve as radii or half widths, while headSize is a full diameter.
void human_set_proportions(human_body *b) {
    const double h = b->height;
    b->headSize = h / 8 * IN2MM;
    b->neckWidth = h / 32 * IN2MM;
    b->torsoLength = 3 * h / 8 * IN2MM;
    // Needs torsoLength from the line above. For a height of 72, the torso is 27 inches or 685.8
    // mm, split into 428.625 and 257.175.
    b->topTorsoLength = b->torsoLength * 5 / 8;
    b->lowTorsoLength = b->torsoLength * 3 / 8;
    b->shoulderWidth = h / 8 * IN2MM;
    b->shoulderDepth = h / 16 * IN2MM;
    b->abWidth = h / 9 * IN2MM;
    b->abDepth = h / 18 * IN2MM;
    b->pelvisWidth = h / 8 * IN2MM;
    b->pelvisDepth = h / 16 * IN2MM;
    b->armLength = h / 2 * IN2MM;
    // armLength only sets the arm's widths here; the segment lengths come from height. At height
    // 72 it is 914.4 mm, which gives an upper arm radius of 76.2.
    b->upperArmWidth = b->armLength / 12;
    b->upperArmLength = h / 4.5 * IN2MM;
    b->lowerArmLength = h / 4.5 * IN2MM;
    b->elbowWidth = b->armLength / 13;
    b->wristWidth = b->armLength / 15;
    b->handLength = h / 16 * IN2MM;
    b->handWidth = h / 32 * IN2MM;
    b->legLength = h / 2 * IN2MM;
    b->thighLength = h / 4 * IN2MM;
    // The knee, foot, ankle and toe sizes also derive from thighLength, so it must be set first.
    // At 457.2 mm the foot is 171.45 long and the toe radius is 68.58.
    b->thighWidth = b->thighLength / 5;
    b->calfLength = h / 4 * IN2MM;
    b->kneeWidth = b->thighLength / 6;
    b->footLength = b->thighLength * 3 / 8;
    b->ankleWidth = b->thighLength / 8;
    b->toeWidth = b->thighLength * 1.2 / 8;
}

// Takes the vector before rotation, lying along z, because its z value is also used as the box
// depth. The rotation is applied only to the thin "Joint" cone that marks the part's direction.
void human_part_box(rt_wdb *wdb, const char *name, const point_t base, const vect_t vector,
                    const mat_t rotation, double half_width) {
    vect_t dir;
    MAT4X3VEC(dir, rotation, vector);
    mk_trc_h(wdb, PartName(name, "", "Joint"), base, dir, 4, 1);
    hanging_box(wdb, PartName(name, "", "Box"), base, half_width, half_width, vector[2]);
}

namespace {

/// One limb segment from start: its direction (into dir) from the angles, the far joint (into
/// end), the truncated cone of radii r0 to r1 and, with boxes, its box.
void limb_segment(rt_wdb *wdb, const PartName &name, const double *start, const double *angles,
                  double length, double r0, double r1, double *dir, double *end, int show_boxes) {
    mat_t rot;
    segment(dir, angles, length, rot);
    VADD2(end, start, dir);
    mk_trc_h(wdb, name, start, dir, r0, r1);
    if (show_boxes) {
        const vect_t v = {0, 0, length};
        human_part_box(wdb, name, start, v, rot, r0);
    }
}

}  // namespace

// Reads the shoulder joint, so human_build_body must have placed it. Both sides share elbowJoint,
// wristJoint and armVector, so a second call overwrites the first side's values.
void human_build_arm(rt_wdb *wdb, const char *suffix, int is_left, human_body *b,
                     int show_boxes) {
    auto name = [&](const char *part) { return side_name(is_left, part, suffix); };
    const double *shoulder = is_left ? b->leftShoulderJoint : b->rightShoulderJoint;
    const double *upper = is_left ? b->lArmDirection : b->rArmDirection;
    const double *lower = is_left ? b->lElbowDirection : b->rElbowDirection;
    const double *hand = is_left ? b->lWristDirection : b->rWristDirection;
    mat_t rot;

    mk_sph(wdb, name("ShoulderJoint.s"), shoulder, b->upperArmWidth);
    if (show_boxes) {
        vect_t v;
        segment(v, upper, 2 * b->upperArmWidth, rot);
        // With the arm straight down and a radius of 76.2, v[2] is -152.4. The base sits at the
        // bottom of the sphere and the negative depth raises the box to its top.
        const point_t base = {shoulder[0], shoulder[1], shoulder[2] - b->upperArmWidth};
        const vect_t vz = {0, 0, v[2]};
        human_part_box(wdb, name("ShoulderJoint.s"), base, vz, rot, v[2] / 2);
    }

    limb_segment(wdb, name("UpperArm.s"), shoulder, upper, b->upperArmLength, b->upperArmWidth,
                 b->elbowWidth, b->armVector, b->elbowJoint, show_boxes);

    const vect_t ea = {b->elbowWidth, 0, 0}, eb = {0, b->elbowWidth, 0}, ec = {0, 0, b->elbowWidth};
    mk_ell(wdb, name("ElbowJoint.s"), b->elbowJoint, ea, eb, ec);

    // The lower arm's angles are absolute: turning the upper arm moves the elbow where this
    // segment starts, but does not turn the segment itself.
    limb_segment(wdb, name("LowerArm.s"), b->elbowJoint, lower, b->lowerArmLength, b->elbowWidth,
                 b->wristWidth, b->armVector, b->wristJoint, show_boxes);

    mk_sph(wdb, name("WristJoint.s"), b->wristJoint, b->wristWidth);

    // Leaves the hand's direction in armVector; the sphere and box that follow are placed from the
    // wrist alone.
    segment(b->armVector, hand, b->handLength, rot);
    mk_sph(wdb, name("Hand.s"), b->wristJoint, b->wristWidth);
    if (show_boxes)
        hanging_box(wdb, PartName(name("Hand.s"), "", "Box"), b->wristJoint, b->handLength,
                    b->handWidth, b->handLength);
}

// Works down from the thigh joint set by human_build_body, each segment starting where the last
// one ended. The knee, ankle and vector fields are shared by both legs and keep the values of the
// last call.
void human_build_leg(rt_wdb *wdb, const char *suffix, int is_left, human_body *b,
                     int show_boxes) {
    auto name = [&](const char *part) { return side_name(is_left, part, suffix); };
    const double *joint = is_left ? b->leftThighJoint : b->rightThighJoint;
    const double *thigh = is_left ? b->lLegDirection : b->rLegDirection;
    const double *calf = is_left ? b->lKneeDirection : b->rKneeDirection;
    const double *foot = is_left ? b->lFootDirection : b->rFootDirection;
    mat_t rot;

    mk_sph(wdb, name("ThighJoint.s"), joint, b->thighWidth);

    limb_segment(wdb, name("Thigh.s"), joint, thigh, b->thighLength, b->thighWidth, b->kneeWidth,
                 b->thighVector, b->kneeJoint, show_boxes);

    // The radius matches the end of the thigh cone and the start of the calf cone, so the sphere
    // fills the bend between them at any angle.
    mk_sph(wdb, name("KneeJoint.s"), b->kneeJoint, b->kneeWidth);

    limb_segment(wdb, name("Calf.s"), b->kneeJoint, calf, b->calfLength, b->kneeWidth,
                 b->ankleWidth, b->calfVector, b->ankleJoint, show_boxes);

    mk_sph(wdb, name("AnkleJoint.s"), b->ankleJoint, b->ankleWidth);

    segment(b->footVector, foot, b->footLength, rot);
    mk_particle(wdb, name("Foot.s"), b->ankleJoint, b->footVector, b->ankleWidth, b->toeWidth);
    if (show_boxes) {
        // A particle has rounded ends, so the foot reaches toeWidth past the tip of footVector. At
        // height 72 the length is 171.45 + 68.58 = 240.03.
        const vect_t v = {0, 0, b->footLength + b->toeWidth};
        human_part_box(wdb, name("Foot.s"), b->ankleJoint, v, rot, b->toeWidth);
    }
}

// Places the joints from the head down, then builds the limbs from them. With height 72, the head
// centre is 67.5 inches above location, the neck joint 63 and the pelvis 36; two straight 18-inch
// leg segments then bring the ankle to location's own level.
void human_build_body(rt_wdb *wdb, const char *suffix, human_body *b, const point_t location,
                      int show_boxes) {
    mat_t down;
    zn_mat_angles(down, 180, 0, 0);

    VSET(b->headJoint, location[0], location[1],
         location[2] + b->height * IN2MM - b->headSize / 2);
    // Set here rather than with the other proportions, and needed before the neck vector is
    // computed.
    b->neckLength = b->headSize / 2;
    VSET(b->headVector, 0, 0, 0);
    mk_sph(wdb, PartName("Head.s", suffix), b->headJoint, b->headSize / 2);
    if (show_boxes) {
        // Boxes hang down from their base, so this one starts at the top of the head rather than
        // at its centre.
        const point_t base = {b->headJoint[0], b->headJoint[1], b->headJoint[2] + b->headSize / 2};
        const vect_t v = {0, 0, b->headSize};
        human_part_box(wdb, PartName("Head.s", suffix), base, v, down, b->headSize / 2);
    }

    const vect_t neck = {0, 0, b->neckLength};
    MAT4X3VEC(b->neckVector, down, neck);
    VADD2(b->neckJoint, b->headJoint, b->neckVector);
    mk_rcc(wdb, PartName("Neck.s", suffix), b->headJoint, b->neckVector, b->neckWidth);
    if (show_boxes) human_part_box(wdb, PartName("Neck.s", suffix), b->headJoint, neck, down, b->neckWidth);

    // Adding the arm's radius makes the shoulder sphere just touch the side of the torso. At
    // height 72 this is 228.6 + 76.2 = 304.8, with left on +y.
    const double reach = b->shoulderWidth + b->upperArmWidth;
    VSET(b->leftShoulderJoint, b->neckJoint[0], b->neckJoint[1] + reach, b->neckJoint[2]);
    VSET(b->rightShoulderJoint, b->neckJoint[0], b->neckJoint[1] - reach, b->neckJoint[2]);

    const vect_t top = {0, 0, b->topTorsoLength};
    MAT4X3VEC(b->topTorsoVector, down, top);
    VADD2(b->abdomenJoint, b->neckJoint, b->topTorsoVector);
    {
        const vect_t a = {b->shoulderDepth, 0, 0}, bb = {0, b->shoulderWidth, 0};
        // The lower torso starts with these same half axes, so the two pieces meet without a step
        // at abdomenJoint.
        const vect_t c = {b->abDepth, 0, 0}, d = {0, b->abWidth, 0};
        mk_tgc(wdb, PartName("UpperTorso.s", suffix), b->neckJoint, b->topTorsoVector, a, bb, c, d);
    }
    if (show_boxes)
        hanging_box(wdb, PartName("UpperTorso.s", suffix, "Box"), b->neckJoint,
                    b->shoulderWidth / 2, b->shoulderWidth, b->topTorsoLength);

    const vect_t low = {0, 0, b->lowTorsoLength};
    MAT4X3VEC(b->lowTorsoVector, down, low);
    VADD2(b->pelvisJoint, b->abdomenJoint, b->lowTorsoVector);
    VSET(b->leftThighJoint, b->pelvisJoint[0], b->pelvisJoint[1] + b->pelvisWidth / 2,
         b->pelvisJoint[2]);
    VSET(b->rightThighJoint, b->pelvisJoint[0], b->pelvisJoint[1] - b->pelvisWidth / 2,
         b->pelvisJoint[2]);
    {
        const vect_t a = {b->abDepth, 0, 0}, bb = {0, b->abWidth, 0};
        const vect_t c = {b->pelvisDepth, 0, 0}, d = {0, b->pelvisWidth, 0};
        mk_tgc(wdb, PartName("LowerTorso.s", suffix), b->abdomenJoint, b->lowTorsoVector, a, bb,
               c, d);
    }
    if (show_boxes)
        hanging_box(wdb, PartName("LowerTorso.s", suffix, "Box"), b->abdomenJoint,
                    b->pelvisWidth / 2, b->pelvisWidth, b->lowTorsoLength);

    // The limbs come last because they start from the shoulder and thigh joints set above. Right
    // follows left, so the shared limb fields end up describing the right side.
    human_build_arm(wdb, suffix, 1, b, show_boxes);
    human_build_arm(wdb, suffix, 0, b, show_boxes);
    human_build_leg(wdb, suffix, 1, b, show_boxes);
    human_build_leg(wdb, suffix, 0, b, show_boxes);
}
