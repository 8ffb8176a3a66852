#!/usr/bin/env bash
# Runs the end-to-end tests over and over to shake out races: in the
# release and the sanitizer builds, on every core and pinned to one, with
# the machine idle and then loaded by busy loops. Each pass repeats every
# test until it fails or has run its count; the summary counts the passes
# that failed, and their logs are kept.
#
# Usage: tools/stress.sh SUITE_RUNS JOB_CONTROL_RUNS   (after both builds,
# and the Windows one for its sessions under wine)
set -uo pipefail

suite_runs=${1:?suite runs}
job_runs=${2:?job-control runs}
cores=$(nproc)
logs=build/stress
mkdir -p "$logs"

# Busy loops, each bounded in time in case this script is itself killed.
load_pids=()
start_load() {  # count, then an optional taskset core list
  local count=$1 pin=${2:-}
  for ((i = 0; i < count; ++i)); do
    if [ -n "$pin" ]; then
      taskset -c "$pin" timeout 3600 sh -c 'while :; do :; done' &
    else
      timeout 3600 sh -c 'while :; do :; done' &
    fi
    load_pids+=($!)
  done
}
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
  load_pids=()
}
trap stop_load EXIT

failed=0
pass() {  # preset, name of the conditions, taskset core list or "", tests, runs
  local preset=$1 where=$2 pin=$3 tests=$4 runs=$5
  local log="$logs/$preset-${where// /-}-$tests.log"
  local run=(ctest --preset "$preset" -R "$tests" --repeat "until-fail:$runs" -j "$cores")
  [ -n "$pin" ] && run=(taskset -c "$pin" "${run[@]}")
  local started=$SECONDS
  if "${run[@]}" >"$log" 2>&1; then
    printf '%-8s %-22s %-14s x%-4s ok      (%d s)\n' "$preset" "$where" "$tests" "$runs" $((SECONDS - started))
  else
    printf '%-8s %-22s %-14s x%-4s FAILED  (%d s), see %s\n' "$preset" "$where" "$tests" "$runs" \
      $((SECONDS - started)) "$log"
    grep -E '^\s*[0-9]+ - |Failure|round' "$log" | head -20
    failed=$((failed + 1))
  fi
}

conditions() {  # preset, then the test patterns (the job-control ones run job_runs times)
  local preset=$1
  shift
  for tests in "$@"; do
    local runs=$suite_runs
    [ "$tests" = E2eJobControl ] && runs=$job_runs
    pass "$preset" "all $cores cores" "" "$tests" "$runs"
    pass "$preset" "one core" 0 "$tests" "$runs"
    start_load "$cores"
    pass "$preset" "all cores, loaded" "" "$tests" "$runs"
    stop_load
    start_load 2 0
    pass "$preset" "one core, loaded" 0 "$tests" "$runs"
    stop_load
  done
}

for preset in release asan; do conditions "$preset" E2eJobControl E2e; done
# The Windows program's sessions under wine, where that build is there
# (make windows).
if [ -f build/windows/CTestTestfile.cmake ]; then conditions windows 'WineProgram|WineConsole'; fi
echo "stress: $failed failed passes"
[ "$failed" -eq 0 ]
