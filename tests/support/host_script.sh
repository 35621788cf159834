# Sourced by the host's script tests (sh SCRIPT QUMAHOST WORK): takes the
# qumahost program and a work folder (emptied first), and installs the
# sample printer into the machine root $root inside it.
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
root=$work/root
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }
