#pragma once
// Constants, the object-type codes and the toolkit's start and end calls.
#include <brepkit/export.h>

#include <cmath>
#include <cstdio>

/// The value that marks a coordinate, parameter or length as not set.
#define ON_UNSET_VALUE (-1.23432101234321e+308)
/// The negated unset value; also treated as not set.
#define ON_UNSET_POSITIVE_VALUE (1.23432101234321e+308)
/// Zero tolerance of the toolkit, 2^-32.
#define ON_ZERO_TOLERANCE (2.3283064365386963e-10)
/// Machine epsilon of double, 2^-52.
#define ON_EPSILON (2.2204460492503131e-16)
/// Square root of the machine epsilon, 2^-26.
#define ON_SQRT_EPSILON (1.490116119384765625e-8)
/// Default angle tolerance in radians (one degree).
#define ON_DEFAULT_ANGLE_TOLERANCE (0.017453292519943295)
#define ON_PI (3.141592653589793238462643)
#define ON_2PI (2.0 * ON_PI)
#define ON_HALFPI (0.5 * ON_PI)

/// True when x is a finite, set number (neither unset value nor NaN nor infinite). Inline: the
/// checks of points, knots and control points call it by the million.
inline bool ON_IsValid(double x) {
    return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE;
}

class BK_EXPORT ON {
public:
    /// Object-type codes, one bit each.
    enum object_type : unsigned int {
        unknown_object_type = 0,
        point_object = 1,
        pointset_object = 2,
        curve_object = 4,
        surface_object = 8,
        brep_object = 16,
        mesh_object = 32,
        layer_object = 64,
        material_object = 128,
        light_object = 256,
        annotation_object = 512,
        userdata_object = 1024,
        instance_definition = 2048,
        instance_reference = 4096,
        text_dot = 8192,
        extrusion_object = 0x40000000u,
        any_object = 0xFFFFFFFFu
    };

    /// How an object of a model is shown and used; idef_object marks the objects that make up an
    /// instance definition.
    enum object_mode : unsigned int { normal_object = 0, hidden_object = 1, locked_object = 2, idef_object = 3 };

    /// Starts a run of the toolkit; calls nest and every call needs its End.
    static void Begin();
    /// Ends a run started by Begin.
    static void End();
    /// Number of runs begun and not yet ended.
    static int BeginCount();

    /// What an archive does: plain byte reading or writing, or reading and writing 3dm archives.
    enum archive_mode : unsigned int {
        unset_archive_mode = 0,
        read = 1,
        write = 2,
        readwrite = 3,
        read3dm = 5,
        write3dm = 6
    };

    /// Opens a file with the stdio mode text ("rb", "wb", ...); null when it cannot be opened.
    static FILE *OpenFile(const char *filename, const char *filemode);
    /// Closes a file opened by OpenFile; 0 on success.
    static int CloseFile(FILE *fp);
};
