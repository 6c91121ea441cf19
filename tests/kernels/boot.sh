#!/usr/bin/env bash
# Runs one command inside Debian 12's own kernel under QEMU, with this machine's root shared
# read-only into the guest, and exits with the command's status; its output streams to standard
# output. The kernel is Debian's linux-image-amd64, or linux-image-arm64 for an arm64 guest
# (apt-get download and dpkg -x into build/kernels/, never installed here); a small initramfs
# from busybox-static loads the virtio and 9p modules of that kernel and mounts the root
# (virtio-9p, cache=loose: each file keeps its inode, as on a disk, which Landlock's rules rely
# on). An arm64 guest cannot run this machine's programs: its root is this machine's, less the
# program and library folders, which come from the arm64 sysroot (cmake/arm64-sysroot) and
# Debian's arm64 busybox. In the guest the command runs as root in the same working folder with
# the same environment (less a TMPDIR it cannot write); /tmp, /var/tmp, /run and /dev/shm are
# memory file systems, loopback is up, modules load on demand. KVM where it works (a short timed
# boot tells, remembered per host kernel), QEMU's emulator otherwise, and always for arm64.
#   tests/kernels/boot.sh [OPTION...] -- COMMAND [ARG...]
#     --arch x86_64|aarch64 the guest's processor (default x86_64); aarch64 runs the command
#                           with the arm64 sysroot as its library root, the commands the
#                           busybox of Debian's arm64 package offers (no bash)
#     --lsm-without NAME    boot with the kernel's own list of security modules less NAME
#     --writable DIR        a memory file system over DIR in the guest (made here if missing)
#     --boot-limit SECONDS  time for the guest to reach the command (default 120)
#     --limit SECONDS       time for the whole run, boot included (default 900)
#     --accel auto|kvm|tcg  default auto
#   tests/kernels/boot.sh --prepare   only fetch the kernel and choose the accelerator
# A guest that does not reach the command or end in time is ended, its console is shown, and the
# exit status is 125.
set -euo pipefail
work_dir=$PWD
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tests/kernels
cache=$root/build/kernels

arch=x86_64
lsm_without=()
writable=()
boot_limit=120
limit=900
accel=auto
prepare_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --lsm-without) lsm_without+=("$2"); shift 2 ;;
    --writable) writable+=("$(realpath -m -- "$2")"); shift 2 ;;
    --boot-limit) boot_limit=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --accel) accel=$2; shift 2 ;;
    --prepare) prepare_only=1; shift ;;
    --) shift; break ;;
    *) echo "boot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $prepare_only -eq 0 ] && [ $# -eq 0 ]; then
  echo "usage: tests/kernels/boot.sh [OPTION...] -- COMMAND [ARG...]" >&2
  exit 2
fi

case "$arch" in
  x86_64) deb_arch=amd64 qemu=qemu-system-x86_64 qemu_package=qemu-system-x86 ;;
  aarch64) deb_arch=arm64 qemu=qemu-system-aarch64 qemu_package=qemu-system-arm ;;
  *) echo "boot.sh: no guest for $arch (x86_64, aarch64)" >&2; exit 2 ;;
esac
"$root/dev/bootstrap" --demo "$qemu_package" busybox-static xz-utils >&2

say() { echo "kernels: $*" >&2; }
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The package lists: the machine's own for its own processor; for another, lists of that
# processor's packages in a state folder of their own (never the machine's dpkg database, as
# cmake/arm64-sysroot does).
apt_options=()
if [ "$deb_arch" != "$(dpkg --print-architecture)" ]; then
  apt_state=$cache/apt-$deb_arch
  apt_options=(
    -o APT::Architecture="$deb_arch" -o APT::Architectures::="$deb_arch"
    -o Dir::State::Lists="$apt_state/lists" -o Dir::State::status="$apt_state/status"
    -o Dir::Cache="$apt_state/cache" -o Debug::NoLocking=1
  )
fi
update_package_lists() {
  if [ ${#apt_options[@]} -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
  else
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
    touch "$apt_state/status"
    apt-get "${apt_options[@]}" update -qq
  fi
}

# The package that Debian's linux-image-<arch> stands for (linux-image-<abi>-<arch>) and its
# version, from the package lists.
resolve_kernel_package() {
  package=""
  version=""
  read -r package version < <(apt-cache "${apt_options[@]}" show --no-all-versions \
    "linux-image-$deb_arch" 2>/dev/null |
    sed -n 's/^Depends:.*\(linux-image-[0-9][^ ,]*\) (= \([^)]*\)).*$/\1 \2/p' | head -n 1) || true
  [ -n "$package" ] && [ -n "$version" ]
}

# The kernel's decompressed image, for QEMU to start directly (the PVH entry): the emulator then
# skips the self-decompression, which takes it about ten seconds. Nothing when that cannot be.
extract_vmlinux() { # bzImage config out
  grep -qx 'CONFIG_PVH=y' "$2" || return 1
  local offset
  for offset in $(LC_ALL=C grep -abo $'\xfd7zXZ' "$1" | cut -d: -f1); do
    tail -c +$((offset + 1)) "$1" | xz -dc --single-stream >"$3" 2>/dev/null || true
    [ "$(head -c 4 "$3" | od -An -c | tr -d ' ')" = '177ELF' ] && return 0
  done
  rm -f "$3"
  return 1
}

# Fetches and unpacks the kernel package into build/kernels/<package>_<version>/ once:
#   root/      the package's files (boot/, lib/modules/<release>/ with modules.dep made here by
#              busybox depmod), and bin/busybox (the guest's processor's) and proc/ for the
#              guest's on-demand modprobe
#   vmlinux    the decompressed kernel, where it can be started directly
prepare_kernel() {
  if ! resolve_kernel_package; then
    update_package_lists
    resolve_kernel_package ||
      { say "Debian's linux-image-$deb_arch is not in the package lists"; exit 1; }
  fi
  kernel_dir=$cache/${package}_$version
  [ -f "$kernel_dir/ready" ] && return 0
  say "fetching $package $version"
  local fresh=$kernel_dir.partial
  rm -rf "$fresh"
  mkdir -p "$fresh"
  # This machine's busybox serves a guest of its own processor; another's comes from Debian's
  # busybox-static for that processor.
  local wanted=("$package=$version")
  [ ${#apt_options[@]} -eq 0 ] || wanted+=(busybox-static)
  # apt-get download warns when it runs as root (its sandbox user cannot write here).
  if ! (cd "$fresh" && apt-get "${apt_options[@]}" download -qq "${wanted[@]}" 2>"$fresh/download.log"); then
    update_package_lists
    (cd "$fresh" && apt-get "${apt_options[@]}" download -qq "${wanted[@]}" 2>"$fresh/download.log") ||
      { cat "$fresh/download.log" >&2; say "cannot download ${wanted[*]}"; exit 1; }
  fi
  local deb
  for deb in "$fresh"/*.deb; do dpkg -x "$deb" "$fresh/root"; done
  rm -f "$fresh"/*.deb "$fresh/download.log"
  local release
  release=$(ls "$fresh/root/lib/modules")
  busybox depmod -b "$fresh/root" "$release"
  mkdir -p "$fresh/root/bin" "$fresh/root/proc"
  [ ${#apt_options[@]} -gt 0 ] || cp /bin/busybox "$fresh/root/bin/busybox"
  extract_vmlinux "$fresh/root/boot/vmlinuz-$release" "$fresh/root/boot/config-$release" \
    "$fresh/vmlinux" || true
  echo "$release" >"$fresh/ready"
  mv "$fresh" "$kernel_dir"
}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
prepare_kernel
flock -u 9
release=$(cat "$kernel_dir/ready")
# An arm64 guest's programs and libraries.
userland=""
if [ "$arch" = aarch64 ]; then
  userland=$(realpath "${QUARN_ARM64_SYSROOT:-$root/build/sysroot-arm64}")
  [ -f "$userland/packages.list" ] ||
    { say "no arm64 sysroot in $userland: run cmake/arm64-sysroot"; exit 1; }
fi
kernel=$kernel_dir/root/boot/vmlinuz-$release
[ -f "$kernel_dir/vmlinux" ] && kernel=$kernel_dir/vmlinux
modules=$kernel_dir/root/lib/modules/$release

# What the initramfs loads: virtio_pci, 9pnet_virtio and 9p, and for an arm64 guest
# virtio_console (its board has one serial port; the command's output and state go to virtio
# consoles), each after what it needs.
loaded_modules="virtio_pci 9pnet_virtio 9p"
[ "$arch" = x86_64 ] || loaded_modules+=" virtio_console"
initramfs_modules() {
  awk -v want="$loaded_modules" '
    function name_of(path,   parts, n) {
      n = split(path, parts, "/"); sub(/\.ko.*$/, "", parts[n]); return parts[n]
    }
    { sub(":", "", $1); module = name_of($1); file[module] = $1; needs[module] = ""
      for (i = 2; i <= NF; i++) needs[module] = needs[module] " " name_of($i) }
    function visit(module,   list, n, i) {
      if (module in seen) return
      seen[module] = 1
      n = split(needs[module], list, " ")
      for (i = 1; i <= n; i++) visit(list[i])
      print file[module]
    }
    END {
      n = split(want, list, " ")
      for (i = 1; i <= n; i++) {
        if (!(list[i] in file)) { print "no module " list[i] > "/dev/stderr"; exit 1 }
        visit(list[i])
      }
    }' "$modules/modules.dep"
}

run=""
qemu_pid=""
tail_pid=""
cleanup() {
  [ -z "$tail_pid" ] || kill "$tail_pid" 2>/dev/null || true
  [ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null || true
  [ -z "$run" ] || rm -rf "$run"
}
trap cleanup EXIT

# Boots the kernel once and runs the command given; prints its output and returns its status,
# or 125 when the guest did not reach the command or end within its limits.
boot_guest() { # accel boot-limit limit append quiet -- command...
  local use_accel=$1 first_limit=$2 whole_limit=$3 append=$4 quiet=$5
  shift 6
  run=$(mktemp -d "$cache/run.XXXXXX")
  local image=$run/initramfs
  mkdir -p "$image/bin" "$image/quarn"
  cp "$kernel_dir/root/bin/busybox" "$image/bin/busybox"
  cp "$here/init" "$image/init"
  cp "$here/guest.sh" "$image/quarn/guest.sh"
  chmod 0755 "$image/init"
  local module
  for module in $(initramfs_modules); do
    mkdir -p "$image/lib/modules/$release/$(dirname "$module")"
    cp "$modules/$module" "$image/lib/modules/$release/$module"
  done
  cp "$modules/modules.dep" "$image/lib/modules/$release/"
  echo "$loaded_modules" >"$image/quarn/modules"
  echo "$kernel_dir/root" >"$image/quarn/modules_root"
  # The serial ports: the kernel's console, the command's output, the run's state.
  if [ "$arch" = x86_64 ]; then
    echo "ttyS0 ttyS1 ttyS2" >"$image/quarn/ports"
  else
    echo "ttyAMA0 hvc0 hvc1" >"$image/quarn/ports"
    echo "$userland" >"$image/quarn/userland"
  fi
  printf '%s\n' "${writable[@]}" >"$image/quarn/writable"
  # The folders the run needs of this machine: the guest keeps them visible where they lie in a
  # folder it replaces with memory (a clone in /tmp, say).
  printf '%s\n' "$work_dir" "$root" >"$image/quarn/keep"
  {
    echo '#!/bin/sh'
    # As assignments any shell reads (bash's own form is a declare).
    (set -o posix && export -p)
    # A temporary folder named outside the guest's memory file systems is read-only there.
    echo '[ -z "${TMPDIR:-}" ] || [ -w "$TMPDIR" ] || unset TMPDIR'
    printf 'cd -- %q || exit 125\n' "$work_dir"
    printf 'exec'
    printf ' %q' "$@"
    echo
  } >"$image/quarn/command"
  (cd "$image" && find . | LC_ALL=C sort | busybox cpio -o -H newc 2>/dev/null) >"$run/initramfs.cpio"

  local board
  if [ "$arch" = x86_64 ]; then
    # The emulator's processor without AVX: the key derivation then takes its SSE2 core, which
    # QEMU 7.2 emulates two to three times faster than the AVX2 one.
    board=(-M pc -accel tcg,thread=multi -cpu max,avx=off,avx2=off)
    [ "$use_accel" = kvm ] && board=(-M pc -accel kvm -cpu host)
    board+=(-append "console=ttyS0 panic=-1 $append"
      -serial "file:$run/console" -serial "file:$run/output" -serial "file:$run/state")
  else
    # A Cortex-A72 (a Raspberry Pi 4's): an ARMv8.0 processor, without the pointer
    # authentication that QEMU's "max" processor emulates slowly.
    board=(-M virt -accel tcg,thread=multi -cpu cortex-a72
      -append "console=ttyAMA0 panic=-1 $append" -serial "file:$run/console"
      -device virtio-serial-pci
      -chardev "file,id=output,path=$run/output" -device virtconsole,chardev=output
      -chardev "file,id=state,path=$run/state" -device virtconsole,chardev=state)
  fi
  : >"$run/output"
  "$qemu" -nodefaults -no-user-config -display none -no-reboot "${board[@]}" -smp 2 -m 2048 \
    -kernel "$kernel" -initrd "$run/initramfs.cpio" \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    </dev/null >"$run/qemu.log" 2>&1 &
  qemu_pid=$!
  if [ "$quiet" = 0 ]; then
    tail -n +1 -f --pid="$qemu_pid" "$run/output" &
    tail_pid=$!
  fi

  local started_at=$SECONDS outcome=""
  while kill -0 "$qemu_pid" 2>/dev/null; do
    local elapsed=$((SECONDS - started_at))
    if [ -z "$outcome" ] && grep -q started "$run/state" 2>/dev/null; then
      outcome=started
      [ "$quiet" = 1 ] || say "guest up in ${elapsed} s ($use_accel)"
    fi
    if [ -z "$outcome" ] && [ "$elapsed" -ge "$first_limit" ]; then
      outcome="did not reach the command within $first_limit s"
      break
    fi
    if [ "$elapsed" -ge "$whole_limit" ]; then
      outcome="did not end within $whole_limit s"
      break
    fi
    sleep 0.2
  done
  kill "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=""
  if [ -n "$tail_pid" ]; then
    wait "$tail_pid" 2>/dev/null || true
    tail_pid=""
  fi
  local status
  status=$(tr -d '\r' <"$run/state" | sed -n 's/^exit=\([0-9]*\)$/\1/p')
  if [ -z "$status" ]; then
    if [ "$quiet" = 0 ]; then
      [ "$outcome" = started ] && outcome="ended before the command did"
      say "the guest ($release, $use_accel) $outcome; its console and QEMU's messages:"
      sed 's/^/  | /' "$run/console" "$run/qemu.log" >&2
    fi
    status=125
  fi
  rm -rf "$run"
  run=""
  return "$status"
}

# KVM where it boots this kernel: /dev/kvm may be there and still hang a guest in its first
# instructions (nested virtualisation that does not work), so a short boot tells, once per host
# kernel and QEMU.
choose_accel() {
  [ "$accel" = auto ] || return 0
  accel=tcg
  [ "$arch" = "$(uname -m)" ] && [ -r /dev/kvm ] && [ -w /dev/kvm ] || return 0
  local qemu_version probe
  qemu_version=$("$qemu" --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
  probe=$cache/kvm-$(uname -r)-qemu-$qemu_version
  if [ ! -f "$probe" ]; then
    local result=tcg
    boot_guest kvm 20 30 "" 1 -- true && result=kvm
    echo "$result" >"$probe"
    [ "$result" = kvm ] ||
      say "/dev/kvm did not boot $release within 20 s: QEMU's emulator (TCG) runs the guests"
  fi
  accel=$(cat "$probe")
}
choose_accel

if [ $prepare_only -eq 1 ]; then
  echo "$kernel_dir ($release, $accel)"
  exit 0
fi

append=""
if [ ${#lsm_without[@]} -gt 0 ]; then
  lsm=$(sed -n 's/^CONFIG_LSM="\(.*\)"$/\1/p' "$kernel_dir/root/boot/config-$release")
  for name in "${lsm_without[@]}"; do
    lsm=$(tr ',' '\n' <<<"$lsm" | grep -vx -- "$name" | paste -sd, -)
  done
  append="lsm=$lsm"
fi
for folder in "${writable[@]}"; do mkdir -p "$folder"; done
status=0
boot_guest "$accel" "$boot_limit" "$limit" "$append" 0 -- "$@" || status=$?
exit $status
