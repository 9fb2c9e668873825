#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fuzzes every target of fuzz/ in turn, each for the given number of seconds (default 120):
#   scripts/fuzz.sh [seconds] [target...]
# Builds with clang and libFuzzer in build-fuzz/ (installs clang from Debian when missing).
# Each run starts from the committed corpus fuzz/corpus/<target> plus what earlier runs found
# (build-fuzz/corpus/<target>); an input that fails is written into fuzz/corpus/<target>, so
# the tests replay it from then on. With MERGE=1, inputs that reach new code are added to the
# committed corpus as well.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-120}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(program_map service_list guide_text text_codec command_line bouquet_cache settings_load xml_guard
  e2_services e2_current e2_events e2_power e2_device_info e2_session e2_guide_events e2_simple_result)
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root apt-get -o DPkg::Lock::Timeout=900 install -y -q clang libclang-rt-dev
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRISKLET_FUZZ=ON -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Per target: the longest input, and how long one input may take (instrumented code is slower).
declare -A max_len=([guide_text]=1048576 [service_list]=262144 [bouquet_cache]=262144
  [e2_services]=524288 [e2_current]=262144 [e2_events]=524288 [e2_power]=65536 [e2_device_info]=65536 [e2_session]=65536
  [e2_guide_events]=524288 [e2_simple_result]=65536)
summary=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  echo "== $target: $seconds s"
  status=0
  nice -n 10 "$build/fuzz/fuzz_$target" "$work" "$root/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/corpus/$target/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -ne 0 ]; then
    summary+=("$target: FAILED after ${runs:-?} runs (see $log; the input is in fuzz/corpus/$target)")
  else
    summary+=("$target: ${runs:-?} runs in $seconds s, no failure")
  fi
  if [ "${MERGE:-0}" = 1 ]; then
    "$build/fuzz/fuzz_$target" -merge=1 -max_len="${max_len[$target]:-4096}" "$root/fuzz/corpus/$target" "$work" >/dev/null 2>&1
  fi
done
printf '%s\n' "${summary[@]}"
