# `make run` and `make test` do everything on a fresh Debian machine: install what is
# missing, configure, build, then start Quillary or run every test.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test test-under-load bench sanitize tsan fuzz clean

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

# The suite RUNS times beside a processor load, counting the tests that failed (HACKING.md):
# `make test-under-load RUNS=20 CPUS=0,1` shares two processors between the suite and the load;
# `make test-under-load RUNS=50 COPIES=4 CPUS=0,1 TESTS='^Suite\.Test$$'` runs four copies of
# one test at a time there.
RUNS ?= 10
test-under-load: build
	@scripts/test-under-load -n $(RUNS) -b build/$(PRESET) $(if $(CPUS),-c $(CPUS)) \
	  $(if $(COPIES),-k $(COPIES)) $(if $(TESTS),-R '$(TESTS)')

# Latency against alttab, memory over many activations and the idle cost, on a private
# display; prints the report and keeps it in the build directory. Not part of `make test`.
bench: build
	@build/$(PRESET)/bench/quillary_bench build/$(PRESET)/bench-report.txt
	@for b in build/$(PRESET)/bench/library/*; do \
	  [ -x "$$b" ] || continue; "$$b" | tee -a build/$(PRESET)/bench-report.txt || exit 1; \
	done

sanitize:
	@$(MAKE) --no-print-directory PRESET=sanitize build
	@ctest --preset sanitize -j $(JOBS)

# The concurrency runtime and the code built on it, under ThreadSanitizer.
tsan:
	@$(MAKE) --no-print-directory PRESET=tsan build
	@ctest --preset tsan -j $(JOBS)

# Every fuzz target for a fixed number of inputs from the seeds kept beside it (clang, libFuzzer).
fuzz:
	@$(MAKE) --no-print-directory PRESET=fuzz build
	@ctest --preset fuzz -j $(JOBS)

clean:
	rm -rf build
