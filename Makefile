# make run   installs what is missing, builds, makes the sample image and opens the window on it
# make test  installs what is missing, builds with sanitizers and runs every test through CTest
# make package  builds the release programs and the Debian package build/release/zelmor_<version>_<arch>.deb
# make web      builds the page into build/web: the core in WebAssembly (Debian's emscripten), its
#               libraries (gettext's PO reader among them) built from Debian's source packages and
#               cached in ~/.cache/zelmor-web
# make web-serve  builds the page and serves it on http://127.0.0.1:8000/
JOBS ?= $(shell nproc)
SAMPLE := build/sample/sample.bin

.PHONY: all bootstrap build release test run sample bench hostile fuzz package clean web web-serve

all: release

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

release: bootstrap
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: build web
	ctest --preset test

$(SAMPLE): release
	@mkdir -p build/sample
	build/release/make_sample_image $(SAMPLE)

sample: $(SAMPLE)

package: release
	cmake --build --preset release --target package

# One line per step; a step's log only when it fails (scripts/run-window).
run:
	@JOBS=$(JOBS) scripts/run-window $(SAMPLE)

# make fuzz  (not part of make test) builds the libFuzzer targets with clang 16 and runs
#            each for FUZZ_SECONDS (60) seconds; prints executions, executions per second,
#            coverage of the seeds, at the start and at the end, and findings per target
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/bootstrap --fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
	  -DZELMOR_FUZZ=ON -DZELMOR_GUI=OFF -DZELMOR_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run_all.sh

bench: release web
	@for b in $(filter-out bench/lib.sh,$(wildcard bench/*.sh)); do echo "== $$b"; bash $$b || exit 1; done

# make hostile  (also run by make bench) the command line against hostile inputs and targets:
#               exit status, wall time and peak memory per case, each within 10 s and 512 MiB
hostile: release
	bash bench/hostile.sh

WEB_OUT := $(CURDIR)/build/web
export NODE_PATH := /usr/share/nodejs
web:
	@scripts/bootstrap --web
	@mkdir -p build && deps=$$(web/deps/build-deps) && gettextpo=$$(web/deps/build-gettextpo) && \
	  emcmake cmake -S web -B build/web-build -DCMAKE_BUILD_TYPE=Release -DZELMOR_WEB_DEPS=$$deps \
	    -DZELMOR_WEB_GETTEXTPO=$$gettextpo \
	    -DZELMOR_WEB_OUTPUT=$(WEB_OUT) >build/web-configure.log 2>&1 || { cat build/web-configure.log; exit 1; }
	cmake --build build/web-build -j $(JOBS)

web-serve: web
	node web/serve.js $(WEB_OUT) 8000

clean:
	rm -rf build
