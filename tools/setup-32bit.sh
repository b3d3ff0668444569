#!/usr/bin/env bash
# Prepares a Debian machine (as root) to run 32-bit programs: Windows ones under Wine, for the
# windows-x86 preset's tests, and Linux ones under qemu-user (qemu-i386, and qemu-aarch64 and
# qemu-arm for the ARM presets), for the Linux cross presets' tests.
# Safe to run again: it only does what is not done yet.
#
# - 32-bit Wine (wine32:i386) needs the i386 architecture in dpkg.
# - A kernel without 32-bit support cannot start Wine's 32-bit loader itself: binfmt_misc then
#   hands every i386 executable to qemu-i386. Before version 8, qemu-user ignores the address
#   hints that Wine's memory reservation relies on, and each Wine process takes a minute or
#   more; Debian 12's own qemu-user is 7.2, so on Debian 12 it comes from the backports suite
#   of the same Debian source that apt already uses.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
apt_updated=false
apt_update() {
    if ! $apt_updated; then
        apt-get update -qq
        apt_updated=true
    fi
}
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
major_version() { # of a Debian version string such as 1:10.0.2+ds-2
    local version=${1#*:}
    echo "${version%%[!0-9]*}"
}

# The loader Wine starts for 32-bit programs, an i386 executable.
wine32_loader=/usr/lib/wine/wine

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt_updated=false
fi

if ! installed wine32:i386; then
    apt_update
    apt-get install -y -qq --no-install-recommends wine32:i386
fi

# qemu-user 8 or later, from the distribution or, where its own is older, from its backports.
# The Linux cross presets run their tests under it too.
installed_qemu=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
if ! installed qemu-user || (($(major_version "$installed_qemu") < 8)); then
    apt_update
    candidate=$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p')
    if (($(major_version "$candidate") < 8)); then
        # shellcheck source=/dev/null
        . /etc/os-release
        backports=$VERSION_CODENAME-backports
        repository=$(apt-get indextargets --format '$(REPO_URI)' \
            "Release: $VERSION_CODENAME" 'Created-By: Packages' | head -n 1)
        if [[ -z $repository ]]; then
            echo "No Debian source for $VERSION_CODENAME in apt's lists to take backports from." >&2
            exit 1
        fi
        printf '%s\n' 'Types: deb' "URIs: $repository" "Suites: $backports" \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
            >/etc/apt/sources.list.d/"$backports".sources
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends -t "$backports" qemu-user
    else
        apt-get install -y -qq --no-install-recommends qemu-user
    fi
fi

# The kernel may run i386 code itself; then nothing more is needed. A registration of ours from
# an earlier run is taken away first: it keeps the qemu-i386 file it was made with open, which
# an upgrade of qemu replaces.
#
# binfmt_misc is mounted for that where it is not yet, and unmounted again unless a registration
# needs it: since Linux 6.7 a registration lasts only while binfmt_misc is mounted somewhere. In a
# chroot, a mount of ours would be left under the chroot's /proc (keeping it busy), so there it
# is always unmounted, and the registration must outlive it: where nothing outside the chroot
# holds binfmt_misc mounted, the script says so and fails.
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
mounted_here=false
keep_mount=false
unmount_ours() {
    if $mounted_here && ! $keep_mount; then
        umount "$binfmt"
        mounted_here=false
    fi
}
trap unmount_ours EXIT
in_chroot() { # PID 1 sees another root than ours
    [[ -e /proc/1/root && ! /proc/1/root/ -ef / ]]
}
if [[ ! -e $binfmt/register ]]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    mounted_here=true
fi
if [[ -e $entry ]]; then
    echo -1 >"$entry"
fi
if "$wine32_loader" --version >/dev/null 2>&1; then
    echo "This machine runs 32-bit programs itself."
    exit 0
fi

# i386 ELF executables (e_ident: 32-bit, little-endian, version 1; e_type: executable or shared
# object; e_machine: Intel 386) go to qemu-i386. F: the kernel opens the interpreter now, so it
# is found from any mount namespace or root.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfe\xff\xff\xff'
echo ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386):F" >"$binfmt/register"
if ! in_chroot; then
    keep_mount=true
fi
unmount_ours

if ! "$wine32_loader" --version >/dev/null 2>&1; then
    if in_chroot && [[ ! -e $binfmt/register ]]; then
        echo "In this chroot the registration of qemu-i386 ended with the script's mount of" \
            "binfmt_misc: mount binfmt_misc outside the chroot (as systemd does) and run this" \
            "again." >&2
    else
        echo "32-bit programs still do not start after registering qemu-i386." >&2
    fi
    exit 1
fi
echo "32-bit programs run through $(qemu-i386 --version | head -n 1)."
