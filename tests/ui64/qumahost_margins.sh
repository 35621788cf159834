#!/bin/sh
# The binding margins of the margin dialog (finishing page, Margins...) as a
# user types them in the printing preferences, on a machine of each locale:
# the edits show and take the display unit (0.01 inch on a US machine, 0.1
# mm on a UK one), the number followed by the unit's name (string 153 of the
# margins' and shifts' numeric values: "inch" or "mm"), and the device mode
# holds 1200-dpi dots; a number typed
# is taken as typed, digit by digit, and kept inside the range the edit
# shows; after the unit changes the numbers show in the new unit.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# listed WHAT LINE: a line of a show step in $out.
listed() {
    printf '%s\n' "$out" | grep -qF -- "$2" || {
        echo "$1: no '$2' in the listings:"
        printf '%s\n' "$out" | grep -E '^ +[0-9]+ [A-Za-z]+ +(shown|hidden)'
        fail=1
    }
}
margins='page 1004,dialog 1024,press 2991'
# machine MACHINE COUNTRY LCID: a fresh root of that locale in $root.
machine() {
    root=$work/$1
    mkdir -p "$root" && printf '[machine]\nCountry=%s\nLCID=%s\n' "$2" "$3" > "$root/profile.ini" &&
        "$host" install "$root" > /dev/null || { echo "install of $1 failed"; fail=1; return 1; }
}

# Dots are the display unit's number times 1200 / 100 (inch) or / 254 (mm),
# cut: 0.39 inch 468, 1.50 inch 1800, 0.01 inch 12; 10.0 mm 472, 25.4 mm
# 1200, 0.3 mm 14.
# machine|country|locale|the three numbers typed|front, back, left and right (dots)|the edits shown in a new session
cases='us|1|1033|0.39|1.5|0.01|468|1800|12|"0.39inch"|"1.50inch"|"0.01inch"
uk|44|2057|10|25.4|0.3|472|1200|14|"10.0mm"|"25.4mm"|"0.3mm"'
printf '%s\n' "$cases" | {
    while IFS='|' read -r name country lcid front back side dfront dback dside sfront sback sside; do
        machine "$name" "$country" "$lcid" || continue
        # The dialog opens with the focus on the front margin, which shows 0
        # selected: what the user types replaces it.
        zero='"0.00inch"'
        [ "$name" = uk ] && zero='"0.0mm"'
        prefs "answer ok,$margins,show,type 2352 $front,ok,ok" || continue
        listed "$name, a fresh dialog" " 2352 EDIT       shown  enabled  $zero"
        listed "$name, a fresh dialog" "keyboard focus: 2352"
        expect "$name, typed into a fresh dialog" qdmMarginOdd "$dfront"
        prefs "answer ok,$margins,clear 2352,type 2352 $front,clear 2355,type 2355 $back,clear 2396,type 2396 $side,show,ok,ok" || continue
        expect "$name" qdmMarginOdd "$dfront" qdmMarginEven "$dback" qdmShiftMarginX "$dside" qdmShiftMarginY 0
        prefs "$margins,show,cancel,ok" || continue
        listed "$name again" " 2352 EDIT       shown  enabled  $sfront"
        listed "$name again" " 2355 EDIT       shown  enabled  $sback"
        listed "$name again" " 2396 EDIT       shown  enabled  $sside"
        listed "$name again" ' 2605 EDIT       shown  enabled  "0'
    done
    exit $fail
} || fail=1

# A number beyond the range is brought back to its end when the focus
# leaves the edit, and the sheet keeps it: the largest margin, 2362 dots,
# shows as 1.96 inch (2352 dots, the last hundredth inside) or 50.0 mm
# (2362 dots).
# machine|the edit|the number typed|the item|dots|shown
clamp_cases='us|2352|5|qdmMarginOdd|2352|"1.96inch"
us|2396|3|qdmShiftMarginX|2352|"1.96inch"
uk|2355|300|qdmMarginEven|2362|"50.0mm"
uk|2605|100|qdmShiftMarginY|2362|"50.0mm"'
printf '%s\n' "$clamp_cases" | {
    while IFS='|' read -r name edit number item dots text; do
        root=$work/$name
        prefs "$margins,clear $edit,type $edit $number,focus 2647,show,ok,ok" || continue
        expect "$name $edit $number" "$item" "$dots"
        listed "$name $edit $number" " $edit EDIT       shown  enabled  $text"
    done
    exit $fail
} || fail=1

# Millimetres picked in the unit dialog (basic page) on the US machine: the
# margins show in millimetres (2352 dots are 49.8 mm, the first tenth of a
# millimetre that covers them; 1800 dots 38.1 mm) and a number typed then
# is in millimetres.
root=$work/us
if prefs "page 1002,dialog 1013,press 3262,click 2182,ok,$margins,show,clear 2605,type 2605 5,ok,ok"; then
    listed 'unit changed' ' 2352 EDIT       shown  enabled  "49.8mm"'
    listed 'unit changed' ' 2355 EDIT       shown  enabled  "38.1mm"'
    expect 'unit changed' qdmDspUnit 0 qdmMarginOdd 2352 qdmShiftMarginY 236
fi
# Inches again from the margin dialog's own Units... button: the open
# dialog's edits follow at once.
if prefs "$margins,dialog 1013,press 2505,click 2183,ok,show,ok,ok"; then
    listed 'unit changed in the margin dialog' ' 2352 EDIT       shown  enabled  "1.96inch"'
    listed 'unit changed in the margin dialog' ' 2355 EDIT       shown  enabled  "1.50inch"'
    expect 'unit changed in the margin dialog' qdmDspUnit 1 qdmMarginOdd 2352
fi
exit $fail
