#pragma once
// The human figure model: measurements, pose and joints of one figure, the proportion rule and
// the builder that writes the figure's primitives.

#include <stdio.h>

#include <geocmd/export.h>
#include <zn/defines.h>
#include <zu/export.h>

struct rt_wdb;

/// One figure. Lengths in millimetres except the height (inches); angles in degrees.
struct human_body {
    double height;
    // head
    double headSize, neckLength, neckWidth;
    vect_t headVector, neckVector;
    // torso
    double torsoLength, topTorsoLength, lowTorsoLength;
    double shoulderWidth, shoulderDepth, abWidth, abDepth, pelvisWidth, pelvisDepth;
    vect_t topTorsoVector, lowTorsoVector;
    // arms
    double armLength, upperArmWidth, upperArmLength, lowerArmLength;
    double elbowWidth, wristWidth, handLength, handWidth;
    vect_t armVector;
    vect_t lArmDirection, rArmDirection, lElbowDirection, rElbowDirection, lWristDirection,
        rWristDirection;
    // legs
    double legLength, thighLength, thighWidth, calfLength, kneeWidth;
    double footLength, ankleWidth, toeWidth;
    vect_t thighVector, calfVector, footVector;
    vect_t lLegDirection, rLegDirection, lKneeDirection, rKneeDirection, lFootDirection,
        rFootDirection;
    // joints
    point_t headJoint, neckJoint, leftShoulderJoint, rightShoulderJoint, elbowJoint, wristJoint,
        abdomenJoint, pelvisJoint, leftThighJoint, rightThighJoint, kneeJoint, ankleJoint;
    // file flags
    int textread, textwrite, verbread, verbwrite;
};

ZU_EXTERN_C_BEGIN

/// Derives every measurement from body->height.
GED_EXPORT void human_set_proportions(struct human_body *body);
/// Writes one figure with the given name suffix, its feet at location (mm).
GED_EXPORT void human_build_body(struct rt_wdb *wdb, const char *suffix, struct human_body *body, const point_t location,
                      int show_boxes);
GED_EXPORT void human_build_arm(struct rt_wdb *wdb, const char *suffix, int is_left, struct human_body *body,
                     int show_boxes);
GED_EXPORT void human_build_leg(struct rt_wdb *wdb, const char *suffix, int is_left, struct human_body *body,
                     int show_boxes);
/// The direction cone ("<name>Joint") and the box ("<name>Box") of one part.
GED_EXPORT void human_part_box(struct rt_wdb *wdb, const char *name, const point_t base, const vect_t vector,
                    const mat_t rotation, double half_width);

/// Applies a measurement file (key and value in mm a line, '#' and ';' lines skipped).
GED_EXPORT void human_read_measurements(FILE *fp, struct human_body *body);

/// The 28 base names in the builder's table order.
extern GED_EXPORT const char *const human_part_names[28];

ZU_EXTERN_C_END
