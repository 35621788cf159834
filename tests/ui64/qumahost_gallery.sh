#!/bin/sh
# The gallery over a few of its entries: a page, the preset maintenance dialog
# (closed through its Close button), the file dialog its import button opens,
# a dialog opened from a dialog of the nested user quality sheet, and the
# lock summary opened from the lock dialog of the device sheet. Each entry's
# PNG is written and decodes, index.html shows it under its id, and every
# template of the dialog table has an entry or a reason.
# Arguments: the source folder, the build folder and a work folder (emptied first).
set -u
src=$1
build=$2
work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
fail=0
ids="1001 1007 4001 4011 4032"
out=$("$src/scripts/gallery" --out "$work/gallery" "$build" $ids 2>&1) || { echo "gallery failed: $out"; fail=1; }
for id in $ids; do
    png=$work/gallery/$id.png
    python3 "$src/tests/ui64/png_size.py" "$png" > /dev/null 2>&1 || { echo "$id.png missing or broken"; fail=1; }
    grep -qF "<figure id=\"t$id\"><img src=\"$id.png\"" "$work/gallery/index.html" 2>/dev/null ||
        { echo "index.html does not show $id.png"; fail=1; }
done
grep -qF 'Dialogs no script reaches' "$work/gallery/index.html" 2>/dev/null || { echo "index.html names no unreachable dialogs"; fail=1; }
grep -qF '"press 8": ' "$work/gallery/1007.log" && { echo "the Close button was not pressed: $(cat "$work/gallery/1007.log")"; fail=1; }
exit $fail
