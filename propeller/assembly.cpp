// The whole propeller: the hollow hub, the blades, the region, the group and the attributes.
#include "propeller.h"

#include <cmath>
#include <cstdio>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/list.h>
#include <zu/log.h>

namespace propeller {

// Settles three cases before any geometry is written: refuse an existing file, create a new one,
// or open the old one for appending. Failures leave through zu_exit, so callers get a usable
// writer and don't test for null.
rt_wdb *open_output_database(const PropellerOptions &o)
{
    const char *path = o.output.c_str();
    const bool exists = zu_file_exists(path, nullptr) != 0;
    // An existing file needs either option. When both are set append wins, because the next test
    // creates a file only if append is off or the path is absent.
    if (exists && !o.append && !o.force)
        zu_exit(1, "ERROR: %s already exists. Use -f to overwrite or -j to append.\n", path);
    if (!exists || !o.append) {
        // Append with a path that does not exist also lands here and simply creates the database.
        // The title is written only on this branch, so appending leaves the existing title alone.
        rt_wdb *wdbp = wdb_fopen(path);
        if (!wdbp)
            zu_exit(1, "ERROR: unable to open %s\n", path);
        mk_id(wdbp, "Procedural marine propeller");
        return wdbp;
    }
    db_i *dbip = db_open(path, "rw");
    if (!dbip)
        zu_exit(1, "ERROR: unable to open %s for append\n", path);
    // The directory has to be read before the writer is handed out: refuse_existing finds clashing
    // names through db_lookup on this same database.
    if (db_dirbuild(dbip) < 0) {
        db_close(dbip);
        zu_exit(1, "ERROR: unable to read directory from %s\n", path);
    }
    rt_wdb *wdbp = wdb_dbopen(dbip, 2);
    if (!wdbp) {
        db_close(dbip);
        zu_exit(1, "ERROR: unable to attach writer to %s\n", path);
    }
    return wdbp;
}

namespace {

// Seventeen significant digits let a double be read back exactly, at the price of text such as
// 0.10000000000000001 for 0.1. Integer options pass through here too, and 4 stays "4".
std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Records the options as they were given, ratios included, rather than lengths derived from them.
// Keys are string literals and values are owned strings, so the list can be built once and reused
// for each object.
std::vector<std::pair<const char *, std::string>> attributes(const PropellerOptions &o)
{
    return {
        {"propeller::generator", "propeller"},
        {"propeller::metadata_version", "1"},
        {"propeller::geometry_mode", mode_word(o.geometry_mode)},
        {"propeller::diameter", number(o.diameter)},
        {"propeller::blades", number(o.blades)},
        {"propeller::ae_ao", number(o.ae_ao)},
        {"propeller::pd_tip", number(o.pd_tip)},
        {"propeller::rake_angle_deg", number(o.rake_angle_deg)},
        {"propeller::skew_max_deg", number(o.skew_max_deg)},
        {"propeller::hub_diameter_ratio", number(o.hub_diameter_ratio)},
        {"propeller::hub_length_ratio", number(o.hub_length_ratio)},
        {"propeller::hub_profile", hub_profile_word(o.hub_profile)},
        {"propeller::hub_forward_diameter", number(o.hub_forward_diameter)},
        {"propeller::hub_aft_diameter", number(o.hub_aft_diameter)},
        {"propeller::hub_barrel_swell_ratio", number(o.hub_barrel_swell_ratio)},
        {"propeller::shaft_standard", shaft_standard_word(o.shaft_standard)},
        {"propeller::shaft_diameter_small", number(o.shaft_diameter_small)},
        {"propeller::keyway_width", number(o.keyway_width)},
        {"propeller::keyway_depth", number(o.keyway_depth)},
        {"propeller::include_fairing_cap", o.include_fairing_cap ? "true" : "false"},
        {"propeller::fairing_cap_length", number(o.fairing_cap_length)},
        {"propeller::hub_longitudinal_slices", number(o.hub_longitudinal_slices)},
        {"propeller::hub_angular_segments", number(o.hub_angular_segments)},
        {"propeller::root_overlap_ratio", number(o.root_overlap_ratio)},
        {"propeller::blade_edge_thickness_ratio", number(o.blade_edge_thickness_ratio)},
        {"propeller::radial_stations", number(o.radial_stations)},
        {"propeller::chord_points", number(o.chord_points)},
        {"propeller::x_offset", number(o.x_offset)},
        {"propeller::y_offset", number(o.y_offset)},
        {"propeller::z_offset", number(o.z_offset)},
    };
}

// Must run before the object is written, since afterwards the lookup would find the new object
// itself.
void refuse_existing(rt_wdb *wdbp, const std::string &name)
{
    if (db_lookup(wdbp->wdb_dbip, name.c_str(), 0))
        zu_exit(1, "ERROR: object %s already exists in output database\n", name.c_str());
}

// Validation runs on both sides of the orientation step: first so that orienting starts from a
// mesh that passed, then again so that the mesh being written is the one last checked. The mesh is
// taken by reference, not copied.
void write_mesh_solid(rt_wdb *wdbp, const std::string &name, BotMesh &mesh)
{
    validate_bot_mesh(mesh);
    orient_bot_mesh(mesh);
    validate_bot_mesh(mesh);
    write_bot_mesh(wdbp, name, mesh);
}

}  // namespace

// The object must already be in the database, so this is called after writing. The first attribute
// that fails ends the program.
void set_attributes(rt_wdb *wdbp, const std::string &object,
                    const std::vector<std::pair<const char *, std::string>> &attrs)
{
    for (const auto &[key, value] : attrs)
        if (db5_update_attribute(object.c_str(), key, value.c_str(), wdbp->wdb_dbip) != 0)
            zu_exit(1, "ERROR: unable to set %s attribute on %s\n", key, object.c_str());
}

// Writes a combination that is not a region and has no shader or colour. On failure the member
// list is released and the database closed before exiting, and the message goes through "%s" so
// that a percent sign in it is not taken as a format.
void write_plain_comb(rt_wdb *wdbp, const char *name, zu_list *members, const char *failure)
{
    if (mk_comb(wdbp, name, members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0)) {
        mk_freemembers(members);
        wdb_close(wdbp);
        zu_exit(1, "%s", failure);
    }
}

// Builds bottom up, because each combination refers to its members by name: solids, hollow hub,
// region, group, then attributes. With name "prop" and three mesh blades, prop holds prop.r, which
// holds prop_hub_hollow.c and prop_blade_0.s to prop_blade_2.s.
void generate_propeller(const PropellerOptions &o)
{
    constexpr double kPi = 3.14159265358979323846;
    rt_wdb *wdbp = open_output_database(o);
    const std::string &N = o.name;
    const std::string casing = N + "_hub_outer.s", bore = N + "_shaft_taper.s",
                      keyway = N + "_keyway.s", cap = N + "_fairing_cap.s",
                      hollow = N + "_hub_hollow.c", region = N + ".r", group = N;
    // These four names are tested before anything is written, so a clash among them leaves an
    // appended database without a partial propeller. Bore, keyway and cap are tested just before
    // their own write.
    for (const std::string *n : {&region, &group, &hollow, &casing})
        refuse_existing(wdbp, *n);

    const double xo = o.x_offset, yo = o.y_offset, zo = o.z_offset;
    const double D = o.diameter, L = o.hub_length_ratio * D;
    const double rh = D * o.hub_diameter_ratio / 2, rf = o.hub_forward_diameter / 2,
                 ra = o.hub_aft_diameter / 2;
    // Names of the objects written so far; the attribute pass at the end walks this list, so a new
    // kind of object must be added to it to be tagged.
    std::vector<std::string> written;

    // Outer casing.
    if (o.hub_profile == HUB_CONVEX_BARREL) {
        BotMesh hub = assemble_hub_barrel_mesh(o);
        write_mesh_solid(wdbp, casing, hub);
    } else {
        // The hub is centred on the z offset, with the forward radius at -L/2 and the aft radius
        // at +L/2.
        point_t base = {xo, yo, zo - L / 2};
        vect_t height = {0, 0, L};
        if (mk_trc_h(wdbp, casing.c_str(), base, height, rf, ra))
            zu_exit(1, "ERROR: unable to write hub outer casing %s\n", casing.c_str());
    }
    written.push_back(casing);

    // Tapered shaft bore, the small end forward.
    const double alpha = o.shaft_standard == SHAFT_SAE_1_16 ? 0.5 * std::atan(1.0 / 16.0)
                                                            : 0.5 * std::atan(1.0 / 10.0);
    // The cutter sticks out 1% of the hub length at both ends, so its end faces don't coincide
    // with the hub's faces.
    const double z1 = -L / 2 - 0.01 * L, z2 = L / 2 + 0.01 * L;
    // The small diameter holds exactly at the forward face, z = -L/2. For the 1:16 taper with L =
    // 160 and a small diameter of 40, the radius is 20 there and about 24.995 at z = 80; at z1 =
    // -81.6 it drops to about 19.95.
    auto bore_radius = [&](double z) {
        return o.shaft_diameter_small / 2 + (z + L / 2) * std::tan(alpha);
    };
    const double b1 = bore_radius(z1), b2 = bore_radius(z2);
    refuse_existing(wdbp, bore);
    {
        point_t base = {xo, yo, zo + z1};
        vect_t height = {0, 0, z2 - z1};
        if (mk_trc_h(wdbp, bore.c_str(), base, height, b1, b2))
            zu_exit(1, "ERROR: unable to write shaft taper %s\n", bore.c_str());
    }
    written.push_back(bore);

    // Keyway slot on the +Y side of the bore, following its taper.
    refuse_existing(wdbp, keyway);
    {
        const double w = o.keyway_width, d = o.keyway_depth;
        fastf_t pts[24];
        int k = 0;
        for (auto [b, z] : {std::pair{b1, z1}, std::pair{b2, z2}}) {
            // The slot reaches inward by the larger of its depth and a quarter of the bore radius,
            // so it overlaps the bore. Radius 40 and depth 5 give 30 to 45 from the axis; radius
            // 20 gives 15 to 25.
            const double inner = yo + b - std::max(d, b / 4), outer = yo + b + d;
            const double corners[4][2] = {{xo - w / 2, inner}, {xo + w / 2, inner},
                                          {xo + w / 2, outer}, {xo - w / 2, outer}};
            // Both ends list their corners in the same order, so points 0 to 3 pair with 4 to 7
            // along the slot. Two ends of four corners fill all 24 coordinates.
            for (const auto &c : corners) {
                pts[k++] = c[0];
                pts[k++] = c[1];
                pts[k++] = zo + z;
            }
        }
        if (mk_arb8(wdbp, keyway.c_str(), pts))
            zu_exit(1, "ERROR: unable to write keyway %s\n", keyway.c_str());
    }
    written.push_back(keyway);

    if (o.include_fairing_cap) {
        refuse_existing(wdbp, cap);
        // The cap's base radius follows the hub's aft end: the hub radius for a cylinder, the aft
        // radius for a cone, and the smaller end radius for a barrel.
        const double r = o.hub_profile == HUB_CYLINDRICAL  ? rh
                         : o.hub_profile == HUB_TRUNCATED_CONE ? ra
                                                               : std::min(rf, ra);
        point_t base = {xo, yo, zo + L / 2};
        vect_t dir = {0, 0, 1};
        if (mk_cone(wdbp, cap.c_str(), base, dir, o.fairing_cap_length, r, 0.0))
            zu_exit(1, "ERROR: unable to write fairing cap %s\n", cap.c_str());
        written.push_back(cap);
    }

    {
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember(casing.c_str(), &members, nullptr, WMOP_UNION);
        if (o.include_fairing_cap)
            mk_addmember(cap.c_str(), &members, nullptr, WMOP_UNION);
        mk_addmember(bore.c_str(), &members, nullptr, WMOP_SUBTRACT);
        mk_addmember(keyway.c_str(), &members, nullptr, WMOP_SUBTRACT);
        write_plain_comb(wdbp, hollow.c_str(), &members, "ERROR: unable to write hollow hub comb\n");
    }
    written.push_back(hollow);

    zu_list region_members;
    ZU_LIST_INIT(&region_members);
    // Blades join the hub here rather than in the hollow combination, so the bore and keyway
    // subtractions are not applied to them.
    mk_addmember(hollow.c_str(), &region_members, nullptr, WMOP_UNION);
    std::size_t blade_vertices = 0, blade_triangles = 0;
    for (int k = 0; k < o.blades; ++k) {
        // Spreads the blades evenly over a full turn: with four blades, k = 1 gives a quarter
        // turn. The product is already a double before the division, so nothing is truncated.
        const double phase = 2 * kPi * k / o.blades;
        std::string blade = N + "_blade_" + std::to_string(k) +
                            (o.geometry_mode == MODE_BREP ? ".brep" : ".s");
        if (o.geometry_mode == MODE_BREP) {
            refuse_existing(wdbp, blade);
            write_blade_brep(wdbp, blade, o, phase);
        } else {
            // The phase goes into the section points themselves, so each blade gets its own
            // geometry instead of a rotated reference to a shared one.
            std::vector<BladeSection> sections = build_blade_sections(o, phase);
            BotMesh mesh = assemble_blade_mesh(sections, blade_tip_apex(o, phase));
            write_mesh_solid(wdbp, blade, mesh);
            blade_vertices += mesh.vertex_count();
            blade_triangles += mesh.triangle_count();
        }
        mk_addmember(blade.c_str(), &region_members, nullptr, WMOP_UNION);
        written.push_back(blade);
    }
    static const unsigned char rgb[3] = {170, 175, 185};
    // The flag 1 makes this combination a region, unlike those from write_plain_comb, and it
    // carries shader and colour. Its cleanup on failure is the same as there.
    if (mk_comb(wdbp, region.c_str(), &region_members, 1, "plastic", "", rgb, 0, 0, 0, 0, 0, 0, 0)) {
        mk_freemembers(&region_members);
        wdb_close(wdbp);
        zu_exit(1, "ERROR: unable to write propeller region\n");
    }
    written.push_back(region);

    {
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember(region.c_str(), &members, nullptr, WMOP_UNION);
        write_plain_comb(wdbp, group.c_str(), &members, "ERROR: unable to write propeller group\n");
    }
    written.push_back(group);

    // Tagging waits until all objects exist. The same list goes onto solids, combinations, region
    // and group alike, so each one carries the full set of options.
    const auto attrs = attributes(o);
    for (const std::string &object : written)
        set_attributes(wdbp, object, attrs);
    wdb_close(wdbp);
    if (o.geometry_mode == MODE_BREP)
        zu_log("Wrote %s with %d smooth BREP blades and CSG hub\n", o.output.c_str(), o.blades);
    else
        zu_log("Wrote %s with %d BoT blades, %zu blade vertices, and %zu blade triangles\n",
               o.output.c_str(), o.blades, blade_vertices, blade_triangles);
}

}  // namespace propeller
