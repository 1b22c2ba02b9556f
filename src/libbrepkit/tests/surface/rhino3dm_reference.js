// Writes reference evaluations of a fixed table of surfaces made with the rhino3dm package: one
// line per sample, "surface u v" followed by the point, the normal and the frame's origin and
// three axes. Usage: node rhino3dm_reference.js <folder holding node_modules/rhino3dm>
'use strict';
const path = require('path');
const rhino3dm = require(path.join(process.argv[2], 'node_modules', 'rhino3dm'));

// The control net shared with the test: point (i, j) and, when rational, its weight.
function net(i, j) {
  return [i + 0.2 * j, j - 0.1 * i * i, Math.sin(1.3 * i) * Math.cos(0.7 * j) + 0.1 * i * j];
}
function weight(i, j) {
  return 1.0 + 0.25 * ((i + 2 * j) % 5);
}

function nurbs(m, rational, knots) {
  const n = knots.length - 2;
  const s = m.NurbsSurface.create(3, rational, 4, 4, n, n);
  for (let k = 0; k < knots.length; k++) {
    s.knotsU().set(k, knots[k]);
    s.knotsV().set(k, knots[k]);
  }
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      const p = net(i, j);
      const w = rational ? weight(i, j) : 1.0;
      s.points().set(i, j, [p[0] * w, p[1] * w, p[2] * w, w]);
    }
  }
  return s;
}

rhino3dm().then((m) => {
  const table = [
    ['bicubic', nurbs(m, false, [0, 0, 0, 1, 1, 1])],
    ['rational', nurbs(m, true, [0, 0, 0, 1, 1, 1])],
    ['two-span', nurbs(m, true, [0, 0, 0, 0.5, 1, 1, 1])],
    ['revolved', m.RevSurface.create(new m.LineCurve([2, 0, 0], [1, 0, 3]),
                                     new m.Line([0, 0, 0], [0, 0, 1]), 0, 2 * Math.PI)],
  ];
  const out = [];
  for (const [name, s] of table) {
    const du = s.domain(0), dv = s.domain(1);
    for (let a = 1; a < 8; a++) {
      for (let b = 1; b < 8; b++) {
        const u = du[0] + (du[1] - du[0]) * a / 8, v = dv[0] + (dv[1] - dv[0]) * b / 8;
        const p = s.pointAt(u, v), n = s.normalAt(u, v);
        const f = s.frameAt(u, v);
        const plane = Array.isArray(f) ? f[1] : f;
        const values = [p[0], p[1], p[2], n[0], n[1], n[2]]
          .concat(plane.origin, plane.xAxis, plane.yAxis, plane.zAxis);
        out.push([name, u, v].concat(values.map((x) => x.toPrecision(17))).join(' '));
      }
    }
  }
  process.stdout.write(out.join('\n') + '\n');
});
