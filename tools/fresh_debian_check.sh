#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the README's test command the way a new user would: a clean clone of the committed
# HEAD inside a freshly bootstrapped minimal Debian 12 that holds nothing but apt, so that
# every package a build or a test needs must come from tools/install_dependencies.sh.
# Downloads a few hundred megabytes; needs root (for debootstrap, mount and chroot).
# Usage: tools/fresh_debian_check.sh [log file]
# Exit status: that of ./test.sh in the chroot (0 when everything passed).
set -euo pipefail

repository="$(cd "$(dirname "$0")/.." && pwd)"
log="$(realpath -m "${1:-fresh_debian_check.log}")"
mirror=http://deb.debian.org/debian

if ((EUID != 0)); then
    exec sudo "$0" "$@"
fi
"$repository/tools/install_dependencies.sh" debian-check

root="$(mktemp -d /var/tmp/fresh-debian.XXXXXX)"

# Unmounts in reverse order and removes the folder only when nothing is mounted inside it
# any more: a recursive removal through a bound /dev would reach the host's devices.
cleanup() {
    local status=$?
    for target in "$root/dev" "$root/sys" "$root/proc"; do
        if mountpoint -q "$target"; then
            umount -R "$target" || umount -R -l "$target" || true
        fi
    done
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "fresh_debian_check: $root still has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
echo "Bootstrapping Debian 12 (minbase) into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log.debootstrap" 2>&1 || {
    tail -n 20 "$log.debootstrap" >&2
    exit 2
}
bootstrapped=$SECONDS

# Committed state only: uncommitted changes and build folders stay outside.
commit="$(git -C "$repository" rev-parse HEAD)"
git clone --quiet --no-checkout "$repository" "$root/root/project"
git -C "$root/root/project" checkout --quiet --detach "$commit"

cp /etc/resolv.conf "$root/etc/resolv.conf"
# No daemon that a package brings may start inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

echo "Running ./test.sh on $commit (log: $log)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /root/project && ./test.sh' >"$log" 2>&1 || status=$?

echo "Commit:     $commit"
echo "Bootstrap:  $((bootstrapped - started)) s"
echo "test.sh:    $((SECONDS - bootstrapped)) s, exit status $status"
grep -E '^[0-9]+% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$log" || tail -n 20 "$log"
exit "$status"
