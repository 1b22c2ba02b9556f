#pragma once
// Helpers shared by the B-rep sources.
#include <brepkit/brep.h>
#include <brepkit/plane_surface.h>

#include <vector>

namespace brep_detail {

/// Removes the first entry equal to value; false when there is none.
bool remove_int(ON_SimpleArray<int> &a, int value);
bool holds_int(const ON_SimpleArray<int> &a, int value);

/// Table counts taken before a construction, so that a failed one can be taken back.
struct TableCounts {
    int v, e, t, l, f, c2, c3, s;
};
TableCounts table_counts(const ON_Brep &brep);
/// Deletes everything added after the counts were taken and the references to it.
void roll_back(ON_Brep &brep, const TableCounts &counts);

/// Twice the signed area enclosed by the curves taken one after the other (their ends joined by
/// straight lines), in the x-y plane after the transform when given; points are taken relative
/// to origin. bbox_diag receives the diagonal of the points' box.
double twice_signed_area(const std::vector<const ON_Curve *> &curves, const ON_Xform *xform, double *bbox_diag);
/// +1, -1 or 0 from a signed area and the size of the figure.
int orientation_of_area(double twice_area, double diag);

/// The 3D curve in the plane surface's parameters (plane coordinates mapped from the extents onto
/// the domain); null when the curve has no NURBS form. Owned by the caller.
ON_Curve *curve_in_plane_surface(const ON_PlaneSurface &ps, const ON_Curve &c3);

/// Tolerance floor of point comparisons: the zero tolerance times the largest coordinate.
double model_floor(const ON_Brep &brep);

}  // namespace brep_detail
