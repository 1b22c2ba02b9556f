# Figures of a mesh file as an independent reader (meshio) sees it: triangles (polygons cut as
# fans, degenerate ones aside: corners at one place, or all on a line), signed volume, bounding
# box of the points the faces use, and area.
import sys
import meshio
import numpy as np

mesh = meshio.read(sys.argv[1])
pts = np.asarray(mesh.points, dtype=float)[:, :3]
tris = []
for block in mesh.cells:
    if block.type in ("triangle", "quad", "polygon") or block.type.startswith("polygon"):
        for face in np.asarray(block.data):
            for k in range(1, len(face) - 1):
                tris.append((face[0], face[k], face[k + 1]))
tris = np.asarray(tris, dtype=np.int64).reshape(-1, 3)
a, b, c = pts[tris[:, 0]], pts[tris[:, 1]], pts[tris[:, 2]]
cross = np.linalg.norm(np.cross(b - a, c - a), axis=1)
span = np.linalg.norm(b - a, axis=1) * np.linalg.norm(c - a, axis=1)
same = cross <= 1e-12 * span
volume = np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0
used = pts[np.unique(tris)] if len(tris) else np.zeros((1, 3))
lo, hi = used.min(axis=0), used.max(axis=0)
area = cross.sum() / 2.0
print(int((~same).sum()), repr(volume), *map(repr, lo), *map(repr, hi), repr(area))
