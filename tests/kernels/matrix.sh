#!/usr/bin/env bash
# The confinement's tests and the black-box suite (the CTest label kernel_matrix) on the kernels
# people run, from one release build:
#   this machine's kernel       natively
#   Debian 12 as shipped        Debian's own linux-image-amd64 (6.1, Landlock ABI 2: no network
#                               rules) under QEMU, through tests/kernels/boot.sh
#   Debian 12 without Landlock  the same kernel booted with its security modules less Landlock
# With --arch aarch64, the arm64 build's (cmake --preset aarch64) in Debian 12's arm64 kernel,
# as shipped and without Landlock, under QEMU's emulator; --shipped-only leaves out the second.
# For each: the kernel's release, its Landlock ABI, whether seccomp filters are there, and what
# passed, failed and was skipped. Fails when a test fails, a guest does not come up or end in
# time, or a kernel is not the one its row stands for.
#   tests/kernels/matrix.sh [BUILD_DIR]   (default build/release, built with its tests)
#   tests/kernels/matrix.sh --arch aarch64 [--shipped-only] [BUILD_DIR]   (default build/aarch64,
#                                         built with the tests of the label)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
arch=x86_64
shipped_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --shipped-only) shipped_only=1; shift ;;
    *) break ;;
  esac
done
if [ "$arch" = x86_64 ]; then
  build=$(realpath "${1:-build/release}")
  logs=$root/build/kernels/matrix
else
  build=$(realpath "${1:-build/$arch}")
  logs=$root/build/kernels/matrix-$arch
fi
rm -rf "$logs"
mkdir -p "$logs"
[ -x "$build/tests/kernel-facts" ] || { echo "kernels: no $build/tests/kernel-facts: build the tests first" >&2; exit 1; }

# What runs on each kernel: the facts, marked, then the labelled tests. A hung test ends at
# ctest's limit, well inside the guest's. An arm64 guest has no CTest: the same tests run from
# their list (listed_tests.mjs, run_listed.sh), one at a time.
suite=$(printf '%q' "$build/tests/kernel-facts")' | sed "s/^/kernel-fact: /"; '
if [ "$arch" = x86_64 ]; then
  suite+='ctest --test-dir '$(printf '%q' "$build")' -L kernel_matrix --output-on-failure -j 2 --timeout 300'
else
  ctest --test-dir "$build" --show-only=json-v1 -L kernel_matrix |
    node tests/kernels/listed_tests.mjs >"$logs/tests.sh"
  suite+='sh tests/kernels/run_listed.sh '$(printf '%q' "$logs/tests.sh")
fi

names=()
status=0

# One row of the matrix: runs the suite there and keeps its output in $logs/<id>.log.
run_row() { # id title expectation command...
  local id=$1 title=$2 expectation=$3
  shift 3
  names+=("$id")
  echo "== kernels: $title"
  local started=$SECONDS code=0
  "$@" 2>&1 | tee "$logs/$id.log" || code=$?
  echo "$title" >"$logs/$id.title"
  echo "$expectation" >"$logs/$id.expect"
  echo "$((SECONDS - started))" >"$logs/$id.seconds"
  echo "$code" >"$logs/$id.code"
}

# The rows: this machine's kernel, for a build of its own processor; then Debian 12's kernel of
# the build's processor, as shipped and without Landlock, in a guest on this x86-64 machine (an
# arm64 one emulated: each test runs alone, 2-3 minutes for all).
[ "$arch" != "$(uname -m)" ] || run_row host "this machine's kernel" any bash -c "$suite"
if [ "$(uname -m)" != x86_64 ]; then
  echo "kernels: SKIPPED the Debian 12 guests: this machine is $(uname -m), and they are booted" \
    "from an x86-64 one"
else
  shell=bash kind=""
  [ "$arch" = x86_64 ] || shell=sh kind=" ${arch/aarch64/arm64}"
  guest=(tests/kernels/boot.sh --arch "$arch" --writable "$build/Testing" --limit 1500 --)
  run_row debian12 "Debian 12$kind as shipped" debian12 "${guest[@]}" "$shell" -c "$suite"
  [ $shipped_only = 1 ] ||
    run_row debian12-no-landlock "Debian 12$kind without Landlock (lsm= less landlock)" \
      no-landlock tests/kernels/boot.sh --lsm-without landlock "${guest[@]:1}" "$shell" -c "$suite"
fi

fact() { sed -n "s/^kernel-fact: $2 //p" "$logs/$1.log" | tr -d '\r' | head -n 1; }

echo
echo "== kernels: results"
printf '%-54s %-18s %-14s %-8s %6s %6s %7s %6s\n' kernel release Landlock seccomp passed failed \
  skipped time
for id in "${names[@]}"; do
  log=$logs/$id.log
  title=$(cat "$logs/$id.title")
  release=$(fact "$id" release)
  abi=$(fact "$id" landlock_abi)
  landlock=$(fact "$id" landlock)
  seccomp=$(fact "$id" seccomp_filters)
  total=$(sed -n 's/.*tests passed, [0-9]* tests* failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests* failed out of.*/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '\*\*\*Skipped' "$log" || true)
  if [ -z "$total" ]; then
    printf '%-54s %s\n' "$title" "no results: the run did not get to the tests' end (exit $(cat "$logs/$id.code"))"
    status=1
    continue
  fi
  passed=$((total - failed - skipped))
  [ "$landlock" = on ] && landlock_text="ABI $abi" || landlock_text=${landlock:-?}
  printf '%-54s %-18s %-14s %-8s %6s %6s %7s %5ss\n' "$title" "${release:-?}" "$landlock_text" \
    "${seccomp:-?}" "$passed" "$failed" "$skipped" "$(cat "$logs/$id.seconds")"
  [ "$failed" = 0 ] && [ "$(cat "$logs/$id.code")" = 0 ] || status=1
  # Each row stands for one class of kernels: say so when the kernel booted is not of it.
  problem=""
  [ "$seccomp" = yes ] || problem="no seccomp filters"
  case "$(cat "$logs/$id.expect")" in
    debian12)
      [[ "$release" == 6.1.* ]] && [ "$landlock" = on ] && [ "$abi" = 2 ] ||
        problem="expected Debian 12's 6.1 with Landlock ABI 2" ;;
    no-landlock)
      [ "$landlock" = "off at boot" ] || problem="expected Landlock built in and off at boot" ;;
  esac
  if [ -n "$problem" ]; then
    echo "  not the kernel this row stands for: $problem"
    status=1
  fi
done
for id in "${names[@]}"; do
  log=$logs/$id.log
  skipped_names=$(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$log")
  failed_names=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log")
  if [ -n "$skipped_names$failed_names" ]; then
    echo "$(cat "$logs/$id.title"):"
    [ -z "$failed_names" ] || sed 's/^/  failed:  /' <<<"$failed_names"
    [ -z "$skipped_names" ] || sed 's/^/  skipped: /' <<<"$skipped_names"
  fi
done
echo "(logs: $logs)"
exit $status
