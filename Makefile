# Quick start: `make run` builds and starts the program; `make test` builds
# and runs every test (installing what the tests need first).

SHELL := /bin/bash

FUZZ_SECONDS ?= 20
STRESS_RUNS ?= 20
STRESS_JOB_RUNS ?= 300

.PHONY: run build test stress deps fuzz screenshots clean

# The program alone, without the tests and what they need, in its own
# build folder so that the release workflow's configuration is left alone.
run: build
	./build/run/app/lexvocab

build:
	cmake --preset release -B build/run -DLEXVOCAB_TESTS=OFF >/dev/null
	cmake --build build/run

# The sanitizer build runs every test; then the release workflow builds the
# static binary, runs every test on it again and makes and checks the .deb.
test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --workflow --preset release
	$(MAKE) --no-print-directory fuzz

# The end-to-end tests many times over, in both builds, on every core and on
# one, idle and loaded: STRESS_RUNS runs of each test, STRESS_JOB_RUNS of the
# job-control ones, whose races hide best.
stress: deps
	cmake --preset release >/dev/null
	cmake --build --preset release
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	tools/stress.sh $(STRESS_RUNS) $(STRESS_JOB_RUNS)

# The libFuzzer targets need clang; each runs for a bounded time on a
# scratch copy of its seed corpus.
fuzz:
	@if ! command -v clang++ >/dev/null; then echo "fuzz: clang++ not found, skipped"; exit 0; fi; \
	set -e; \
	cmake --preset fuzz >/dev/null; \
	cmake --build --preset fuzz; \
	for target in build/fuzz/fuzz/fuzz_*; do \
	  name=$${target##*/fuzz_}; \
	  work=build/fuzz/corpus-work/$$name; \
	  rm -rf $$work; mkdir -p $$work; \
	  if [ -d fuzz/corpus/$$name ]; then cp -r fuzz/corpus/$$name/. $$work/; fi; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$work 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

deps:
	@tools/install-deps.sh

# The pictures in docs/screenshots: the program, as built by the debug preset,
# driven on an 80x25 pseudo-terminal by tools/screenshot.
screenshots: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug --target lexvocab
	cmake -S tools/screenshot -B build/screenshot -G Ninja >/dev/null
	cmake --build build/screenshot
	build/screenshot/screenshot build/debug/app/lexvocab docs/screenshots

clean:
	rm -rf build
