# The project's everyday commands. See README.md.
BUILD   ?= build
PREFIX  ?= $(CURDIR)/install
JOBS    ?= $(shell nproc)
GEN     := -G Ninja
# ccache keys on paths relative to the checkout, so fresh clones reuse earlier compiles.
export CCACHE_BASEDIR := $(CURDIR)
# Debug information names the compiling folder; without this, ccache keys on it too and a checkout
# in another folder compiles everything again.
export CCACHE_NOHASHDIR := 1

.PHONY: all deps test-deps configure configure-tests build build-tests install demo test asan bench fuzz clean

# Installs what is missing, builds the libraries, plug-ins, programs and examples (no tests),
# installs them into $(PREFIX), and runs the ray-tracing demo.
all: install demo

demo: build
	@cd $(BUILD) && ./examples/render_demo
	@echo "picture: $(BUILD)/render_demo.png"

# The Debian packages of the build; with --tests also the reference tools and sample data that
# only the tests use.
deps:
	@bash scripts/install-deps.sh
test-deps:
	@bash scripts/install-deps.sh --tests

# True when $(BUILD) is configured with $(PREFIX) and the cache line $(1). Once configured, the
# build tool re-runs CMake by itself when a CMakeLists.txt or the set of sources changes.
configured = [ -f $(BUILD)/build.ninja ] && grep -qxF 'CMAKE_INSTALL_PREFIX:PATH=$(PREFIX)' $(BUILD)/CMakeCache.txt && grep -qxF '$(1)' $(BUILD)/CMakeCache.txt

# One build folder serves `make` and `make test`: switching between them only adds or drops the
# test programs' rules, so nothing already built is built again.
configure: deps
	@$(call configured,ZARVIK_BUILD_TESTS:BOOL=OFF) || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZARVIK_BUILD_TESTS=OFF >/dev/null

configure-tests: test-deps
	@$(call configured,ZARVIK_BUILD_TESTS:BOOL=ON) || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZARVIK_BUILD_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-tests: configure-tests
	@cmake --build $(BUILD) -j $(JOBS)

install: build
	@cmake --install $(BUILD) >/dev/null
	@echo "installed into $(PREFIX)"

# Builds everything `make` builds and the tests, and runs the tests.
test: build-tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

asan: test-deps
	@cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DZARVIK_SANITIZE=ON -DZARVIK_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

# Installs the benchmarks' peers, builds every benchmark and runs them one after the other.
# Not part of the default build: run it before committing a change to an interface that a
# benchmark uses.
bench:
	@bash scripts/install-deps.sh --bench
	@$(call configured,ZARVIK_BUILD_BENCH:BOOL=ON) || cmake -S . -B $(BUILD) $(GEN) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZARVIK_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# libFuzzer targets under ASan/UBSan (clang), then the generated seeds (fuzz/corpus/*/gen_*)
# written again by fuzz/seedgen, then every target run once over its seeds: the build fails when a
# target's seeds reach nothing that a single zero byte does not (fuzz/check_seeds.sh). Run one
# (on a copy of its seeds):
#   ASAN_OPTIONS=verify_asan_link_order=0 build-fuzz/fuzz/fuzz_NAME CORPUS_COPY -max_total_time=300
# Leak detection stays on (libFuzzer's default): an input that leaks fails the run. Do not add
# detect_leaks=0 to ASAN_OPTIONS or -detect_leaks=0 to the run.
fuzz:
	@EXTRA_PACKAGES=clang bash scripts/install-deps.sh
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVIK_SANITIZE=ON -DZARVIK_FUZZ=ON -DZARVIK_BUILD_TESTS=OFF -DZARVIK_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@ASAN_OPTIONS=verify_asan_link_order=0 cmake --build build-fuzz --target fuzz_seeds
	@ASAN_OPTIONS=verify_asan_link_order=0 bash fuzz/check_seeds.sh build-fuzz/fuzz fuzz/corpus $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(PREFIX)
