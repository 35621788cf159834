#!/bin/sh
# A fresh printer's user quality sets as a user makes them through
# qumahost sheet: a set made from an empty slot of the quality page (Edit,
# a name, a setting changed on the user quality sheet, OK) is kept in the
# settings with its own file, shows its name when edited again, and a pick
# of it applies its settings, which a job printed with the printing
# preferences carries. Sets are made in slot order: an empty slot further
# down makes the set in the first free slot, which the list then selects.
# An edited set is saved into its own slot; a cancelled edit of an empty
# slot makes nothing. The set's toner box allows toner saving, as it says.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# A key of the printer's section of the settings INI that holds the sets.
ini=$(grep -l '^QualityCount=' "$root"/C/_quma/*.ini | head -n 1)
[ -n "$ini" ] || { echo "no settings INI with a quality set count"; exit 1; }
key() { tr -d '\r' < "$ini" | awk -F= -v k="$1" '/^\[/ { sec = ($0 == "[QUMA Sample]") } sec && $1 == k { print substr($0, length(k) + 2); exit }'; }
# listed WHAT LINE: a line of a show step in $out.
listed() {
    printf '%s\n' "$out" | grep -qF -- "$2" && return 0
    echo "$1: no '$2' in the listings:"
    printf '%s\n' "$out" | grep -E '^ +[0-9]+ [A-Za-z]+ +(shown|hidden)'
    fail=1
}
# keys WHAT KEY VALUE ...: keys of the settings INI.
keys() {
    what=$1
    shift
    while [ $# -ge 2 ]; do
        got=$(key "$1")
        [ "$got" = "$2" ] || { echo "$what: $1 is '$got', not '$2'"; fail=1; }
        shift 2
    done
}

[ "$(key QualityCount)" = 0 ] || { echo "a fresh printer has sets: $(key QualityCount)"; exit 1; }

# The first set: toner saving on the quality page, then the first slot's
# Edit; the name edit offers the slot's name, the user names it Draft and
# sets the brightness on the sheet's last page.
edit='page 1006,click 2151,click 2150,click 2133,pick 2134 #0,press 2136,page 1021,show'
if sheet --doc "$edit,clear 2281,type 2281 Draft,page 1029,clear 3996,type 3996 10,ok,ok"; then
    listed 'first set' ' 2281 EDIT       shown  enabled  "User set 1"'
    keys 'first set' QualityCount 1 QualityList0Name Draft
    file=$(key QualityList0)
    case "$file" in C:\\*) ;; *) echo "the first set names no file: '$file'"; fail=1 ;; esac
    # Its file holds the sheet's setting and the page's.
    host_file=$root/$(printf '%s' "$file" | sed 's/^C:/C/; s/\\/\//g')
    tr -d '\r' < "$host_file" 2>/dev/null | grep -qx 'qdmBrightness=10' || { echo "the set's file misses the brightness"; fail=1; }
    tr -d '\r' < "$host_file" 2>/dev/null | grep -qx 'qdmTonerSave=1' || { echo "the set's file misses toner saving"; fail=1; }
fi

# A new sheet: the set is there under its name, and picking it applies it.
if sheet --doc 'page 1006,click 2133,pick 2134 #0,press 2136,page 1021,show,cancel,ok'; then
    listed 'set picked' ' 2281 EDIT       shown  enabled  "Draft"'
    expect 'set picked' qdmUseUserMacro 1 qdmUserPrintMacro 32 qdmBrightness 10 qdmTonerSave 1
fi

# Slot 6 is empty: the new set goes into slot 2, the first free one, named
# after it, and the list selects it. Its resolution, 1200 dpi, is the job's.
if sheet --doc 'page 1006,click 2133,pick 2134 #5,press 2136,page 1021,show,page 1029,clear 3997,type 3997 7,pick 3998 1200 dpi,ok,show,ok'; then
    listed 'second set' ' 2281 EDIT       shown  enabled  "User set 2"'
    listed 'second set' ' 2134 LISTBOX    shown  enabled  "" items ["", "", "", "", "", "", "", ""] selection 1'
    expect 'second set' qdmUserPrintMacro 33 qdmContrast 7 dmPrintQuality 1200 dmYResolution 1200 qdmDstResolutionBoth 4
    keys 'second set' QualityCount 2 QualityList1Name 'User set 2' QualityList0Name Draft
fi

# Renaming the second set saves it into its own slot.
if sheet --doc 'page 1006,click 2133,pick 2134 #1,press 2136,page 1021,clear 2281,type 2281 Photos,ok,ok'; then
    keys 'renamed' QualityList1Name Photos QualityList0Name Draft QualityCount 2
fi

# A cancelled edit of an empty slot makes no set.
if sheet --doc 'page 1006,click 2133,pick 2134 #4,press 2136,page 1021,type 2281 Gone,cancel,ok'; then
    keys 'cancelled' QualityCount 2 QualityList2 '' QualityList2Name ''
fi

# Everything the set's sheet edits is kept in the set: black text,
# smoothing and the image quality (its last page), the saturation and the
# red, green and blue balance (its balance page). The set
# goes into slot 3, the first free one; a new sheet picks it.
sliders='scroll 2270 SB_LINEDOWN,scroll 2273 SB_LINEDOWN,scroll 2275 SB_LINEDOWN,scroll 2277 SB_LINEDOWN'
if sheet --doc "page 1006,click 2133,pick 2134 #2,press 2136,page 1029,click 3993,click 3994,pick 3999 #1,page 1038,$sliders,ok,ok"; then
    keys 'third set' QualityCount 3
    if sheet --doc 'page 1006,click 2133,pick 2134 #2,ok'; then
        expect 'third set picked' qdmUserPrintMacro 34 qdmCharBlack 1 qdmSmoothing 0 qdmResBorder 1 qdmSaturation 1 \
            qdmColorBalanceR 1 qdmColorBalanceG 1 qdmColorBalanceB 1
    fi
fi

# The printing preferences pick the first set; a job printed with them
# saves toner as the set does. (The preferences of a new printer open with
# its setup dialog 1011, left waiting.)
out=$("$host" sheet "$root" --prefs 'answer ok,page 1006,click 2133,pick 2134 #0,ok' 2>&1)
if printf '%s\n' "$out" | grep -qF 'answer: IDOK' && ! printf '%s\n' "$out" | grep -q 'not played'; then
    "$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "print failed"; fail=1; }
    "$host" job "$work/job.bin" | grep -qF '@PJL SET TONERSAVE = ON' || { echo "the job does not save toner"; fail=1; }
else
    echo "the preferences did not take the set: $out"
    fail=1
fi
# The preferences open on the set in use; picking the second prints at its 1200 dpi.
out=$("$host" sheet "$root" --prefs 'answer ok,page 1006,pick 2134 #1,ok' 2>&1)
"$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "print failed"; fail=1; }
"$host" job "$work/job.bin" | grep -qF '@PJL SET RESOLUTION = 1200' || { echo "the job is not at the set's 1200 dpi: $out"; fail=1; }
# The set's toner box says what it does: it allows toner saving, which a
# job of a set made with only that box ticked does not do.
root=$work/toner
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }
out=$("$host" sheet "$root" --prefs 'answer ok,page 1006,click 2133,pick 2134 #0,press 2136,page 1029,click 3995,show,ok,ok' 2>&1)
listed 'toner box' ' 3995 BUTTON     shown  enabled  "All&ow toner saving" selection 1'
"$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "print failed"; fail=1; }
"$host" job "$work/job.bin" | grep -qF '@PJL SET TONERSAVE = OFF' || { echo "the set's job saves toner: $out"; fail=1; }
exit $fail
