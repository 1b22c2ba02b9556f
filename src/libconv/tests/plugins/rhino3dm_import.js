// Writes the 3dm inputs of the Rhino reader's tests with the rhino3dm package.
// Usage: node rhino3dm_import.js <folder holding node_modules/rhino3dm> <output folder>
//   cubeV.3dm     (V = 2 to 8) a mesh box "Cube" (8 vertices, 6 quads) on layer "Walls" (red),
//                 taking colour and material from its layer
//   point.3dm     the same with a point on "Walls"
//   names.3dm     layer "Walls" with a child layer "Walls", a layer "---", objects "Walls" and
//                 "Walls_1" (mesh boxes on the first layer)
//   meshes.3dm    an open mesh "Open" (one quad) and the box "Closed"
//   blocks.3dm    the definition "Bolt" of a sphere with a reference moved by 10 along x, and
//                 the definition "Spare" of a box that nothing uses
//   extrusion.3dm a capped extrusion "Can" of a circle of radius 1, height 2 (extrusion4.3dm: the
//                 same at version 4, which stores it as its B-rep form)
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

function box(rh) {
  const mesh = new rh.Mesh();
  for (const p of [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]])
    mesh.vertices().add(p[0], p[1], p[2]);
  for (const f of [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]])
    mesh.faces().addQuadFace(f[0], f[1], f[2], f[3]);
  return mesh;
}

function attributes(rh, name, layer) {
  const a = new rh.ObjectAttributes();
  a.name = name;
  a.layerIndex = layer;
  return a;
}

function addLayer(m, rh, name, rgb, parentId) {
  const layer = new rh.Layer();
  layer.name = name;
  layer.color = {r: rgb[0], g: rgb[1], b: rgb[2], a: 255};
  if (parentId) layer.parentLayerId = parentId;
  const index = m.layers().add(layer);
  return m.layers().get(index);
}

function cubeModel(rh) {
  const m = new rh.File3dm();
  addLayer(m, rh, 'Walls', [255, 0, 0]);
  m.objects().add(box(rh), attributes(rh, 'Cube', 0));
  return m;
}

function write(rh, model, file, version) {
  const o = new rh.File3dmWriteOptions();
  o.version = version;
  fs.writeFileSync(file, Buffer.from(model.toByteArrayOptions(o)));
}

rhino3dm().then((rh) => {
  const dir = process.argv[3];
  for (const v of [2, 3, 4, 5, 6, 7, 8]) write(rh, cubeModel(rh), path.join(dir, 'cube' + v + '.3dm'), v);

  let m = cubeModel(rh);
  m.objects().add(new rh.Point([1, 2, 3]), attributes(rh, 'Dot', 0));
  write(rh, m, path.join(dir, 'point.3dm'), 8);

  m = new rh.File3dm();
  const walls = addLayer(m, rh, 'Walls', [0, 0, 255]);
  addLayer(m, rh, 'Walls', [0, 255, 0], walls.id);
  addLayer(m, rh, '---', [10, 20, 30]);
  m.objects().add(box(rh), attributes(rh, 'Walls', 0));
  m.objects().add(box(rh), attributes(rh, 'Walls_1', 0));
  write(rh, m, path.join(dir, 'names.3dm'), 8);

  m = new rh.File3dm();
  addLayer(m, rh, 'Walls', [255, 0, 0]);
  const open = new rh.Mesh();
  for (const p of [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]) open.vertices().add(p[0], p[1], p[2]);
  open.faces().addQuadFace(0, 1, 2, 3);
  m.objects().add(open, attributes(rh, 'Open', 0));
  m.objects().add(box(rh), attributes(rh, 'Closed', 0));
  write(rh, m, path.join(dir, 'meshes.3dm'), 8);

  m = new rh.File3dm();
  addLayer(m, rh, 'Walls', [255, 0, 0]);
  const sphere = rh.Brep.createFromSphere(new rh.Sphere([0, 0, 0], 2));
  const bolt = m.instanceDefinitions().add('Bolt', 'a bolt', '', '', [0, 0, 0], [sphere], [attributes(rh, 'Ball', 0)]);
  const brick = rh.Brep.createFromBox(new rh.Box(new rh.BoundingBox([0, 0, 0], [1, 2, 3])));
  m.instanceDefinitions().add('Spare', 'not used', '', '', [0, 0, 0], [brick], [attributes(rh, 'Brick', 0)]);
  const ref = new rh.InstanceReference(m.instanceDefinitions().get(bolt).id, rh.Transform.translationXYZ(10, 0, 0));
  m.objects().addInstanceObject(ref, attributes(rh, 'Placed', 0));
  write(rh, m, path.join(dir, 'blocks.3dm'), 8);

  m = new rh.File3dm();
  addLayer(m, rh, 'Walls', [255, 0, 0]);
  const can = rh.Extrusion.create(new rh.Circle(1).toNurbsCurve(), 2, true);
  m.objects().add(can, attributes(rh, 'Can', 0));
  write(rh, m, path.join(dir, 'extrusion.3dm'), 8);
  write(rh, m, path.join(dir, 'extrusion4.3dm'), 4);
});
