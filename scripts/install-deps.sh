#!/usr/bin/env bash
# Installs, only when missing, the Debian packages the build and the demo need. With --tests it
# also installs the reference tools and sample data that only the tests use; with --bench, those
# and the peers the benchmarks under bench/ compare with.
# Idempotent and quick when everything is present.
#   scripts/install-deps.sh            libraries, plug-ins, programs, demo   (make)
#   scripts/install-deps.sh --tests    the same and the tests' tools and data (make test)
#   scripts/install-deps.sh --bench    the same and the benchmarks' peers    (make bench)
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config ccache
  libxxhash-dev liblmdb-dev uuid-dev libre2-dev liblz4-dev libgmp-dev
  libeigen3-dev libhowardhinnant-date-dev
  libnanoflann-dev libpolyclipping-dev
  libpng-dev zlib1g-dev
  libjpeg62-turbo-dev libnetpbm-dev nlohmann-json3-dev
  # The glTF reader: tinygltf, and libdraco for meshes compressed with KHR_draco_mesh_compression.
  libtinygltf-dev libstb-dev libdraco-dev
  # The Asset Importer plug-in: assimp, and pugixml for the NURBS nodes of X3D files (Debian's
  # assimp does not bring it).
  libassimp-dev libpugixml-dev
  # The display back-ends: OSMesa and the OpenGL headers for the off-screen rasteriser,
  # stb_truetype and the DejaVu fonts for its text, Tcl for the interpreter results of the
  # PostScript and plot back-ends.
  libosmesa6-dev libgl-dev fonts-dejavu-core tcl8.6-dev
  # Bullet, whose double-precision build the simulation links (pkg-config module bullet-float64).
  libbullet-dev
  # The window-system display back-ends: Tk, X11 and its extensions, GLX and GLU.
  tk8.6-dev libx11-dev libxext-dev libxi-dev libxrender-dev libglu1-mesa-dev
  # The Tcl binding: Tcl and Tk with the Itcl, Itk and Iwidgets packages and Tktable that it
  # loads at start-up, and the tclsh it loads into.
  itcl3-dev itk3-dev iwidgets4 tk-table tcl
  # GDAL for the terrain reader's plug-in.
  libgdal-dev
  # The reference renderer: Embree 3 and TBB beneath its rendering layer, Qt 6 Gui for the PNG
  # writer and tinyobjloader for OBJ scenes.
  libembree-dev libtbb-dev qt6-base-dev libtinyobjloader-dev
  # The mesh plug-in's exterior-face classification hands faces to its workers through
  # moodycamel's lock-free queue.
  libconcurrentqueue-dev
)
# Used by the tests only: GoogleTest, the reference tools the tests compare with and the sample
# files they read.
test_packages=(
  libgtest-dev libgmock-dev
  # Reference tools the tests run when present: qconvex for the convex hull, GNU plot for
  # the plot-file writer.
  qhull-bin plotutils
  # jq, with which the lint tests and the edit command's tests read back the JSON they print.
  jq
  # The image library's tests: netpbm's tools and sample pictures, pngcheck, libjpeg's djpeg,
  # the textures of the Asset Importer test models, and apngdis to split animated PNGs.
  netpbm pngcheck libjpeg-turbo-progs assimp-testmodels apngdis
  # The texture shaders' tests and shade_demo's surfaces and projection: ImageMagick's convert
  # turns a JPEG of the Asset Importer test models into the raw RGB image they read; the
  # reference renderer's tests check its PNG with it.
  imagemagick
  # The display library's tests: the small palette PNG of the git web front end.
  git
  # FFTW, the reference of the Fourier transform tests (and the peer of their benchmark); it is
  # linked into those tests and benchmark only, never into a library.
  libfftw3-dev
  # CGAL, the oracle of the mesh booleans' randomised test (and the peer of their benchmark);
  # linked into that test and the benchmark only.
  libcgal-dev
  # The conversion plug-ins' tests: sample STL and PLY files (with the Asset Importer models),
  # and meshio and the Asset Importer's tool, which read back what the writers wrote.
  openscad-testing-data admesh python3-meshio assimp-utils
  # view3dscene's tovrmlx3d, which reads back what the VRML writer wrote.
  view3dscene
  # Ghostscript renders the PostScript of the display back-ends in their tests.
  ghostscript
  # The window-system back-ends' and the Tcl binding's tests run a virtual X server with Mesa's
  # software GLX, the "9x15" bitmap fonts and glxinfo.
  xvfb libgl1-mesa-dri xfonts-base x11-utils mesa-utils
  # The capture commands' tests read their PNG images back with Pillow and load gitweb's logo.
  python3-pil gitweb
  # GDAL's tools read back what the terrain reader's tests expect.
  gdal-bin
  # Node.js with its npm, which installs rhino3dm: the tests and the 3dm benchmark read 3dm
  # files back with it.
  nodejs
)
# Sample files of packages the tests read but need not install: unpacked under this folder.
sample_dir=/var/cache/zarvik-samples
# r-cran-terra's elevation raster (elev.tif), read by the GDAL reader's tests; the mesh readers'
# real files: KiCad's demo parts (VRML polygons), Minetest's game models (OBJ and B3D) and
# glmark2's benchmark models (3DS and OBJ), CGAL's demo meshes (OFF, some wound inwards) and Sweet
# Home 3D's furniture (OBJ polygons with coincident corners, in zip archives).
sample_debs=(r-cran-terra kicad-demos minetest-data glmark2-data libcgal-demo sweethome3d-furniture)
# npm packages the tests read files back with, installed below this folder (CMake's ZARVIK_NPM_DIR).
npm_dir=$sample_dir/npm
# Used by bench/ only: Google Benchmark and the peers it compares with.
bench_packages=(
  libbenchmark-dev
  libcgal-dev
  libqhull-dev
  libopenmesh-dev
  libsisl-dev
  libembree-dev
  libocct-modeling-data-dev
  libocct-modeling-algorithms-dev
  libopenvdb-dev
  povray
  # netpbm's library and its pnmtorle and rletopnm programs, beside libpng and libjpeg-turbo,
  # for the image codecs
  libnetpbm-dev netpbm
  # MagickCore (ImageMagick 6) for the image operations, beside netpbm's pamflip
  libmagickcore-6.q16-dev
  # the Asset Importer, which the mesh import benchmark compares with
  libassimp-dev
  # the LZ4 command-line tool, whose own benchmark (lz4 -b) the preparation cache's decoding
  # is compared with
  lz4
)

with_tests=0
with_bench=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    --bench) with_tests=1; with_bench=1 ;;
    *) echo "install-deps: unknown option $arg (known: --tests, --bench)" >&2; exit 2 ;;
  esac
done
if [ $with_tests -eq 1 ]; then packages+=("${test_packages[@]}"); fi
if [ $with_bench -eq 1 ]; then packages+=("${bench_packages[@]}"); fi
# Extra packages for optional targets (e.g. clang for the fuzzers), as a space-separated list.
if [ -n "${EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
fetch_samples() {
  for deb in "${sample_debs[@]}"; do
    [ -d "$sample_dir/$deb" ] && continue
    tmp=$(mktemp -d)
    if (cd "$tmp" && apt-get download -qq "$deb" >/dev/null 2>&1); then
      $SUDO mkdir -p "$sample_dir/$deb"
      $SUDO dpkg-deb -x "$tmp"/*.deb "$sample_dir/$deb"
    else
      echo "install-deps: could not download $deb; the tests that read its files skip" >&2
    fi
    rm -rf "$tmp"
  done
}
fetch_npm_peers() {
  [ -f "$npm_dir/.rhino3dm-ready" ] && return
  if ! $SUDO sh "$(dirname "$0")/install-rhino3dm.sh" "$npm_dir"; then
    echo "install-deps: could not install rhino3dm into $npm_dir; the tests that read 3dm files back with it skip" >&2
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

fetch_test_data() {
  if [ $with_tests -eq 1 ]; then
    fetch_samples
    fetch_npm_peers
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  fetch_test_data
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fetch_test_data
