#!/usr/bin/env bash
# The confinement's tests and the black-box suite (the CTest label kernel_matrix) on the kernels
# people run, from one release build:
#   this machine's kernel       natively
#   Debian 12 as shipped        Debian's own linux-image-amd64 (6.1, Landlock ABI 2: no network
#                               rules) under QEMU, through tests/kernels/boot.sh
#   Debian 12 without Landlock  the same kernel booted with its security modules less Landlock
# For each: the kernel's release, its Landlock ABI, whether seccomp filters are there, and what
# passed, failed and was skipped. Fails when a test fails, a guest does not come up or end in
# time, or a kernel is not the one its row stands for.
#   tests/kernels/matrix.sh [BUILD_DIR]   (default build/release, built with its tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$(realpath "${1:-build/release}")
logs=$root/build/kernels/matrix
rm -rf "$logs"
mkdir -p "$logs"
[ -x "$build/tests/kernel-facts" ] || { echo "kernels: no $build/tests/kernel-facts: build the tests first" >&2; exit 1; }

# What runs on each kernel: the facts, marked, then the labelled tests. A hung test ends at
# ctest's limit, well inside the guest's.
suite=$(printf '%q' "$build/tests/kernel-facts")' | sed "s/^/kernel-fact: /"; ctest --test-dir '
suite+=$(printf '%q' "$build")' -L kernel_matrix --output-on-failure -j 2 --timeout 300'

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

run_row host "this machine's kernel" any bash -c "$suite"

if [ "$(uname -m)" != x86_64 ]; then
  echo "kernels: SKIPPED the Debian 12 guests: this machine is $(uname -m), and the tests built" \
    "here cannot run in an x86-64 guest"
else
  guest=(tests/kernels/boot.sh --writable "$build/Testing" --limit 1500 --)
  run_row debian12 "Debian 12 as shipped" debian12 \
    "${guest[@]}" bash -c "$suite"
  run_row debian12-no-landlock "Debian 12 without Landlock (lsm= less landlock)" no-landlock \
    tests/kernels/boot.sh --lsm-without landlock "${guest[@]:1}" bash -c "$suite"
fi

fact() { sed -n "s/^kernel-fact: $2 //p" "$logs/$1.log" | tr -d '\r' | head -n 1; }

echo
echo "== kernels: results"
printf '%-48s %-18s %-14s %-8s %6s %6s %7s %6s\n' kernel release Landlock seccomp passed failed \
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
    printf '%-48s %s\n' "$title" "no results: the run did not get to the tests' end (exit $(cat "$logs/$id.code"))"
    status=1
    continue
  fi
  passed=$((total - failed - skipped))
  [ "$landlock" = on ] && landlock_text="ABI $abi" || landlock_text=${landlock:-?}
  printf '%-48s %-18s %-14s %-8s %6s %6s %7s %5ss\n' "$title" "${release:-?}" "$landlock_text" \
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
