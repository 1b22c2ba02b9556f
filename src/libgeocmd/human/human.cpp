// human: one human figure, or a square troop of them, with its regions and measurement files.
//
// Help (-h, -?, -w) logs the usage and returns 2 and an unknown option or a missing value
// returns 1 after the usage, without writing anything: the host process goes on. An existing
// top-level name (Crowd.c for a troop) is refused before anything is written. The measurement
// files are created 0600 without following links; when that fails the build goes on.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include <geocmd/human.h>

namespace {

// Body measurements are kept in millimetres, but human_body::height is in inches. This factor
// therefore appears wherever lengths are typed in or summed into a height.
constexpr double IN2MM = 25.4;
// A colon means that the letter before it takes a value: "H:" needs one, "b" does not. L and l
// have none because they ask for their coordinates on standard input. Each letter known to
// measure_option needs its colon, since its value is read from zu_optarg.
constexpr const char *OPTIONS =
    "AbH:Llmn:N:p:s:tTvVw1:2:3:4:5:6:7:8:9:0:=:+:_:*:^:%:$:#:@:!:Q:~:Z:Y:W:h?";

void show_usage(const char *cmd) {
    std::string letters;
    // Derives the letters from OPTIONS so the two cannot drift apart. Colons and the help letters
    // are dropped: "AbH:L" would print as AbHL.
    for (const char *p = OPTIONS; *p; ++p)
        if (*p != ':' && *p != 'h' && *p != '?') letters += *p;
    zu_log("Usage: %s [%s]\n", cmd, letters.c_str());
    zu_log("options ('Set' means 1 argument required unless otherwise noted):\n");
    zu_log("\t-A\t\tAutoMake defaults\n");
    zu_log("\t-m\t\tManual sizing mode\n");
    zu_log("\t-H\t\tSet height (inches)\n");
    zu_log("\t-L or -l\tSet center point (inches), at body's feet (default 0 0 0; interactive input)\n");
    zu_log("\t-b\t\tShow bounding Boxes\n");
    zu_log("\t-n\t\tSet bounding region name (default Body.c )\n");
    zu_log("\t-N\t\tSet number to make (input will be squared by the program)\n");
    zu_log("\t-s\t\tSet stance to take; 0-Stand 1-Sit 2-Drive 3-Arms out 4-Letterman 5-Captain 999-Custom\n");
    zu_log("\t-p\t\tSet percentile (not implemented yet) 1-99\n");
    zu_log("\t-t\t\tSave bounding box information to file [stats.txt]\n");
    zu_log("\t-T\t\tRead bounding box information from file [stats.txt]\n");
    zu_log("\t-v\t\tSave verbose output of all data used to build human model, to file [verbose.txt]\n");
    zu_log("\t-V\t\tRead verbose input of all data used to build human model, from file [verbose.txt]\n");
    zu_log("\t 1 - 9, 0, =, and succeeding characters are used for wizard purposes, ignore them.\n");
    zu_log("\t Last word on command line is also top level object. No argument needed!\n");
}

// The height, in inches, must be set before the call; the callers either set it just before or
// rely on the default.
void auto_proportions(human_body *b) {
    zu_log("Auto Setting\n");
    zu_log("Height=%lf\n", b->height);
    human_set_proportions(b);
}

// Reads one number from standard input. When that fails, the message is logged and 0 is returned,
// so callers get a value in either case.
double read_value(const char *failure) {
    double v = 0;
    if (std::scanf("%lf", &v) != 1) zu_log("%s", failure);
    return v;
}

/// The measurements by key, in the order of the measurement file.
struct Measure {
    // Matched exactly, upper and lower case included, against the first word of a line in the
    // measurement file.
    const char *key;
    // A pointer to member, so the same table serves to write one body and to fill another.
    double human_body::*field;
};
// The totals torsoLength, armLength, legLength and height are not listed because they follow from
// these entries. A new measurement added here is both written by write_verbose and understood by
// human_read_measurements.
const Measure MEASURES[] = {
    {"headSize", &human_body::headSize},       {"neckLength", &human_body::neckLength},
    {"neckWidth", &human_body::neckWidth},     {"topTorsoLength", &human_body::topTorsoLength},
    {"lowTorsoLength", &human_body::lowTorsoLength}, {"shoulderWidth", &human_body::shoulderWidth},
    {"shoulderDepth", &human_body::shoulderDepth}, {"abWidth", &human_body::abWidth},
    {"abDepth", &human_body::abDepth},         {"pelvisWidth", &human_body::pelvisWidth},
    {"pelvisDepth", &human_body::pelvisDepth}, {"upperArmWidth", &human_body::upperArmWidth},
    {"upperArmLength", &human_body::upperArmLength}, {"lowerArmLength", &human_body::lowerArmLength},
    {"elbowWidth", &human_body::elbowWidth},   {"wristWidth", &human_body::wristWidth},
    {"handLength", &human_body::handLength},   {"handWidth", &human_body::handWidth},
    {"thighLength", &human_body::thighLength}, {"thighWidth", &human_body::thighWidth},
    {"calfLength", &human_body::calfLength},   {"kneeWidth", &human_body::kneeWidth},
    {"footLength", &human_body::footLength},   {"ankleWidth", &human_body::ankleWidth},
    {"toeWidth", &human_body::toeWidth}};

// Asks for the measurements one by one, then derives the totals and logs the outcome. Nothing is
// checked for range.
void manual_entry(human_body *b) {
    // Kept apart from MEASURES because the prompts have their own wording and order: the
    // shoulders, for instance, are asked for before the lower torso.
    struct Prompt {
        const char *text;
        double human_body::*field;
    };
    static const Prompt prompts[] = {
        {"HeadSize, radius\n", &human_body::headSize}, {"NeckLength\n", &human_body::neckLength},
        {"NeckWidth, radius\n", &human_body::neckWidth},
        {"Top Torso Length\n", &human_body::topTorsoLength},
        {"Shoulder Width\n", &human_body::shoulderWidth},
        {"Shoulder Depth\n", &human_body::shoulderDepth},
        {"Low Torso Length\n", &human_body::lowTorsoLength}, {"Ab Width\n", &human_body::abWidth},
        {"Ab Depth\n", &human_body::abDepth}, {"Pelvis Width\n", &human_body::pelvisWidth},
        {"Pelvis Depth\n", &human_body::pelvisDepth},
        {"Upper Arm Length\n", &human_body::upperArmLength},
        {"Upper Arm Width\n", &human_body::upperArmWidth},
        {"Lower Arm Length\n", &human_body::lowerArmLength},
        {"Elbow Width, radius\n", &human_body::elbowWidth},
        {"Wrist Width, radius\n", &human_body::wristWidth},
        {"Hand Length\n", &human_body::handLength}, {"Hand Width\n", &human_body::handWidth},
        {"Thigh Length\n", &human_body::thighLength},
        {"Thigh Width, radius\n", &human_body::thighWidth},
        {"Knee Width, radius\n", &human_body::kneeWidth},
        {"Calf Length\n", &human_body::calfLength},
        {"Ankle Width, radius\n", &human_body::ankleWidth},
        {"Foot Length\n", &human_body::footLength},
        {"Toe Width, radius\n", &human_body::toeWidth}};
    zu_log("Manual Mode\n");
    zu_log("Manual Size Mode. All data to be entered is in inches\n");
    for (const Prompt &p : prompts) {
        zu_log("%s", p.text);
        // Input is in inches and storage in millimetres: 10 is stored as 254. An unreadable entry
        // is stored as 0.
        b->*p.field = read_value("Failed to get value\n") * IN2MM;
    }
    // The totals need all their parts, so they come after the loop.
    b->torsoLength = b->topTorsoLength + b->lowTorsoLength;
    b->armLength = b->upperArmLength + b->lowerArmLength + b->handLength;
    b->legLength = b->thighLength + b->calfLength;
    // The neck does not count towards the height. A torso of 635, legs of 889 and a head of 101.6
    // mm give 1625.6 / 25.4 = 64 inches.
    b->height = (b->torsoLength + b->legLength + b->headSize) / IN2MM;
    // Each text is used as a format string by the loop below, so it must hold exactly one
    // conversion for a double. The values are in millimetres apart from the height, which is in
    // inches.
    const std::pair<const char *, double> shown[] = {
        {"Headsize=%lf\n", b->headSize}, {"Neck Length=%lf\n", b->neckLength},
        {"Neck Width=%lf\n", b->neckWidth}, {"Top Torso=%lf\n", b->topTorsoLength},
        {"Low Torso=%lf\n", b->lowTorsoLength}, {"Shoulders=%lf\n", b->shoulderWidth},
        {"ShoulderDepth=%lf\n", b->shoulderDepth}, {"Abs=%lf\n", b->abWidth},
        {"AbDepth=%lf\n", b->abDepth}, {"Pelvis=%lf\n", b->pelvisWidth},
        {"PelvisDepth=%lf\n", b->pelvisDepth}, {"Torso Length=%lf\n", b->torsoLength},
        {"Upper Arm Width=%lf\n", b->upperArmWidth}, {"Upper Arm Length=%lf\n", b->upperArmLength},
        {"Lower Arm Length=%lf\n", b->lowerArmLength}, {"Elbow Width=%lf\n", b->elbowWidth},
        {"Wrist Width=%lf\n", b->wristWidth}, {"Hand Length=%lf\n", b->handLength},
        {"Hand Width=%lf\n", b->handWidth}, {"Arm Length=%lf\n", b->armLength},
        {"Thigh Length=%lf\n", b->thighLength}, {"Thigh Width=%lf\n", b->thighWidth},
        {"Calf Length=%lf\n", b->calfLength}, {"Knee Width=%lf\n", b->kneeWidth},
        {"Foot Length=%lf\n", b->footLength}, {"Ankle Width=%lf\n", b->ankleWidth},
        {"Toe Width=%lf\n", b->toeWidth}, {"Leg Length=%lf\n", b->legLength},
        {"Height=%lf\n", b->height}};
    for (const auto &s : shown) zu_log(s.first, s.second);
}

/// The single-measurement option letters and their fields.
double human_body::*measure_option(int c) {
    // Null means that the letter is not a measurement, and the option loop then goes on to its own
    // switch. A letter handled here never reaches that switch, so the two sets must not overlap.
    switch (c) {
        case '1': return &human_body::headSize;
        case '2': return &human_body::neckLength;
        case '3': return &human_body::neckWidth;
        case '4': return &human_body::topTorsoLength;
        case '5': return &human_body::lowTorsoLength;
        case '6': return &human_body::shoulderWidth;
        case '7': return &human_body::abWidth;
        case '8': return &human_body::pelvisWidth;
        case '9': return &human_body::upperArmWidth;
        case '0': return &human_body::upperArmLength;
        case '=': return &human_body::lowerArmLength;
        case '+': return &human_body::elbowWidth;
        case '_': return &human_body::wristWidth;
        case 'Q': return &human_body::handLength;
        case '~': return &human_body::handWidth;
        case '*': return &human_body::thighLength;
        case '!': return &human_body::thighWidth;
        case '^': return &human_body::calfLength;
        case '%': return &human_body::kneeWidth;
        case '$': return &human_body::footLength;
        case '#': return &human_body::ankleWidth;
        case '@': return &human_body::toeWidth;
        case 'Z': return &human_body::shoulderDepth;
        case 'Y': return &human_body::abDepth;
        case 'W': return &human_body::pelvisDepth;
        default: return nullptr;
    }
}

using Triple = double[3];
struct Pose {
    // The number given with -s. Poses are found by this value and not by their position in the
    // table, so gaps such as the one from 5 to 10 do no harm.
    int number;
    const char *log;
    // Left and right alternate within each segment: row 2 is the left lower arm, row 3 the right
    // one, row 10 the left foot. The rows hold X, Y and Z angles in degrees and must match the
    // order in pose_slot.
    double a[12][3];  // upper arm, lower arm, hand, thigh, calf, foot; left then right
};
// The standing pose has to remain first, because set_pose falls back on entry 0.
const Pose POSES[] = {
    {0, "Making it stand\n", {{0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
                               {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {1, "Making it sit\n", {{0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0},
                            {0, 90, 0}, {0, 90, 0}, {0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {2, "Making it Drive\n", {{0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}, {0, 90, 0}, {0, 90, 0},
                              {0, 90, 0}, {0, 90, 0}, {0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {3, "Making arms out (standing)\n", {{-90, 0, 0}, {90, 0, 0}, {-90, 0, 0}, {90, 0, 0}, {-90, 0, 0}, {90, 0, 0},
                                         {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {4, "Making the Letterman\n", {{-32, 135, 0}, {32, 135, 0}, {-32, 135, 0}, {32, 135, 0}, {-32, 135, 0}, {32, 135, 0},
                                   {0, 75, 0}, {0, 90, 0}, {90, 5, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {5, "Making the Captain\n", {{45, 180, 5}, {-45, 180, -5}, {-45, 180, 5}, {45, 180, -5}, {0, 180, 0}, {0, 180, 0},
                                 {0, 180, 0}, {0, 85, 0}, {0, 180, 0}, {0, 180, 0}, {0, 90, 0}, {0, 90, 0}}},
    {10, "Test1 15 degree incs\n", {{0, 0, 0}, {0, 15, 0}, {0, 0, 0}, {0, 15, 0}, {0, 0, 0}, {0, 15, 0},
                                    {0, 30, 0}, {0, 45, 0}, {0, 30, 0}, {0, 45, 0}, {0, 60, 0}, {0, 60, 0}}},
};

// Maps a row of Pose::a to the matching direction in the body. k must be 0 to 11; no check is
// made. The returned pointer refers to the body's own array, so writing through it changes the
// pose directly.
double *pose_slot(human_body *b, int k) {
    double *slots[12] = {b->lArmDirection, b->rArmDirection, b->lElbowDirection, b->rElbowDirection,
                         b->lWristDirection, b->rWristDirection, b->lLegDirection, b->rLegDirection,
                         b->lKneeDirection, b->rKneeDirection, b->lFootDirection, b->rFootDirection};
    return slots[k];
}

// Asks for twelve segments with three angles each and stores the answers at once, without going
// through the pose table.
void custom_pose(human_body *b) {
    std::printf("Manually Setting All limb Positions in degrees\n");
    std::printf("Remember, a 180 value for Y means pointing down\nSo for your left arm, xyz of 0 180 0 would be on the side\n");
    std::printf("Head is always at standing height, at origin\n");
    const char *limbs[4] = {"Left Arm", "Right Arm", "Left Leg", "Right Leg"};
    const char *segs[2][3] = {{"Upper Arm", "Lower Arm", "Hand"}, {"Thigh", "Calf", "Foot"}};
    for (int limb = 0; limb < 4; ++limb) {
        std::printf("%s\n", limbs[limb]);
        for (int s = 0; s < 3; ++s) {
            // limb / 2 is 0 for the arms and 1 for the legs. For the right leg (limb 3) and its
            // calf (s 1) the slot below is 1 * 6 + 1 * 2 + 1 = 9, which is rKneeDirection.
            std::printf("%s\n", segs[limb / 2][s]);
            // slots: arms 0..5, legs 6..11; left even, right odd
            double *slot = pose_slot(b, (limb / 2) * 6 + s * 2 + (limb % 2));
            const char *axes[3] = {"X: ", "Y: ", "Z: "};
            for (int k = 0; k < 3; ++k) {
                std::printf("%s", axes[k]);
                // The prompt has no newline, so it could stay in the buffer while the program
                // already waits for input.
                std::fflush(stdout);
                slot[k] = read_value("Failed to get position value\n");
            }
        }
    }
    zu_log("Exiting stance maker\n");
}

void set_pose(human_body *b, int k) {
    // 999 is not in the table, so it must be caught before the search, which would otherwise fall
    // back on standing.
    if (k == 999) {
        custom_pose(b);
        return;
    }
    // Starts from the fallback, so an unknown number such as 7 still gives a complete pose, while
    // found decides which message is logged.
    const Pose *pose = &POSES[0];
    bool found = false;
    for (const Pose &p : POSES)
        if (p.number == k) {
            pose = &p;
            found = true;
        }
    zu_log("%s", found ? pose->log : "Bad Input, defaulting to Stand\n");
    if (found && k == 0) zu_log("Standing\n");
    // Copies all twelve rows, leaving no angle from an earlier state of the body.
    for (int s = 0; s < 12; ++s) VMOVE(pose_slot(b, s), pose->a[s]);
}

/// A new file in the working directory, 0600, never through a link; null (logged) on failure.
FILE *create_private(const char *path) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. O_TRUNC
    // empties a file that is already there, and O_CLOEXEC keeps the descriptor out of programs the
    // host process starts.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // After a successful fdopen the stream owns the descriptor, and the caller's fclose closes
    // both.
    FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!fp) {
        // When fdopen is what failed, the descriptor is still open and belongs to this function.
        if (fd >= 0) close(fd);
        zu_log("Cannot open %s for writing\n", path);
    }
    return fp;
}

// Writes the box size of each body part. A file that cannot be created is already logged, so the
// function just returns and the build continues.
void write_stats(const human_body *b) {
    FILE *fp = create_private("stats.txt");
    if (!fp) return;
    auto line = [fp](const char *name, double x, double y, double z) {
        std::fprintf(fp, "%s\t%f\t%f\t%f\n", name, x, y, z);
    };
    std::fprintf(fp, "Name, X, Y, Z, all in millimeters\n");
    line("Head", b->headSize, b->headSize, b->headSize);
    // neckWidth is a radius, so it is doubled to get the width of the box: 50 gives 100. The arm,
    // wrist, thigh and ankle lines double their fields in the same way.
    line("Neck", 2 * b->neckWidth, 2 * b->neckWidth, b->neckLength);
    // A torso section can differ in depth at its two ends, so the box takes the deeper one:
    // shoulders of 200 and an abdomen of 180 give 200.
    line("UpperTorso", std::max(b->shoulderDepth, b->abDepth), b->shoulderWidth, b->topTorsoLength);
    line("LowerTorso", std::max(b->abDepth, b->pelvisDepth), b->pelvisWidth, b->lowTorsoLength);
    const double sj = 2 * b->upperArmWidth;
    line("ShoulderJoint", sj, sj, sj);
    line("UpperArm", sj, sj, b->upperArmLength);
    line("LowerArm", 2 * b->elbowWidth, 2 * b->elbowWidth, b->lowerArmLength);
    line("Elbow", 2 * b->elbowWidth, 2 * b->elbowWidth, 2 * b->elbowWidth);
    line("Wrist", 2 * b->wristWidth, 2 * b->wristWidth, 2 * b->wristWidth);
    line("Hand", b->handWidth, b->handWidth, b->handLength);
    line("ThighJoint", 2 * b->thighWidth, 2 * b->thighWidth, 2 * b->thighWidth);
    line("Thigh", 2 * b->thighWidth, 2 * b->thighWidth, b->thighLength);
    line("Knee", b->kneeWidth, b->kneeWidth, b->kneeWidth);
    line("Calf", 2 * b->kneeWidth, 2 * b->kneeWidth, b->calfLength);
    line("Ankle", 2 * b->ankleWidth, 2 * b->ankleWidth, 2 * b->ankleWidth);
    line("Foot", b->footLength, 2 * b->toeWidth, 2 * b->toeWidth);
    // The height is the one field in inches and is converted to agree with the heading: 68 is
    // written as 1727.2.
    std::fprintf(fp, "Height\t%f\n", b->height * IN2MM);
    std::fclose(fp);
}

// Produces the format that human_read_measurements accepts: a key, a tab and a value in
// millimetres. The heading starts with # so that the reader skips it.
void write_verbose(const human_body *b) {
    FILE *fp = create_private("verbose.txt");
    if (!fp) return;
    std::fprintf(fp, "#All Sizes are in mm\n");
    for (const Measure &m : MEASURES) std::fprintf(fp, "%s\t%f\n", m.key, b->*m.field);
    std::fclose(fp);
}

// Copies the file to the log. It is not given the body, so no measurement changes.
void read_stats() {
    zu_log("Reading Textfile for Input\n");
    FILE *fp = std::fopen("stats.txt", "r");
    if (!fp) {
        zu_log("Non-existent input file.\n");
        return;
    }
    zu_log("File opened, reading data:\n");
    char buf[80];
    while (std::fgets(buf, sizeof buf, fp)) zu_log("%s", buf);
    std::fclose(fp);
    zu_log("Input file read.\n");
}

}  // namespace

/// Applies the measurement file's lines (keys and values in mm) to the record.
void human_read_measurements(FILE *fp, human_body *b) {
    char buf[80];
    while (std::fgets(buf, sizeof buf, fp)) {
        // Lines starting with # or ; are comments.
        if (buf[0] == '#' || buf[0] == ';') continue;
        char key[80];
        double v = 0;
        // The width 79 leaves room for the terminating zero in key. Blank lines and lines without
        // a number after the key yield fewer than two fields and are skipped.
        if (std::sscanf(buf, "%79s %lf", key, &v) != 2) continue;
        if (v <= 0) zu_log("Bad inputs, zero and non-negative values for inputs!\n");
        bool known = false;
        for (const Measure &m : MEASURES)
            if (std::strcmp(m.key, key) == 0) {
                // Only the named field is assigned, so a measurement missing from the file keeps
                // its earlier value, and of two lines with the same key the later one wins.
                b->*m.field = v;
                known = true;
            }
        if (!known) zu_log("Bad spelling somewhere\n");
    }
    zu_log("File read\n");
    // The file holds parts and no totals, so these sums are refreshed before the height, which is
    // built from them and converted to inches.
    b->legLength = b->thighLength + b->calfLength;
    b->torsoLength = b->topTorsoLength + b->lowTorsoLength;
    b->height = (b->legLength + b->torsoLength + b->headSize) / IN2MM;
    zu_log("In Height = %f\n", b->height);
}

namespace {

// A missing file is logged and leaves the body as it was.
void read_verbose(human_body *b) {
    zu_log("Reading textfile for all measurements\n");
    FILE *fp = std::fopen("verbose.txt", "r");
    if (!fp) {
        zu_log("Non-existent input file\n");
        return;
    }
    zu_log("File opened, setting measurements\n");
    human_read_measurements(fp, b);
    std::fclose(fp);
}

// Builds one combination from name and operator pairs. Their order is kept, which matters as soon
// as a member is subtracted. The single figure, the boxes and the troop all go through here.
void region(rt_wdb *wdb, const char *name, const std::vector<std::pair<std::string, int>> &members,
            int region_kind, const char *shader, const char *args, const unsigned char *rgb) {
    // The list head must be initialised before the first member is linked to it.
    zu_list head;
    ZU_LIST_INIT(&head);
    for (const auto &m : members) mk_addmember(m.first.c_str(), &head, nullptr, m.second);
    mk_comb(wdb, name, &head, region_kind, shader, args, rgb, 0, 0, 0, 0, 0, 0, 0);
}

// The single figure's region lists its parts in this order.
const char *const REGION_ORDER[28] = {
    "Head.s", "Neck.s", "UpperTorso.s", "LowerTorso.s", "LeftUpperArm.s", "RightUpperArm.s",
    "LeftShoulderJoint.s", "RightShoulderJoint.s", "LeftElbowJoint.s", "RightElbowJoint.s",
    "LeftLowerArm.s", "RightLowerArm.s", "LeftWristJoint.s", "RightWristJoint.s", "LeftHand.s",
    "RightHand.s", "LeftThigh.s", "RightThigh.s", "LeftThighJoint.s", "RightThighJoint.s",
    "LeftKneeJoint.s", "RightKneeJoint.s", "LeftCalf.s", "RightCalf.s", "LeftAnkleJoint.s",
    "RightAnkleJoint.s", "LeftFoot.s", "RightFoot.s"};
// The head, neck, torso and limb segments without the joints. The names of the box solids are
// derived from these by appending "Box".
const char *const BOX_PARTS[16] = {
    "Head.s", "Neck.s", "UpperTorso.s", "LowerTorso.s", "LeftUpperArm.s", "RightUpperArm.s",
    "LeftLowerArm.s", "RightLowerArm.s", "LeftHand.s", "RightHand.s", "LeftThigh.s",
    "RightThigh.s", "LeftCalf.s", "RightCalf.s", "LeftFoot.s", "RightFoot.s"};
const unsigned char BODY_RGB[3] = {128, 255, 128};
const unsigned char BOX_RGB[3] = {255, 128, 128};
const unsigned char HOLLOW_RGB[3] = {128, 128, 255};

}  // namespace

int ged_human_core(struct ged *gedp, int argc, const char *argv[]) {
    zu_log("Entering Human Builder\n");
    // Seeds the generator that varies the heights in a troop.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;

    // The braces zero the measurements, so a sum formed before all its parts are given adds zeros
    // and not leftover memory.
    human_body body{};
    // In inches, as everywhere for this field.
    body.height = 68;
    point_t location = {0, 0, 0};
    // troop is the side of the square, not the number of figures; 0 selects the single figure.
    int stance = 0, troop = 0, show_boxes = 0, percentile = 50;
    bool named = false;
    char topname[64] = "";

    // The option parser keeps its position in globals. The command can run many times in one
    // process, so the position is reset before each parse.
    zu_optind = 1;
    zu_opterr = 1;
    int c;
    char *const *av = const_cast<char *const *>(argv);
    // Options take effect in the order given, so a later one can overwrite what an earlier one
    // set.
    while ((c = zu_getopt(argc, av, OPTIONS)) != -1) {
        // Measurements come first because they share one treatment: a value in inches stored in
        // the field in millimetres.
        if (double human_body::*field = measure_option(c)) {
            double v;
            // A value that is not a number leaves the field unchanged.
            if (std::sscanf(zu_optarg, "%lf", &v) == 1) body.*field = v * IN2MM;
            // Each total is formed when one particular letter arrives, from the values known by
            // then. The order on the command line should therefore be 4 before 5, then 0 and =
            // before Q, and * before ^.
            if (c == '5') body.torsoLength = body.topTorsoLength + body.lowTorsoLength;
            if (c == 'Q') body.armLength = body.upperArmLength + body.lowerArmLength + body.handLength;
            if (c == '^') body.legLength = body.calfLength + body.thighLength;
            continue;
        }
        switch (c) {
            case 'A':
                // Works from the current height, which is 68 inches unless something before it has
                // changed that.
                zu_log("AutoMode, making 50 percentile man\n");
                auto_proportions(&body);
                break;
            case 'H': {
                float h;
                if (std::sscanf(zu_optarg, "%f", &h) == 1) body.height = h;
                // Anything below one inch falls back on the default: -H 0.5 gives 68. The
                // proportions are then derived from the accepted height.
                if (body.height < 1) {
                    zu_log("Impossible height, setting default height!\n");
                    body.height = 68;
                }
                zu_log("%.2f = height in inches\n", body.height);
                auto_proportions(&body);
                break;
            }
            case 'm': manual_entry(&body); break;
            case 'L':
            case 'l': {
                zu_log("Location\n");
                zu_log("Enter center point (inches)\n");
                const char *axes[3] = {"X: ", "Y: ", "Z: "};
                for (int k = 0; k < 3; ++k) {
                    zu_log("%s", axes[k]);
                    // Typed in inches and stored in millimetres, one axis at a time.
                    location[k] = read_value("Failed to get value\n") * IN2MM;
                }
                break;
            }
            case 'b':
                zu_log("Drawing bounding boxes\n");
                show_boxes = 1;
                break;
            case 'n':
                // Bounded by the size of topname: a longer name is cut to 63 characters.
                std::snprintf(topname, sizeof topname, "%s", zu_optarg);
                named = true;
                break;
            case 'N': {
                int n = 0;
                std::sscanf(zu_optarg, "%d", &n);
                // An unreadable number leaves n at 0 and is treated like 0 or 1: the side becomes
                // 4, which makes 4 * 4 = 16 figures.
                if (n < 2) {
                    zu_log("Only 1 person. Making 16\n");
                    n = 4;
                }
                troop = n;
                zu_log("Auto %d (squared) troop formation\n", n);
                break;
            }
            case 's':
                std::sscanf(zu_optarg, "%d", &stance);
                // Negative stances turn into standing; positive numbers outside the table are left
                // for set_pose to handle.
                if (stance < 0) stance = 0;
                break;
            case 'p':
                std::sscanf(zu_optarg, "%d", &percentile);
                percentile = std::min(99, std::max(1, percentile));
                break;
            case 't': body.textwrite = 1; break;
            case 'T': body.textread = 1; break;
            case 'v': body.verbwrite = 1; break;
            case 'V': body.verbread = 1; break;
            case 'h':
            case 'w':
                show_usage(argv[0]);
                return GED_HELP;
            default:
                show_usage(argv[0]);
                // The parser returns '?' both for a literal -? and for an error, and zu_optopt
                // tells them apart: it is '?' for the request for help, but x for an unknown -x or
                // H for an -H without its value.
                return (c == '?' && zu_optopt == '?') ? GED_HELP : GED_ERROR;
        }
    }
    (void)percentile;

    // The height is taken from the lengths actually set. A value given with -H lives on through
    // the proportions derived from it, not as the number itself.
    body.height = (body.legLength + body.torsoLength + body.headSize) / IN2MM;

    // Exactly one remaining word names the object and takes precedence over -n. With none or
    // several left, the name from -n stands, or Body.c if there was none.
    if (argc - zu_optind == 1) {
        zu_log("First top-level object name: %s\n", topname);
        std::snprintf(topname, sizeof topname, "%s", argv[zu_optind]);
        zu_log("Second top-level object name: %s\n", topname);
    } else if (!named) {
        std::snprintf(topname, sizeof topname, "%s", "Body.c");
        zu_log("Setting default top-level object name: %s\n", topname);
    }

    const char *guard = troop ? "Crowd.c" : topname;
    if (db_lookup(gedp->dbip, guard, 0)) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "%s already exists.", guard);
        return GED_ERROR;
    }

    rt_wdb *wdb = wdb_dbopen(gedp->dbip, 0);
    zu_log("Center Location: ");
    zu_log("%.2f %.2f %.2f\n", location[0], location[1], location[2]);
    zu_log("%s\n", topname);

    // The pose and any measurements read from a file must be in the body before human_build_body
    // uses it. The file is read after the options, so its values override those from the command
    // line.
    set_pose(&body, stance);
    if (body.textread) read_stats();
    if (body.verbread) read_verbose(&body);

    // The text files are written in this branch only; a troop leaves -t and -v without effect.
    if (!troop) {
        // The empty suffix gives part names without a number, as REGION_ORDER and BOX_PARTS
        // expect.
        human_build_body(wdb, "", &body, location, show_boxes);
        mk_id_units(wdb, "A single Human", "in");
        if (body.textwrite) {
            zu_log("Outputting text file\n");
            write_stats(&body);
        }
        if (body.verbwrite) {
            zu_log("Verbose Text Dump\n");
            write_verbose(&body);
            zu_log("Verbose Output saved\n");
        }
        zu_log("Building Regions\n");
        std::vector<std::pair<std::string, int>> parts;
        for (const char *p : REGION_ORDER) parts.emplace_back(p, WMOP_UNION);
        region(wdb, topname, parts, 1, "plastic", "di=.99 sp=.01", BODY_RGB);
        if (show_boxes) {
            std::vector<std::pair<std::string, int>> boxes;
            // Joins the part and the ending: "Head.s" becomes "Head.sBox".
            for (const char *p : BOX_PARTS) boxes.emplace_back(std::string(p) + "Box", WMOP_UNION);
            region(wdb, "Boxes.r", boxes, 1, "plastic", "di=0.5 sp=0.5", BOX_RGB);
            // Each box has its solid cut out of it. Head.s is subtracted a second time after the
            // neck box has been added, so that the neck box does not fill part of the head again.
            std::vector<std::pair<std::string, int>> hollow = {
                {"Head.sBox", WMOP_UNION}, {"Head.s", WMOP_SUBTRACT}, {"Neck.sBox", WMOP_UNION},
                {"Neck.s", WMOP_SUBTRACT}, {"Head.s", WMOP_SUBTRACT}};
            const char *rest[] = {"UpperTorso.s", "LowerTorso.s", "LeftShoulderJoint.s",
                                  "RightShoulderJoint.s", "LeftUpperArm.s", "RightUpperArm.s",
                                  "LeftLowerArm.s", "RightLowerArm.s", "LeftHand.s", "RightHand.s",
                                  "LeftThigh.s", "RightThigh.s", "LeftCalf.s", "RightCalf.s",
                                  "LeftFoot.s", "RightFoot.s"};
            for (const char *p : rest) {
                // The box is added before its solid is subtracted; swapping the two would take the
                // solid from what came before.
                hollow.emplace_back(std::string(p) + "Box", WMOP_UNION);
                hollow.emplace_back(p, WMOP_SUBTRACT);
            }
            region(wdb, "Hollow.r", hollow, 1, "glass", "di=0.5 sp=0.5 tr=0.75 ri=1", HOLLOW_RGB);
        }
        zu_log("Regions Built\n");
        return GED_OK;
    }

    // Runs on across the rows and does not restart, so each figure gets its own number: a side of
    // 3 gives 0 to 8.
    int count = 0;
    point_t at = {0, 0, 0};
    for (int row = 0; row < troop; ++row) {
        // Declared outside the inner loop because the move to the next row uses the step of the
        // last figure in this one.
        double step = 0;
        for (int col = 0; col < troop; ++col, ++count) {
            const std::string suffix = std::to_string(count);
            // rand() % 12 is 0 to 11, so heights run from 54 to 65 inches.
            body.height = 54 + std::rand() % 12;
            // The measurements have to be derived again for each height before the figure is built
            // and before the step is computed from its widths.
            auto_proportions(&body);
            human_build_body(wdb, suffix.c_str(), &body, at, show_boxes);
            // The spacing follows the figure just built: a shoulder width of 400 and an upper arm
            // width of 50 give 4 * 450 = 1800 mm towards negative x.
            step = 4 * (body.shoulderWidth + body.upperArmWidth);
            at[0] -= step;
        }
        // Back to the first column, then one step towards negative y.
        at[0] = 0;
        at[1] -= step;
    }
    mk_id_units(wdb, "An army of people", "in");
    zu_log("Building Regions\n");
    zu_log("Naming\n");
    std::vector<std::pair<std::string, int>> crowd;
    // A second pass over the same numbers. j must cover the range that count went through, because
    // the parts are found by name alone.
    for (int j = 0; j < troop * troop; ++j) {
        const std::string num = std::to_string(j);
        zu_log("%d\n", j);
        zu_log("Adding Members\n");
        std::vector<std::pair<std::string, int>> parts;
        for (const char *p : human_part_names) {
            parts.emplace_back(p + num, WMOP_UNION);
            zu_log("%s : ", parts.back().first.c_str());
        }
        zu_log("Combining\n");
        char name[64];
        // The number follows the top-level name, so the default Body.c gives Body.c0, Body.c1 and
        // so on.
        std::snprintf(name, sizeof name, "%s%d", topname, j);
        region(wdb, name, parts, 1, "plastic", "di=.99 sp=.01", BODY_RGB);
        if (show_boxes) {
            std::vector<std::pair<std::string, int>> boxes;
            // The number stands before the ending here: part Head.s of figure 7 has the box
            // Head.s7Box.
            for (const char *p : BOX_PARTS) boxes.emplace_back(p + num + "Box", WMOP_UNION);
            region(wdb, ("Box.r" + num).c_str(), boxes, 1, "plastic", "di=0.5 sp=0.5", BOX_RGB);
        }
        zu_log("%s\n", name);
        crowd.emplace_back(name, WMOP_UNION);
    }
    // Kind 0 makes this a plain group, unlike the figures, which are written with kind 1. It has
    // no shader or colour of its own, as its members bring theirs, and it comes last because it
    // refers to them.
    region(wdb, "Crowd.c", crowd, 0, nullptr, nullptr, nullptr);
    zu_log("Regions Built\n");
    return GED_OK;
}
