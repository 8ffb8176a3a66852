# Quick start: `make run` builds and starts the program (installing what the
# build needs first); `make test` builds and runs every test (installing what
# the tests need first).

SHELL := /bin/bash

FUZZ_SECONDS ?= 20
STRESS_RUNS ?= 20
STRESS_JOB_RUNS ?= 300

.PHONY: run build build-deps install-home uninstall-home test windows windows-release lint stress deps fuzz screenshots clean

# The program alone, without the tests and what they need, in its own
# build folder so that the release workflow's configuration is left alone.
run: build
	./build/run/app/lexvocab

build: build-deps
	cmake --preset release -B build/run -DLEXVOCAB_TESTS=OFF >/dev/null
	cmake --build build/run

# The program, its manual and its documents in ~/.local (or HOME_PREFIX).
# The folders the install is about to make are noted first, so that the
# uninstall takes out those of them, and only those, that it leaves empty:
# the install is made once into a staging folder (DESTDIR), and every folder
# there that is missing from the real tree is one the install will make.
HOME_PREFIX ?= $(HOME)/.local
HOME_STAGE := $(CURDIR)/build/home/stage
install-home: build-deps
	cmake --preset release -B build/home -DLEXVOCAB_TESTS=OFF >/dev/null
	cmake --build build/home
	@rm -rf "$(HOME_STAGE)"
	@DESTDIR="$(HOME_STAGE)" cmake --install build/home --prefix "$(HOME_PREFIX)" >/dev/null
	@cd "$(HOME_STAGE)" && find . -mindepth 1 -type d | while IFS= read -r d; do \
	  [ -d "$${d#.}" ] || printf '%s\n' "$${d#.}"; done >>../made_folders.txt
	@rm -rf "$(HOME_STAGE)"
	cmake --install build/home --prefix "$(HOME_PREFIX)" --strip

# Deeper folders sort after the folder they are in, so in reverse each is
# removed before its parent.
uninstall-home:
	xargs -d '\n' rm -f -- <build/home/install_manifest.txt
	@if [ -f build/home/made_folders.txt ]; then \
	  sort -ru build/home/made_folders.txt | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty --; \
	  rm build/home/made_folders.txt; \
	fi

# The sanitizer build runs every test; clang builds and runs them again, so
# the code stays portable between compilers; the portable build compiles only
# the POSIX fallbacks of the Linux-only calls and runs every test that does
# not need Linux itself (ctest labels "linux-..."), as on another system;
# then those that need only Linux's /proc run against it too, since they
# cover the fallback of the input watch during a stuck word-file step
# (tests/e2e/CMakeLists.txt and tests/console/CMakeLists.txt say which need
# what). Then the Windows build runs its tests under wine (make windows);
# then the release workflow
# builds the static binary, runs the tests on it again (all but the two that
# crash on demand, which only the test builds can) and makes and checks the
# .deb; and the Windows release, lexvocab.exe, with its size. Both this
# and the stress run check at the end that the runner's home holds the same
# entries as before (tools/same-home.sh).
HOME_ENTRIES := build/home-entries.txt
test: deps
	@tools/same-home.sh record $(HOME_ENTRIES)
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang
	cmake --preset portable
	cmake --build --preset portable
	ctest --preset portable
	ctest --test-dir build/portable -L linux-proc --output-on-failure
	$(MAKE) --no-print-directory windows
	$(MAKE) --no-print-directory lint
	cmake --workflow --preset release
	$(MAKE) --no-print-directory windows-release
	$(MAKE) --no-print-directory fuzz
	@tools/same-home.sh compare $(HOME_ENTRIES)

# The Windows build, cross-compiled with mingw-w64, and its tests under
# wine: its prefix, and the socket folder of its server, in build/windows/wine
# (tests/wine/CMakeLists.txt), the server ended after the last test. The
# sanitizer build's wine_console_e2e drives its console on a pty.
windows: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan --target wine_console_e2e wine_program_e2e
	cmake --preset windows -DLEXVOCAB_HOST_BUILD=$(CURDIR)/build/asan
	cmake --build --preset windows
	ctest --preset windows

# The release's Windows program: lexvocab.exe, one static file for Windows
# 10 and later (its tests are the windows target's, on the debug build).
windows-release: deps
	cmake --preset windows-release >/dev/null
	cmake --build --preset windows-release
	@echo "windows-release: build/windows-release/app/lexvocab.exe, $$(stat -c %s build/windows-release/app/lexvocab.exe) bytes"

# The end-to-end tests many times over, in both builds (and the Windows
# program's sessions under wine), on every core and on
# one, idle and loaded: STRESS_RUNS runs of each test, STRESS_JOB_RUNS of the
# job-control ones, whose races hide best.
stress: deps
	@tools/same-home.sh record $(HOME_ENTRIES)
	cmake --preset release >/dev/null
	cmake --build --preset release
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	$(MAKE) --no-print-directory windows
	tools/stress.sh $(STRESS_RUNS) $(STRESS_JOB_RUNS)
	@tools/same-home.sh compare $(HOME_ENTRIES)

# The libFuzzer targets need clang; each runs for a bounded time on a
# scratch copy of its seed corpus. Their preset optimises (-O2, as libFuzzer
# advises; a Debug build, so nothing is compiled out) and makes every
# sanitizer report fatal, so the run stops on undefined behaviour too.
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

# clang-format's check of every C and C++ file against .clang-format, then
# clang-tidy (checks chosen in .clang-tidy) and cppcheck over the compile
# databases of the clang build (program and tests) and of the fuzz targets;
# any finding fails. cppcheck's false findings are listed, with reasons, in
# tools/cppcheck-suppressions.txt.
LINT_DATABASES := build/clang build/fuzz
SOURCE_DIRS := app bench console forms fuzz tests tools wordfile
lint:
	find $(SOURCE_DIRS) -name '*.cpp' -o -name '*.h' -o -name '*.c' | xargs clang-format --dry-run -Werror
	cmake --preset clang >/dev/null
	cmake --preset fuzz >/dev/null
	run-clang-tidy-14 -quiet -p build/clang >build/clang/clang-tidy.log 2>&1 || { grep -E 'warning:|error:' -A3 build/clang/clang-tidy.log; exit 1; }
	run-clang-tidy-14 -quiet -p build/fuzz '$(CURDIR)/fuzz/' >build/fuzz/clang-tidy.log 2>&1 || { grep -E 'warning:|error:' -A3 build/fuzz/clang-tidy.log; exit 1; }
	@for db in $(LINT_DATABASES); do \
	  mkdir -p $$db/cppcheck; \
	  cppcheck --project=$$db/compile_commands.json --cppcheck-build-dir=$$db/cppcheck --std=c++20 \
	    --enable=warning,performance,portability --library=posix --library=googletest \
	    --suppressions-list=tools/cppcheck-suppressions.txt --inline-suppr --error-exitcode=1 -q -j "$$(nproc)" \
	    || exit 1; \
	done
	@echo "lint: clang-format, clang-tidy and cppcheck found nothing"

deps:
	@tools/install-deps.sh

build-deps:
	@tools/install-deps.sh --build-only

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
