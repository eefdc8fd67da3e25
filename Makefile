# `make run` and `make test` do everything on a fresh Debian machine: install what is
# missing, configure, build, then start Quillary or run every test.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test sanitize tsan clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run build/$(PRESET)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

sanitize:
	@$(MAKE) --no-print-directory PRESET=sanitize build
	@ctest --preset sanitize -j $(JOBS)

# The concurrency runtime and the code built on it, under ThreadSanitizer.
tsan:
	@$(MAKE) --no-print-directory PRESET=tsan build
	@ctest --preset tsan -j $(JOBS)

clean:
	rm -rf build
