# `make run` and `make test` do everything on a fresh Debian machine: install what is
# missing, configure, build, then start Quillary or run every test.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test bench sanitize tsan clean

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

# Latency against alttab, memory over many activations and the idle cost, on a private
# display; prints the report and keeps it in the build directory. Not part of `make test`.
bench: build
	@build/$(PRESET)/bench/quillary_bench build/$(PRESET)/bench-report.txt

sanitize:
	@$(MAKE) --no-print-directory PRESET=sanitize build
	@ctest --preset sanitize -j $(JOBS)

# The concurrency runtime and the code built on it, under ThreadSanitizer.
tsan:
	@$(MAKE) --no-print-directory PRESET=tsan build
	@ctest --preset tsan -j $(JOBS)

clean:
	rm -rf build
