// Reads and writes 3dm files with the rhino3dm package for the archive tests.
// Usage: node rhino3dm_3dm.js <folder holding node_modules/rhino3dm> <command> <files...>
//   read FILE...       one "file" line per file, then per object an "object" line (identifier,
//                      name, layer name, colour, colour source, kind, and for B-reps the face,
//                      edge and vertex counts, solidity and validity, for extrusions the cap and
//                      profile counts), "face" lines with points on a 5 x 5 grid of each face (of
//                      an extrusion's or other surface's own as face 0) and "edge" lines with points at 5
//                      parameters of each edge; "unreadable" when the package cannot read the file
//   rewrite IN OUT...  reads each IN and writes it again at version 4 into the OUT after it
//   make DIR           writes box.3dm (a box of 1 x 2 x 3) and sphere.3dm (radius 2) at version 4
//   extrusions DIR     writes extrusionV.3dm (V = 4 to 8): a capped extrusion of the circle of
//                      radius 1 around (3, 4, 7), 5 high, an uncapped one of a 2 x 1 rectangle,
//                      and a capped pipe of radii 1 and 0.5, 2 high (two profiles)
//   models DIR         writes cubeV.3dm (a mesh box "Cube" on layer "Walls" with material "m1") at
//                      versions 2 to 8, blockV.3dm (a point, the definition "Bolt" of a sphere and
//                      a reference to it moved by 10 along x) at versions 4 to 8, normalsV.3dm
//                      (the mesh box "Normals" with vertex normals, texture coordinates and
//                      vertex colours) at versions 4 and 8, and layerid.3dm (a layer of a fixed
//                      identifier) at version 8
//   summary FILE...    per file: "file" with the version, then "layer" (name, colour, render
//                      material, id), "material" (name, transparency, reflectivity, index of
//                      refraction, shine), "idef" (name, id, object ids) and "object" lines (id,
//                      name, layer, material index and source, mode, kind, then for meshes the
//                      vertex, face and quad counts, closedness, the vertex normal count and the
//                      normals (6 decimals), for points the location, for
//                      references the definition id and the transform's row 0)
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

function writeOptions(rh) {
  const o = new rh.File3dmWriteOptions();
  o.version = 4;
  return o;
}

function num(x) {
  return x.toPrecision(17);
}

function grid(domain, n) {
  const out = [];
  for (let k = 0; k < n; k++) out.push(domain[0] + (domain[1] - domain[0]) * k / (n - 1));
  return out;
}

function readFile(rh, file) {
  const model = rh.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(file)));
  if (!model) {
    console.log('unreadable ' + file);
    return;
  }
  const objects = model.objects();
  const layers = model.layers();
  console.log('file ' + objects.count);
  for (let i = 0; i < objects.count; i++) {
    const o = objects.get(i);
    const g = o.geometry();
    const a = o.attributes();
    const layer = a.layerIndex >= 0 && a.layerIndex < layers.count ? layers.get(a.layerIndex).name : '-';
    const c = a.objectColor;
    const fields = [a.id, JSON.stringify(a.name), JSON.stringify(layer), c.r, c.g, c.b, a.colorSource.value,
                    g.constructor.name];
    if (g.constructor.name === 'Brep') {
      fields.push(g.faces().count, g.edges().count, g.vertices().count, g.isSolid ? 1 : 0, g.isValid ? 1 : 0);
    } else if (g.constructor.name === 'Extrusion') {
      fields.push(g.capCount, g.profileCount);
    }
    console.log('object ' + fields.join(' '));
    if (g.constructor.name === 'Extrusion' || g.constructor.name === 'Surface') {
      for (const u of grid(g.domain(0), 5)) {
        for (const v of grid(g.domain(1), 5)) {
          const p = g.pointAt(u, v);
          console.log(['face', 0, num(u), num(v), num(p[0]), num(p[1]), num(p[2])].join(' '));
        }
      }
    }
    if (g.constructor.name !== 'Brep') continue;
    const faces = g.faces();
    for (let f = 0; f < faces.count; f++) {
      const face = faces.get(f);
      const us = grid(face.domain(0), 5), vs = grid(face.domain(1), 5);
      for (const u of us) {
        for (const v of vs) {
          const p = face.pointAt(u, v);
          console.log(['face', f, num(u), num(v), num(p[0]), num(p[1]), num(p[2])].join(' '));
        }
      }
    }
    const edges = g.edges();
    for (let e = 0; e < edges.count; e++) {
      const edge = edges.get(e);
      for (const t of grid(edge.domain, 5)) {
        const p = edge.pointAt(t);
        console.log(['edge', e, num(t), num(p[0]), num(p[1]), num(p[2])].join(' '));
      }
    }
  }
}

function cubeModel(rh) {
  const m = new rh.File3dm();
  const layer = new rh.Layer();
  layer.name = 'Walls';
  layer.color = {r: 255, g: 0, b: 0, a: 255};
  m.layers().add(layer);
  const mat = new rh.Material();
  mat.name = 'm1';
  mat.transparency = 0.5;
  mat.reflectivity = 0.25;
  mat.indexOfRefraction = 1.5;
  mat.shine = 128;
  m.materials().add(mat);
  const mesh = new rh.Mesh();
  for (const p of [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]])
    mesh.vertices().add(p[0], p[1], p[2]);
  for (const f of [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]])
    mesh.faces().addQuadFace(f[0], f[1], f[2], f[3]);
  const a = new rh.ObjectAttributes();
  a.name = 'Cube';
  a.layerIndex = 0;
  a.materialIndex = 0;
  a.materialSource = rh.ObjectMaterialSource.MaterialFromObject;
  m.objects().add(mesh, a);
  return m;
}

function normalsModel(rh) {
  const m = new rh.File3dm();
  const mesh = new rh.Mesh();
  for (const p of [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]]) {
    mesh.vertices().add(p[0], p[1], p[2]);
    mesh.textureCoordinates().add(p[0], p[1]);
    mesh.vertexColors().add(255 * p[0], 255 * p[1], 255 * p[2]);
  }
  for (const f of [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]])
    mesh.faces().addQuadFace(f[0], f[1], f[2], f[3]);
  mesh.normals().computeNormals();
  const a = new rh.ObjectAttributes();
  a.name = 'Normals';
  m.objects().add(mesh, a);
  return m;
}

function blockModel(rh) {
  const m = new rh.File3dm();
  m.objects().addPoint([1, 2, 3]);
  const sphere = rh.Brep.createFromSphere(new rh.Sphere([0, 0, 0], 2));
  const a = new rh.ObjectAttributes();
  a.name = 'Ball';
  const index = m.instanceDefinitions().add('Bolt', 'a bolt', '', '', [0, 0, 0], [sphere], [a]);
  const ref = new rh.InstanceReference(m.instanceDefinitions().get(index).id, rh.Transform.translationXYZ(10, 0, 0));
  m.objects().addInstanceObject(ref, null);
  return m;
}

function write(rh, model, file, version) {
  const o = new rh.File3dmWriteOptions();
  o.version = version;
  fs.writeFileSync(file, Buffer.from(model.toByteArrayOptions(o)));
}

function summary(rh, file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const model = rh.File3dm.fromByteArray(bytes);
  if (!model) {
    console.log('unreadable ' + file);
    return;
  }
  console.log('file');
  const layers = model.layers();
  for (let i = 0; i < layers.count; i++) {
    const l = layers.get(i);
    console.log(['layer', JSON.stringify(l.name), l.color.r, l.color.g, l.color.b, l.renderMaterialIndex, l.id].join(' '));
  }
  const mats = model.materials();
  for (let i = 0; i < mats.count; i++) {
    const m = mats.get(i);
    console.log(['material', JSON.stringify(m.name), m.transparency, m.reflectivity, m.indexOfRefraction, m.shine].join(' '));
  }
  const idefs = model.instanceDefinitions();
  for (let i = 0; i < idefs.count; i++) {
    const d = idefs.get(i);
    console.log(['idef', JSON.stringify(d.name), d.id].concat(Array.from(d.getObjectIds())).join(' '));
  }
  const objects = model.objects();
  for (let i = 0; i < objects.count; i++) {
    const o = objects.get(i);
    const g = o.geometry();
    const a = o.attributes();
    const fields = ['object', a.id, JSON.stringify(a.name), a.layerIndex, a.materialIndex, a.materialSource.value,
                    a.mode.value, g.constructor.name];
    if (g.constructor.name === 'Mesh') {
      fields.push(g.vertices().count, g.faces().count, g.faces().quadCount, g.isClosed ? 1 : 0, g.normals().count);
      for (let k = 0; k < g.normals().count; k++) for (const x of g.normals().get(k)) fields.push(x.toFixed(6));
    }
    else if (g.constructor.name === 'Point')
      fields.push(g.location[0], g.location[1], g.location[2]);
    else if (g.constructor.name === 'InstanceReference')
      fields.push(g.parentIdefId, g.xform.m00, g.xform.m01, g.xform.m02, g.xform.m03);
    console.log(fields.join(' '));
  }
}

rhino3dm().then((rh) => {
  const command = process.argv[3];
  const args = process.argv.slice(4);
  if (command === 'read') {
    for (const file of args) readFile(rh, file);
  } else if (command === 'rewrite') {
    for (let i = 0; i + 1 < args.length; i += 2) {
      const model = rh.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(args[i])));
      if (!model) process.exit(3);
      fs.writeFileSync(args[i + 1], Buffer.from(model.toByteArrayOptions(writeOptions(rh))));
    }
  } else if (command === 'make') {
    const box = rh.Brep.createFromBox(new rh.Box(new rh.BoundingBox([0, 0, 0], [1, 2, 3])));
    const sphere = rh.Brep.createFromSphere(new rh.Sphere([0, 0, 0], 2));
    for (const [name, brep] of [['box', box], ['sphere', sphere]]) {
      const model = new rh.File3dm();
      model.objects().add(brep, null);
      fs.writeFileSync(path.join(args[0], name + '.3dm'), Buffer.from(model.toByteArrayOptions(writeOptions(rh))));
    }
  } else if (command === 'models') {
    for (const v of [2, 3, 4, 5, 6, 7, 8]) write(rh, cubeModel(rh), path.join(args[0], 'cube' + v + '.3dm'), v);
    for (const v of [4, 5, 6, 7, 8]) write(rh, blockModel(rh), path.join(args[0], 'block' + v + '.3dm'), v);
    for (const v of [4, 8]) write(rh, normalsModel(rh), path.join(args[0], 'normals' + v + '.3dm'), v);
    const m = new rh.File3dm();
    const layer = new rh.Layer();
    layer.name = 'Fixed';
    layer.id = '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0';
    m.layers().add(layer);
    write(rh, m, path.join(args[0], 'layerid.3dm'), 8);
  } else if (command === 'extrusions') {
    for (const v of [4, 5, 6, 7, 8]) {
      const m = new rh.File3dm();
      m.objects().add(rh.Extrusion.create(new rh.Circle([3, 4, 7], 1).toNurbsCurve(), 5, true), null);
      const pl = new rh.Polyline(5);
      for (const p of [[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0], [0, 0, 0]]) pl.add(p[0], p[1], p[2]);
      m.objects().add(rh.Extrusion.create(pl.toPolylineCurve(), 3, false), null);
      m.objects().add(rh.Extrusion.createPipeExtrusion(new rh.Cylinder(new rh.Circle(1), 2), 0.5, true, true), null);
      write(rh, m, path.join(args[0], 'extrusion' + v + '.3dm'), v);
    }
  } else if (command === 'summary') {
    for (const file of args) summary(rh, file);
  } else {
    console.error('unknown command ' + command);
    process.exit(2);
  }
});
