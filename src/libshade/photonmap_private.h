#pragma once
// State shared by the photon maps and their construction.

#include <shade/shade.h>

/// One cached irradiance value of a pixel.
struct IrradNode {
    double P[3];
    double RGB[3];
};

/// The irradiance values cached for one pixel.
struct IrradCache {
    int Num;
    struct IrradNode *List;
};

namespace shade::pm {

extern struct PhotonMap *maps[PM_MAPS];
extern struct Photon *staging[PM_MAPS];
extern int irrad_cache_on;
extern int image_width;
extern int image_height;
extern struct IrradCache *irrad_cache;

}  // namespace shade::pm
