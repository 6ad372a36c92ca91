#!/usr/bin/env bash
# Runs one libFuzzer target (built by ./setup --fuzz into build-fuzz/) for SECONDS seconds.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is one of those the fuzz build makes (build-fuzz/fuzz/corvane_fuzz_TARGET, one for each
# fuzz/TARGETTarget.cpp; the usage lists them, and tells where there is no fuzz build). New inputs go
# to build-fuzz/corpus/TARGET (the committed seeds and regression inputs are read as well, never
# written); crashes, hangs and out-of-memory inputs, and the log, go to build-fuzz/findings/TARGET.
# The run goes on after a finding (set KEEP_GOING=0 to stop at the first; the engine target stops at
# the first unless KEEP_GOING=1). Exit status: 2 a usage error, 1 TARGET not built, else the fuzzer's.
set -euo pipefail
cd "$(dirname "$0")/.."

# The targets the fuzz build makes (one for each fuzz/TARGETTarget.cpp) and those it has made; globs
# rather than a listing, which fails (and so ends the script) where build-fuzz/ is absent.
known=() built=()
for source in fuzz/*Target.cpp; do
  name=${source#fuzz/}
  known+=("${name%Target.cpp}")
done
for binary in build-fuzz/fuzz/corvane_fuzz_*; do
  [ -f "$binary" ] && [ -x "$binary" ] && built+=("${binary#build-fuzz/fuzz/corvane_fuzz_}")
done
no_build="there is no fuzz build (build-fuzz/): ./setup --fuzz makes it"
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  echo "TARGET: ${known[*]}" >&2
  [ ${#built[@]} -eq 0 ] && echo "$no_build" >&2
  exit 2
fi
target=$1 seconds=$2 max_len= extra=()
shift 2
if [[ " ${known[*]} " != *" $target "* ]]; then
  echo "unknown target: $target (TARGET: ${known[*]})" >&2
  exit 2
fi

# Targets of their own settings; any other goes with libFuzzer's.
case "$target" in
  # Entropic scheduling costs more than the parse itself with the grammar's many features.
  document | module) max_len=8192 extra=(-entropic=0) ;;
  date) max_len=256 ;;
  number) max_len=2048 ;;
  # A forked job is a new process, which compiles the standard modules again: fuzz in this one.
  # The engine's caches keep memory across runs, which libFuzzer's leak check takes for a possible
  # leak after each run and runs the input again to see (the process's exit still checks leaks).
  # Entropic scheduling weighs every feature of every run, and the engine's runs have hundreds of
  # thousands: it took 95 % of the time (4 runs a second; about 600 without it on small inputs).
  engine) max_len=16384 KEEP_GOING=${KEEP_GOING:-0} extra=(-detect_leaks=0 -entropic=0) ;;
esac

binary=build-fuzz/fuzz/corvane_fuzz_$target
if [ ! -x "$binary" ]; then
  if [ ${#built[@]} -eq 0 ]; then
    echo "$binary is missing: $no_build" >&2
  else
    echo "$binary is missing: ./setup --fuzz builds it" >&2
  fi
  exit 1
fi

corpus=build-fuzz/corpus/$target
findings=build-fuzz/findings/$target
mkdir -p "$corpus" "$findings"
options=("${extra[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$findings/")
[ -n "$max_len" ] && options+=(-max_len="$max_len")
[ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
if [ "${KEEP_GOING:-1}" != 0 ]; then
  options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
# The committed seeds and regression inputs, where the target has them.
inputs=("$corpus")
for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
  [ -d "$dir" ] && inputs+=("$dir")
done
"$binary" "${options[@]}" "$@" "${inputs[@]}" 2>&1 |
  tee "$findings/fuzz.log" || status=$?

found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
echo "== $target: $found finding(s) in $findings, corpus $(find "$corpus" -type f | wc -l) inputs in $corpus"
exit $status
