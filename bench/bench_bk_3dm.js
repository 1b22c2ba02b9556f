// The rhino3dm side of bench_bk_3dm: builds the closed box of 6 × N × N quads (as a B-rep made from
// the quad mesh, with the same faces, edges and vertices as ours), then times writing its model at
// version 4 (toByteArrayOptions) and reading the bytes back (fromByteArray), best of the runs.
// Usage: node bench_bk_3dm.js <folder holding node_modules/rhino3dm> <N> <runs>
// Prints "write MS", "read MS", "faces F" and "bytes B".
'use strict';
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

rhino3dm().then((rh) => {
  const N = Number(process.argv[3]);
  const runs = Number(process.argv[4]);
  const mesh = new rh.Mesh();
  const index = new Map();
  const vertex = (x, y, z) => {
    const k = x + ',' + y + ',' + z;
    if (!index.has(k)) index.set(k, mesh.vertices().add(x / N, y / N, z / N));
    return index.get(k);
  };
  // The same sides, in the same order and orientation, as the C++ side.
  const sides = [[2, 0, 1, 0], [2, N, 0, 1], [1, 0, 0, 2], [1, N, 2, 0], [0, 0, 2, 1], [0, N, 1, 2]];
  for (const [axis, value, a, b] of sides) {
    for (let p = 0; p < N; p++) {
      for (let q = 0; q < N; q++) {
        const c = [[0, 0], [1, 0], [1, 1], [0, 1]].map(([da, db]) => {
          const ijk = [0, 0, 0];
          ijk[axis] = value;
          ijk[a] = p + da;
          ijk[b] = q + db;
          return vertex(ijk[0], ijk[1], ijk[2]);
        });
        mesh.faces().addQuadFace(c[0], c[1], c[2], c[3]);
      }
    }
  }
  const model = new rh.File3dm();
  model.objects().add(rh.Brep.createFromMesh(mesh, false), null);
  const options = new rh.File3dmWriteOptions();
  options.version = 4;
  let bestWrite = Infinity, bestRead = Infinity, faces = 0, size = 0;
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    const bytes = model.toByteArrayOptions(options);
    const t1 = process.hrtime.bigint();
    const back = rh.File3dm.fromByteArray(bytes);
    const t2 = process.hrtime.bigint();
    faces = back.objects().get(0).geometry().faces().count;
    size = bytes.length;
    back.delete();
    bestWrite = Math.min(bestWrite, Number(t1 - t0) / 1e6);
    bestRead = Math.min(bestRead, Number(t2 - t1) / 1e6);
  }
  console.log('write ' + bestWrite);
  console.log('read ' + bestRead);
  console.log('faces ' + faces);
  console.log('bytes ' + size);
});
