#!/usr/bin/env python3
"""Reads a model with the Asset Importer's own tool and prints what it holds.

    mesh_oracle.py MODEL

The tool exports the model, node placements applied and faces cut into triangles, to an STL file
that numpy reads. Prints one line: "triangles volume xmin ymin zmin xmax ymax zmax", where
triangles counts the triangles of non-zero area and of a height above single-precision rounding,
and volume is the signed volume they enclose with the origin. Exits 1, printing why, when the
tool cannot read the model.
"""
import os
import resource
import subprocess
import sys
import tempfile

import numpy as np


def read_ascii_stl(path):
    # The tool writes points and lines as facets of one or two corners: only triangles count.
    tris, loop = [], []
    with open(path, "rb") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == b"outer":
                loop = []
            elif words[0] == b"vertex" and len(words) == 4:
                loop.append([float(w) for w in words[1:]])
            elif words[0] == b"endloop" and len(loop) == 3:
                tris.append(loop)
    return np.array(tris, dtype=np.float64).reshape(-1, 3, 3)


def measure(tris):
    if len(tris) == 0:
        return 0, 0.0, [0.0] * 6
    a, b, c = tris[:, 0], tris[:, 1], tris[:, 2]
    cross = np.cross(b - a, c - a)
    area2 = np.linalg.norm(cross, axis=1)
    pts = tris.reshape(-1, 3)
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    size = float(np.linalg.norm(hi - lo))
    # A triangle whose height is within the rounding of single-precision coordinates is
    # degenerate: the tool places the vertices in single precision, and three corners on a line
    # come out of it a rounding apart.
    reach = max(size, float(np.abs(pts).max()))
    longest = np.max(np.linalg.norm(tris - np.roll(tris, 1, axis=1), axis=2), axis=1)
    keep = (area2 > 1e-12 * size * size) & (area2 > 4 * 2.0 ** -23 * reach * longest)
    volume = float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0)
    return int(keep.sum()), volume, list(lo) + list(hi)


# The tool's address space: a damaged file (assimp's own OutOfMemory.off) makes it grow to many
# gigabytes, which on a small machine would end tests that run beside it.
TOOL_MEMORY = 4 << 30


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (TOOL_MEMORY, TOOL_MEMORY))


def main():
    model = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "model.stl")
        run = subprocess.run(["assimp", "export", model, out, "-ptv", "-tri"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120,
                             preexec_fn=limit_memory)
        if run.returncode != 0 or not os.path.exists(out):
            print("assimp cannot read %s" % model)
            return 1
        tris = read_ascii_stl(out)
        if not np.isfinite(tris).all():
            print("the model holds coordinates that are not finite")
            return 1
        count, volume, box = measure(tris)
    print(count, repr(volume), " ".join(repr(v) for v in box))
    return 0


if __name__ == "__main__":
    sys.exit(main())
