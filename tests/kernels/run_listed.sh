#!/bin/sh
# Runs the tests of a list that listed_tests.mjs wrote, one after another, in a guest that has
# no CTest (busybox sh will do), and reports them as CTest does: a line per test, the output of
# each that fails, the count of what passed, the names of what failed. A test ends at 300 s.
# The exit status is 0 when every test passed or was skipped.
#   sh tests/kernels/run_listed.sh LIST
list=$1
total=$(grep -c '^run_test ' "$list")
logs=$(mktemp -d)
number=0
failed=0
run_test() { # name folder skip-pattern command...
  name=$1 folder=$2 skip=$3
  shift 3
  number=$((number + 1))
  started=$(date +%s)
  (cd "$folder" && exec timeout 300 "$@") </dev/null >"$logs/$number" 2>&1
  code=$?
  if [ -n "$skip" ] && grep -Eq -- "$skip" "$logs/$number"; then
    result="***Skipped"
  elif [ "$code" -eq 0 ]; then
    result="Passed"
  else
    result="***Failed (exit $code)"
    failed=$((failed + 1))
    echo "$number - $name (Failed)" >>"$logs/failed"
  fi
  printf '%3d/%d Test #%d: %s ... %s %s s\n' "$number" "$total" "$number" "$name" "$result" \
    "$(($(date +%s) - started))"
  case "$result" in "***Failed"*) cat "$logs/$number" ;; esac
}
. "$list"
echo
echo "$(((total - failed) * 100 / (total > 0 ? total : 1)))% tests passed, $failed tests failed out of $total"
if [ "$failed" -gt 0 ]; then
  echo
  echo "The following tests FAILED:"
  sed 's/^/\t/' "$logs/failed"
fi
rm -rf "$logs"
[ "$failed" -eq 0 ]
