// The rhino3dm side of bench_bk_3dm: reads the model of the file given (our body of the box), then
// times writing it at version 4 (toByteArrayOptions) and reading the bytes back (fromByteArray),
// best of the runs.
// Usage: node bench_bk_3dm.js <folder holding node_modules/rhino3dm> <file> <runs>
// Prints "write MS", "read MS", "faces F" and "bytes B".
// With "meshes <file> <runs>" instead: writes a model of 100 meshes of 100 x 100 quads with vertex
// normals at version 8 into the file and times reading those bytes (fromByteArray), best of the
// runs; prints "read MS", "faces F" (of all meshes) and "bytes B".
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

function meshes(rh, file, runs) {
  const n = 100;
  const mesh = new rh.Mesh();
  for (let j = 0; j <= n; j++)
    for (let i = 0; i <= n; i++) mesh.vertices().add(i / n, j / n, 0.1 * Math.sin(i * 0.3) * Math.cos(j * 0.2));
  for (let j = 0; j < n; j++)
    for (let i = 0; i < n; i++) {
      const a = j * (n + 1) + i;
      mesh.faces().addQuadFace(a, a + 1, a + n + 2, a + n + 1);
    }
  mesh.normals().computeNormals();
  const model = new rh.File3dm();
  for (let k = 0; k < 100; k++) model.objects().add(mesh, null);
  const options = new rh.File3dmWriteOptions();
  options.version = 8;
  const bytes = model.toByteArrayOptions(options);
  fs.writeFileSync(file, Buffer.from(bytes));
  let best = Infinity, faces = 0;
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    const back = rh.File3dm.fromByteArray(bytes);
    const t1 = process.hrtime.bigint();
    faces = 0;
    for (let k = 0; k < back.objects().count; k++) faces += back.objects().get(k).geometry().faces().count;
    back.delete();
    best = Math.min(best, Number(t1 - t0) / 1e6);
  }
  console.log('read ' + best);
  console.log('faces ' + faces);
  console.log('bytes ' + bytes.length);
}

rhino3dm().then((rh) => {
  if (process.argv[3] === 'meshes') {
    meshes(rh, process.argv[4], Number(process.argv[5]));
    return;
  }
  const model = rh.File3dm.fromByteArray(new Uint8Array(fs.readFileSync(process.argv[3])));
  if (!model || model.objects().count !== 1) process.exit(3);
  const runs = Number(process.argv[4]);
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
