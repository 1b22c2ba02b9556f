#pragma once
// The exported command entry points: one plain function vud_odov_<name> per command name, so
// that other libraries and hosts can call a command by symbol. Each is a thin forwarder into
// vud_odov, which still finds the command in the registry; entry points exist also for the
// commands of the plug-ins, which report an unknown command (17) while their plug-in is
// missing.
//
// Every entry point has the command signature and:
//   - returns GED_ERROR (1) for a null argv, writing nothing;
//   - stores its own command name into argv[0] when argv[0] is null (the vector needs room for
//     it there);
//   - leaves a set argv[0] alone, so that vud_odov_ls with argv[0] "draw" runs draw;
//   - returns vud_odov(gedp, argc, argv).

#include <geocmd/defines.h>

/// Calls X(name) once for every command name that has an entry point (352 names).
#define GED_ENTRY_POINT_NAMES(X) \
    X(3ptarb) X(B) X(E) X(Z) X(adc) X(adjust) X(ae) X(ae2dir) X(aet) X(analyze) X(annotate) \
    X(apropos) X(arb) X(arced) X(arot) X(art) X(attr) X(autoview) X(bb) X(bev) X(blast) X(bo) \
    X(bot) X(bot_condense) X(bot_decimate) X(bot_dump) X(bot_exterior) X(bot_face_fuse) \
    X(bot_face_sort) X(bot_flip) X(bot_fuse) X(bot_merge) X(bot_smooth) X(bot_split) X(bot_sync) \
    X(bot_vertex_fuse) X(brep) X(c) X(cat) X(cc) X(center) X(check) X(clear) X(clone) X(close) \
    X(closedb) X(coil) X(color) X(comb) X(comb_color) X(comb_std) X(combmem) X(concat) \
    X(constraint) X(copy) X(copyeval) X(copymat) X(cp) X(cpi) X(d) X(data_lines) X(db) \
    X(db_glob) X(dbconcat) X(dbfind) X(dbip) X(dbot_dump) X(dbversion) X(debug) X(debugbu) \
    X(debugdir) X(debuglib) X(debugnmg) X(decompose) X(delay) X(dir2ae) X(dm) X(dplot) X(draw) \
    X(dsp) X(dump) X(dup) X(e) X(eac) X(echo) X(edarb) X(edcodes) X(edcolor) X(edcomb) X(edit) \
    X(editit) X(edmater) X(env) X(erase) X(ert) X(ev) X(exists) X(exit) X(expand) X(eye) \
    X(eye_pos) X(eye_pt) X(facetize) X(facetize_old) X(fb2pix) X(fbclear) X(find) \
    X(find_arb_edge) X(find_bot_edge) X(find_bot_pnt) X(find_pipe_pnt) X(form) X(fracture) X(g) \
    X(garbage_collect) X(gdiff) X(get) X(get_autoview) X(get_bot_edges) X(get_comb) X(get_dbip) \
    X(get_eyemodel) X(get_type) X(glob) X(gqa) X(graph) X(grid) X(grid2model_lu) X(grid2view_lu) \
    X(group) X(heal) X(help) X(hide) X(how) X(human) X(i) X(idents) X(illum) X(importFg4Section) \
    X(in) X(info) X(inside) X(instance) X(isize) X(item) X(joint) X(joint2) X(keep) X(keypoint) \
    X(kill) X(killall) X(killrefs) X(killtree) X(l) X(label) X(labelface) X(labelvert) X(lc) \
    X(lint) X(list) X(listeval) X(loadview) X(lod) X(log) X(lookat) X(ls) X(lt) X(m2v_point) \
    X(make) X(make_name) X(make_pnts) X(man) X(mat4x3pnt) X(mat_ae) X(mat_mul) \
    X(mat_scale_about_pnt) X(match) X(mater) X(material) X(metaball_delete_pnt) \
    X(metaball_move_pnt) X(mirror) X(model2grid_lu) X(model2view) X(model2view_lu) \
    X(mouse_add_metaball_pnt) X(mouse_append_pipe_pnt) X(mouse_move_metaball_pnt) \
    X(mouse_move_pipe_pnt) X(mouse_prepend_pipe_pnt) X(move) X(move_all) X(move_arb_edge) \
    X(move_arb_face) X(mrot) X(mv) X(mvall) X(vedu) X(nmg) X(nmg_cmface) X(nmg_collapse) \
    X(nmg_fix_normals) X(nmg_kill_f) X(nmg_kill_v) X(nmg_make_v) X(nmg_mm) X(nmg_move_v) \
    X(nmg_simplify) X(npush) X(ocenter) X(open) X(opendb) X(orient) X(orientation) X(orotate) \
    X(oscale) X(otranslate) X(overlay) X(pathlist) X(paths) X(pathsum) X(perspective) \
    X(pipe_append_pnt) X(pipe_delete_pnt) X(pipe_move_pnt) X(pipe_prepend_pnt) X(pix2fb) X(plot) \
    X(pmat) X(pmodel2view) X(png) X(png2fb) X(pngwf) X(pnts) X(postscript) X(prcolor) X(prefix) \
    X(preview) X(print) X(process) X(protate) X(ps) X(pscale) X(pset) X(ptranslate) X(pull) \
    X(push) X(put) X(put_comb) X(putmat) X(q) X(qray) X(quat) X(query_ray) X(quit) X(qvrot) X(r) \
    X(rcodes) X(rect) X(red) X(redraw) X(regdef) X(region) X(regions) X(reopen) X(rfarb) X(rm) \
    X(rmap) X(rmat) X(rmater) X(rot) X(rot_about) X(rot_point) X(rotate_arb_face) X(rrt) \
    X(rselect) X(rt) X(rtabort) X(rtarea) X(rtcheck) X(rtedge) X(reduzeda) X(vovururu) \
    X(savekey) X(saveview) X(sca) X(scale) X(screen_grab) X(screengrab) X(sdata_lines) X(search) \
    X(select) X(set_output_script) X(set_transparency) X(set_uplotOutputMode) X(setview) \
    X(shaded_mode) X(shader) X(shells) X(showmats) X(shrinkwrap) X(simulate) X(size) X(slew) \
    X(solid_report) X(solids) X(solids_on_ray) X(sphgroup) X(stat) X(summary) X(sv) X(sync) X(t) \
    X(tables) X(tire) X(title) X(tol) X(tops) X(tra) X(track) X(tree) X(unhide) X(units) \
    X(v2m_point) X(vdraw) X(version) X(view) X(view2) X(view2grid_lu) X(view2model) \
    X(view2model_lu) X(view2model_vec) X(view_func) X(viewdir) X(vnirt) X(voxelize) \
    X(vquery_ray) X(vrot) X(vslew) X(wcodes) X(whatid) X(which) X(which_shader) X(whichair) \
    X(whichid) X(who) X(wmater) X(x) X(xpush) X(ypr) X(zap) X(zoom)

ZU_EXTERN_C_BEGIN

#define GED_DECLARE_ENTRY_POINT(name) \
    GED_EXPORT int vud_odov_##name(struct ged *gedp, int argc, const char *argv[]);
GED_ENTRY_POINT_NAMES(GED_DECLARE_ENTRY_POINT)
#undef GED_DECLARE_ENTRY_POINT

ZU_EXTERN_C_END
