// The rhino3dm side of bench_bk_3dm: reads the model of the file given (our body of the box), then
// times writing it at version 4 (toByteArrayOptions) and reading the bytes back (fromByteArray),
// best of the runs.
// Usage: node bench_bk_3dm.js <folder holding node_modules/rhino3dm> <file> <runs>
// Prints "write MS", "read MS", "faces F" and "bytes B".
'use strict';
const fs = require('fs');
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

rhino3dm().then((rh) => {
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
