#!/usr/bin/env bash
# An RPM package as a person installs it, into a scratch root of its own (this machine's own RPM
# database, if any, is not touched): rpm --initdb, rpm -i, the installed host found through the
# installed Firefox manifest alone answers a ping and unlocks a vault, then rpm -e and a check that
# nothing of the package is left. The scratch root holds no distribution, so the package's
# dependencies (glibc, libcrypto.so.3) are taken from this machine: --nodeps, and the host runs
# with this machine's libraries (x86_64) or, for aarch64, under qemu-user with the arm64 sysroot's.
#   tests/release/rpm.sh PACKAGE.rpm TOOLS_BUILD_DIR [ARM64_SYSROOT]
# TOOLS_BUILD_DIR holds nm-call and vault-writer (this machine's build).
set -euo pipefail
rpm_file=$(realpath "$1")
tools=$(realpath "$2")
sysroot=${3:-}
arch=$(rpm -qp --qf '%{ARCH}' "$rpm_file" 2>/dev/null)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir -p "$root"

status=0
check() { # what command...
  local what=$1
  shift
  if "$@"; then echo "ok   $what ($arch)"; else echo "FAIL $what ($arch)"; status=1; fi
}

# Debian's rpm warns at every call that it is not Debian's package manager.
rpm_() { rpm "$@" 2> >(grep -v -e 'should not be used directly' -e 'assuming you know' >&2); }
# An aarch64 package is installed on this x86-64 machine for its files alone.
ignore_arch=()
[ "$arch" = "$(uname -m)" ] || ignore_arch=(--ignorearch)

rpm_ --root "$root" --initdb
# Everything in the scratch root before the package: the database and the folders rpm made.
(cd "$root" && find . | LC_ALL=C sort) >"$scratch/before"
check "rpm -i into a scratch root" rpm_ --root "$root" --nodeps --noplugins "${ignore_arch[@]}" -i "$rpm_file"
check "the package is installed" rpm_ --root "$root" -q --quiet quarn-host

manifest=$root/usr/lib64/mozilla/native-messaging-hosts/com.quarn.host.json
check "the Firefox manifest is in /usr/lib64/mozilla" test -f "$manifest"
host=$(node -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.stdout.write(m.path);' "$manifest" 2>/dev/null || true)
check "the manifest names the installed host, /usr/libexec/quarn/quarn-host" \
  test "$host" = /usr/libexec/quarn/quarn-host
for folder in /usr/lib/mozilla /etc/chromium /etc/opt/chrome /etc/opt/edge; do
  check "a manifest in $folder/native-messaging-hosts" \
    test -f "$root$folder/native-messaging-hosts/com.quarn.host.json"
done
check "the licence is in /usr/share/licenses/quarn-host" \
  grep -q 'Apache License' "$root/usr/share/licenses/quarn-host/LICENSE"

# The installed host, as the browser starts it: through the manifest's path (under qemu-user for
# aarch64).
if [ "$arch" = aarch64 ]; then
  printf '#!/bin/sh\nexec qemu-aarch64-static -L "%s" "%s" "$@"\n' "$sysroot" "$root$host" \
    >"$scratch/host"
else
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$root$host" >"$scratch/host"
fi
chmod 755 "$scratch/host"
reply=$("$tools/nm-call" --host "$scratch/host" '{"cmd":"ping"}' 2>&1 || true)
check "the installed host answers a ping" \
  grep -qxE '\{"data":\{"installed":true,"version":"[0-9.]+"\},"ok":true\}' <<<"$reply"
entries='[{"id":"e1","title":"Banque","username":"marie","password":"p\u00e2ss","url":"https://banque.example","last_modified":1700000000}]'
"$tools/vault-writer" --version 2 --password 'correct horse' --out "$scratch/vault.qv" \
  --entries-json - <<<"$entries" >/dev/null
expected='{"data":{"entries":[{"id":"e1","last_modified":1700000000,"password":"pâss","title":"Banque","url":"https://banque.example","username":"marie"}]},"ok":true}'
reply=$("$tools/nm-call" --host "$scratch/host" \
  "{\"cmd\":\"unlock\",\"path\":\"$scratch/vault.qv\",\"password\":\"correct horse\"}" 2>&1 || true)
check "the installed host unlocks a vault: $reply" test "$reply" = "$expected"

check "rpm -e" rpm_ --root "$root" --nodeps --noplugins -e quarn-host
(cd "$root" && find . | LC_ALL=C sort) >"$scratch/after"
# Folders that rpm makes as parents of the package's own and that a distribution's filesystem
# package owns may stay; nothing else may.
left=$(comm -13 "$scratch/before" "$scratch/after" | grep -vxE '\./(etc|etc/opt|usr|usr/bin|usr/lib|usr/lib64|usr/libexec|usr/share|usr/share/licenses|usr/share/man|usr/share/man/man1)' || true)
check "rpm -e leaves nothing behind${left:+: $(echo $left)}" test -z "$left"
exit $status
