# The guest's first process once the host's root is its own (busybox sh, from the initramfs that
# tests/kernels/init runs): makes the system that the tests expect, runs the command that
# boot.sh packed in /run/quarn/command, and powers off. The serial ports (/run/quarn/ports names
# them: ttyS0-2 on a PC, the board's ttyAMA0 and two virtio consoles on an arm64 one):
#   console  the kernel's console and this script's own messages
#   output   the command's output (standard output and error), raw
#   state    the run's state for boot.sh: "started" once the command starts, then "exit=N"
b=/bin/busybox
read -r console output state </run/quarn/ports
exec </dev/null >"/dev/$console" 2>&1
exec 3<>"/dev/$output" 4<>"/dev/$state"
$b stty raw -echo 115200 <&3
$b stty raw -echo 115200 <&4

fail() {
  echo "quarn-guest: $*"
  $b poweroff -f
}

mount_fs() { # type options target
  $b mkdir -p "$3" 2>/dev/null
  $b mount -t "$1" -o "$2" "$1" "$3" || fail "cannot mount $1 on $3"
}
mount_fs devpts ptmxmode=0666,mode=0620,gid=5 /dev/pts
mount_fs tmpfs mode=1777,nosuid,nodev /dev/shm
# /tmp and /var/tmp become memory file systems, the tests' scratch space; what the run needs of
# this machine's own (the working folder or the checkout, when they lie there) stays in view,
# read-only like the rest, bound back in place from the host's folder, kept under /run/quarn.
for scratch in /tmp /var/tmp; do
  $b mkdir -p "/run/quarn/host$scratch"
  $b mount --bind "$scratch" "/run/quarn/host$scratch" || fail "cannot keep the host's $scratch"
  mount_fs tmpfs mode=1777,nosuid,nodev "$scratch"
done
while IFS= read -r folder; do
  for scratch in /tmp /var/tmp; do
    case "$folder" in "$scratch"/?*) ;; *) continue ;; esac
    top=${folder#"$scratch"/}
    top="$scratch/${top%%/*}"
    $b mountpoint -q "$top" && continue
    $b mkdir -p "$top"
    $b mount --bind "/run/quarn/host$top" "$top" || fail "cannot keep $top in view"
  done
done </run/quarn/keep
mount_fs securityfs rw /sys/kernel/security
# Where the command writes besides the temporary folders (ctest's Testing folder, say): a memory
# file system over each, empty. The folder exists on the host: boot.sh made it.
while IFS= read -r folder; do
  [ -n "$folder" ] || continue
  $b mount -t tmpfs -o mode=0755 writable "$folder" || fail "cannot make $folder writable"
done </run/quarn/writable

# Modules load on demand as on an installed system (the socket-diagnosis modules, say, when the
# host asks who owns a connection): the kernel runs /run/quarn/modprobe, which runs busybox's
# modprobe with the unpacked kernel package as its root, where lib/modules/<release> is.
read -r modules_root </run/quarn/modules_root
$b mount -t proc proc "$modules_root/proc" || fail "no /proc for modprobe"
cat >/run/quarn/modprobe <<'END'
#!/bin/busybox sh
read -r modules_root </run/quarn/modules_root
exec /bin/busybox chroot "$modules_root" /bin/busybox modprobe "$@"
END
$b chmod 0755 /run/quarn/modprobe
echo /run/quarn/modprobe >/proc/sys/kernel/modprobe

# Loopback only: the tests talk to 127.0.0.1; the guest has no other network.
$b ip link set lo up || fail "no loopback"

echo started >&4
# Through a pipe, as in CI: programs that colour a terminal's output (ctest) write plain text.
{
  /bin/busybox sh /run/quarn/command </dev/null 2>&1
  echo "exit=$?" >&4
} | $b cat >&3
# Closing the ports waits until their last bytes are sent.
exec 3>&- 4>&-
$b sync
$b poweroff -f
