#!/bin/sh
# Preset saves as a user meets them through qumahost sheet when files are
# refused or lost: a preset file that cannot be written, a settings INI
# lost, garbage, empty or cut. The user is told why, no entry is listed
# without its file, and nothing the user had is lost.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

settings="$root/C/_quma/QM52T417.ini"

# says WHAT TEXT: the last sheet's output shows TEXT.
says() {
    printf '%s\n' "$out" | grep -qF -- "$2" || { echo "$1: no '$2' in: $out"; fail=1; }
}
# The preset entries of the settings INI, one "key=value" a line.
entries() { grep '^Count=\|^PresetList' "$settings"; }

# A preset save that cannot write: over a preset whose file is read-only,
# and as a new preset whose free file name is taken by a read-only file.
# The user is told why, the file keeps what it held, no entry is listed
# without its file, and the device mode names no preset.
sheet --doc 'page 1001,pick 2017 A5,press 2003,press 11111,clear 2452,type 2452 Mine,ok,ok' || exit 1
mine=$(grep -l '^wdmPresetName=Mine' "$root/C/_quma/"user*.rst | head -n 1)
[ -n "$mine" ] || { echo "no preset file of Mine"; exit 1; }
chmod a-w "$mine"
before=$(entries)
if sheet --doc 'page 1001,pick 2017 A3,press 2003,press 11111,clear 2452,type 2452 Mine,answer yes,answer ok,ok,cancel,ok'; then
    says 'Mine read-only' 'message box "Access is denied.'
    expect 'Mine read-only' qdmPresetNo -1
fi
grep -q '^dmPaperSize=11' "$mine" || { echo "Mine's file changed: $(grep '^dmPaperSize' "$mine")"; fail=1; }
[ "$(entries)" = "$before" ] || { echo "Mine read-only: the list changed: $(entries)"; fail=1; }
chmod u+w "$mine"
n=0
while [ -e "$root/C/_quma/user000$n.rst" ]; do n=$((n + 1)); done
taken="$root/C/_quma/user000$n.rst"
: > "$taken" && chmod a-w "$taken"
if sheet --doc 'page 1001,pick 2017 A4,press 2003,press 11111,clear 2452,type 2452 Third,answer ok,ok,cancel,ok'; then
    says 'new preset unwritable' 'message box "Access is denied.'
    expect 'new preset unwritable' qdmPresetNo -1
fi
[ "$(grep '^Count=' "$settings")" = "$(printf '%s\n' "$before" | grep '^Count=')" ] ||
    { echo "a preset without its file is listed: $(entries)"; fail=1; }
[ ! -s "$taken" ] || { echo "the read-only file was written"; fail=1; }
chmod u+w "$taken" && rm -f "$taken"

# The settings INI lost, garbage, empty or cut: the list comes back from
# the files that are there (the standard settings first, Mine and the
# presets saved before), and a new preset is saved whole into a file of its
# own at the end of the list.
cp "$settings" "$work/settings.ini"
for damage in lost garbage empty cut; do
    cp "$work/settings.ini" "$settings"
    case $damage in
        lost) rm -f "$settings" ;;
        # bytes of no text and no line end, the same on every run
        garbage) LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++) { c = 1 + (i * 37) % 255; printf "%c", (c == 10 || c == 13) ? 33 : c } }' > "$settings" ;;
        empty) : > "$settings" ;;
        cut) head -c $(($(wc -c < "$work/settings.ini") / 2)) "$work/settings.ini" > "$settings" ;;
    esac
    sheet --doc "page 1001,pick 2017 A3,press 2003,press 11111,clear 2452,type 2452 Again $damage,ok,ok"
    count=$(grep -a '^Count=' "$settings" | tr -d '\r' | cut -d= -f2)
    names=$(grep -a '^PresetList[0-9]*Name=' "$settings" | tr -d '\r' | cut -d= -f2 | head -n "${count:-0}" | tr '\n' ',')
    case $names in
        Standard,*Mine,*"Again $damage",) ;;
        *) echo "$damage INI: the list is $names"; fail=1 ;;
    esac
    again=$(grep -a "^PresetList$((count - 1))=" "$settings" | tr -d '\r' | cut -d= -f2 | sed 's/^C:/C/; s/\\/\//g')
    grep -q '^dmPaperSize=8' "$root/$again" 2>/dev/null || { echo "$damage INI: Again's file $again is not whole"; fail=1; }
done
slot=$(grep '^PresetList[0-9]*Name=Mine' "$settings" | head -n 1 | sed 's/^PresetList\([0-9]*\)Name.*/\1/')
if sheet --doc "page 1001,pick 2001 #$slot,ok"; then
    expect 'Mine after the INI was damaged' dmPaperSize 11 qdmPresetNo "$slot"
fi

exit $fail
