// The peer of `facetize plate.r p.bot` run as a whole process: manifold-3d (from npm, found
// through NODE_PATH) makes the 100 x 100 x 10 plate less the union of K x K through cylinders of
// the given number of sides, and prints the result's triangle count. MANIFOLD_JS names the
// package's manifold.js.
//
//   MANIFOLD_JS=/tmp/npm/node_modules/manifold-3d/manifold.js node plate_manifold.mjs K SIDES
const k = Number(process.argv[2] || 2), sides = Number(process.argv[3] || 24);
const factory = (await import(process.env.MANIFOLD_JS)).default;
const wasm = await factory();
wasm.setup();
const { Manifold } = wasm;
const pitch = 100 / k, r = 0.3 * pitch;
const holes = [];
for (let i = 0; i < k; i++)
    for (let j = 0; j < k; j++)
        holes.push(Manifold.cylinder(12, r, r, sides).translate([pitch * (i + 0.5), pitch * (j + 0.5), -1]));
const plate = Manifold.cube([100, 100, 10]).subtract(Manifold.union(holes));
console.log(`triangles ${plate.numTri()} volume ${plate.volume().toFixed(3)}`);
