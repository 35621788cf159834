#!/bin/sh
# qumahost sheet's hover step on the presets page: the pointer resting on
# the Change button for the tooltip delay shows its two-line tooltip, which
# the step prints on one line; moving on to the copies edit (no tooltip)
# takes it away.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
out=$("$host" sheet "$root" --doc 'page 1001,hover 2003,hover 2029,cancel' 2>&1) || { echo "hover failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -qxF '  tooltip 2029: none' || { echo "a tooltip on the copies edit: $out"; exit 1; }
line=$(printf '%s\n' "$out" | grep '^  tooltip 2003: ')
case "$line" in
"  tooltip 2003: Changes the selected preset / to the current settings") exit 0 ;;
*) echo "hover gave: $out"; exit 1 ;;
esac
