#!/usr/bin/env bash
# Mounts (or removes) the small drive on which the fault matrix fills the disk to the last byte:
# a tmpfs of 64 KiB, given to Wine as drive V: through a link in the prefix's dosdevices, with the
# folder V:\matrix in it.
# Mounting needs root (or CAP_SYS_ADMIN). Where it is refused, the status file says why, and
# the matrix rows that need a full disk are skipped with that reason instead of failing.
#
# usage: full_disk.sh mount|unmount MOUNT_DIR STATUS_FILE   (WINEPREFIX as scripts/with-wine sets it)
set -uo pipefail

action=$1
mount_dir=$2
status_file=$3
drive="${WINEPREFIX:?full_disk.sh runs inside scripts/with-wine}/dosdevices/v:"

unmount() {
    rm -f "$status_file"
    if [ "$(readlink "$drive" 2>/dev/null)" = "$mount_dir" ]; then
        rm -f "$drive"
    fi
    if mountpoint -q "$mount_dir" 2>/dev/null; then
        umount "$mount_dir"
    fi
}

case $action in
    mount)
        unmount
        mkdir -p "$mount_dir"
        if ! error=$(mount -t tmpfs -o size=64k,mode=0777 veyra-full-disk "$mount_dir" 2>&1); then
            echo "cannot mount a tmpfs here: $error" >"$status_file"
            exit 0
        fi
        if [ -e "$drive" ]; then
            umount "$mount_dir"
            echo "drive V: is taken in the prefix" >"$status_file"
            exit 0
        fi
        ln -s "$mount_dir" "$drive"
        # Wine's mount manager has not seen the drive, so its root cannot be listed: the rows work
        # in a folder on it.
        mkdir "$mount_dir/matrix"
        echo "ready V:\\matrix" >"$status_file"
        ;;
    unmount)
        unmount
        ;;
    *)
        echo "usage: full_disk.sh mount|unmount MOUNT_DIR STATUS_FILE" >&2
        exit 2
        ;;
esac
