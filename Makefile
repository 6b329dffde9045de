# make run   installs what is missing, builds, makes the sample image and opens the window on it
# make test  installs what is missing, builds with sanitizers and runs every test through CTest
JOBS ?= $(shell nproc)
SAMPLE := build/sample/sample.bin

.PHONY: all bootstrap build release test run sample bench fuzz clean

all: release

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

release: bootstrap
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset test

$(SAMPLE): release
	@mkdir -p build/sample
	build/release/make_sample_image $(SAMPLE)

sample: $(SAMPLE)

run: release sample
	@scripts/run-window $(SAMPLE)

bench: release
	@for b in bench/*.sh; do echo "== $$b"; bash $$b || exit 1; done

clean:
	rm -rf build
