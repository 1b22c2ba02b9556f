// Reads and writes 3dm files with the rhino3dm package for the archive tests.
// Usage: node rhino3dm_3dm.js <folder holding node_modules/rhino3dm> <command> <files...>
//   read FILE...       one "file" line per file, then per object an "object" line (identifier,
//                      name, layer name, colour, colour source, kind, and for B-reps the face,
//                      edge and vertex counts, solidity and validity), "face" lines with points
//                      on a 5 x 5 grid of each face and "edge" lines with points at 5 parameters
//                      of each edge; "unreadable" when the package cannot read the file
//   rewrite IN OUT...  reads each IN and writes it again at version 4 into the OUT after it
//   make DIR           writes box.3dm (a box of 1 x 2 x 3) and sphere.3dm (radius 2) at version 4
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
    }
    console.log('object ' + fields.join(' '));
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
  } else {
    console.error('unknown command ' + command);
    process.exit(2);
  }
});
