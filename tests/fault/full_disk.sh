#!/usr/bin/env bash
# Mounts (or removes) the small drive on which the fault matrix fills the disk to the last byte:
# for each Wine session of the run a tmpfs of 64 KiB of its own, given to Wine as drive V:
# through a link in the session's dosdevices, with the folder V:\matrix in it.
# Mounting needs root (or CAP_SYS_ADMIN). Where it is refused, the status file says why, and
# the matrix rows that need a full disk are skipped with that reason instead of failing.
#
# usage: full_disk.sh mount|unmount MOUNT_DIR STATUS_FILE   (inside scripts/with-wine)
set -uo pipefail

action=$1
mount_dir=$2
status_file=$3
[ -n "${WINEPREFIX:-}" ] || { echo "full_disk.sh runs inside scripts/with-wine" >&2; exit 2; }

# Each session as "ID PREFIX"; without the sessions folder, the one session of WINEPREFIX.
sessions() {
    local env
    if [ -z "${VEYRA_WINE_SESSIONS:-}" ]; then
        echo "1 $WINEPREFIX"
        return
    fi
    for env in "$VEYRA_WINE_SESSIONS"/*/env; do
        (. "$env" && echo "$(basename "$(dirname "$env")") $WINEPREFIX")
    done
}

unmount() {
    local id prefix
    rm -f "$status_file"
    while read -r id prefix; do
        if [ "$(readlink "$prefix/dosdevices/v:" 2>/dev/null)" = "$mount_dir/$id" ]; then
            rm -f "$prefix/dosdevices/v:"
        fi
        if mountpoint -q "$mount_dir/$id" 2>/dev/null; then
            umount "$mount_dir/$id"
        fi
    done < <(sessions)
}

mount_one() {
    local id=$1 prefix=$2 error
    mkdir -p "$mount_dir/$id"
    if ! error=$(mount -t tmpfs -o size=64k,mode=0777 veyra-full-disk "$mount_dir/$id" 2>&1); then
        echo "cannot mount a tmpfs here: $error" >"$status_file"
        return 1
    fi
    if [ -e "$prefix/dosdevices/v:" ]; then
        umount "$mount_dir/$id"
        echo "drive V: is taken in the prefix $prefix" >"$status_file"
        return 1
    fi
    ln -s "$mount_dir/$id" "$prefix/dosdevices/v:"
    # Wine's mount manager has not seen the drive, so its root cannot be listed: the rows work
    # in a folder on it.
    mkdir "$mount_dir/$id/matrix"
}

case $action in
    mount)
        unmount
        while read -r id prefix; do
            mount_one "$id" "$prefix" || exit 0
        done < <(sessions)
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
