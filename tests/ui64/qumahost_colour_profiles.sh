#!/bin/sh
# The user's colour-matching profiles as a user keeps them through qumahost
# sheet, in the colour-matching dialog (4010) of the user quality sheet: a
# profile added through 4011 (a name, a browsed file, "Add to the list",
# OK) is listed and selected at once; a deleted one is gone at once, and the
# list shows what the mode now holds: the entry that moved into its place,
# or, when the last entry went, the list's first choice. The sheet's OK
# keeps the mode the list shows.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# A profile file of this printer: a 128-byte header whose preferred module,
# class, colour space, signature and maker are the ones the dialog accepts.
z() { head -c "$1" /dev/zero; }
{
    z 4; printf 'QCMS'; z 4; printf 'prtr'; z 4; printf 'RGB '; z 12; printf 'acsp'; z 8; printf 'VORN'; z 76
} > "$root/C/proof.qmm" || { echo "no profile written"; exit 1; }

ini=$(grep -l '^CmmMax=' "$root"/C/_quma/*.ini | head -n 1)
[ -n "$ini" ] || { echo "no settings INI with a profile list"; exit 1; }
key() { tr -d '\r' < "$ini" | awk -F= -v s="[$1]" -v k="$2" '/^\[/ { sec = ($0 == s) } sec && $1 == k { print substr($0, length(k) + 2); exit }'; }

# listing WHAT N LINE: the Nth listing of the mode list (2256) is LINE.
listing() {
    got=$(printf '%s\n' "$out" | grep ' 2256 COMBOBOX' | sed -n "$2p")
    [ "$got" = "$3" ] || { printf '%s: the list is\n%s\nnot\n%s\n' "$1" "$got" "$3"; fail=1; }
}
modes='"Colour matching by the driver", "Colour matching by the system"'
add() { printf 'dialog 4011,press 2297,type 2823 %s,press 2826,file C:\\proof.qmm,press 2299,ok,show' "$1"; }
open='page 1006,press 2136,page 1021,dialog 4010,press 2296'

# Two profiles added, each listed and selected at once; the first picked
# and deleted: the second takes its place and stays selected.
if sheet --doc "$open,show,$(add Proof),$(add Photo),pick 2256 Proof,press 2298,show,ok,ok,ok"; then
    listing 'fresh' 1 '     2256 COMBOBOX   shown  enabled  "Colour matching by the driver" items ['"$modes"'] selection 0'
    listing 'first added' 2 '     2256 COMBOBOX   shown  enabled  "Proof" items ['"$modes"', "Proof"] selection 2'
    listing 'second added' 3 '     2256 COMBOBOX   shown  enabled  "Photo" items ['"$modes"', "Proof", "Photo"] selection 3'
    listing 'first deleted' 4 '     2256 COMBOBOX   shown  enabled  "Photo" items ['"$modes"', "Photo"] selection 2'
    expect 'first deleted' qdmColorMatchingMode 200
    [ "$(key us CmmCount)" = 1 ] || { echo "profiles kept: $(key us CmmCount), not 1"; fail=1; }
fi

# The last entry deleted: the mode falls back to the list's first choice.
if sheet --doc "$open,pick 2256 Photo,press 2298,show,ok,ok,ok"; then
    listing 'last deleted' 1 '     2256 COMBOBOX   shown  enabled  "Colour matching by the driver" items ['"$modes"'] selection 0'
    expect 'last deleted' qdmColorMatchingMode 0
    [ "$(key us CmmCount)" = 0 ] || { echo "profiles kept: $(key us CmmCount), not 0"; fail=1; }
fi
exit $fail
