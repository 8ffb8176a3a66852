# Quick start: `make run` builds and starts the program; `make test` builds
# and runs every test (installing what the tests need first).

SHELL := /bin/bash

FUZZ_SECONDS ?= 20

.PHONY: run build test deps fuzz clean

run: build
	./build/release/app/lexvocab

build:
	cmake --preset release -DLEXVOCAB_TESTS=OFF >/dev/null
	cmake --build --preset release

test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	$(MAKE) --no-print-directory fuzz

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

clean:
	rm -rf build
