#!/bin/sh
# The binding margins and shifts typed in the margin dialog (finishing page,
# Margins...) of the printing preferences reach the job: typing a margin
# switches the margin function on, the job header names each margin and
# shift in dots of the job's resolution (600 dpi: half the 1200-dpi dots
# the device mode holds), and the dialog's Defaults takes them all back to
# 0 with the function off, so that the next job names none. On a US machine
# the numbers are typed in inches, on a UK one in millimetres.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# margin_lines: the job printed with the preferences' margin and shift
# lines, joined by blanks ('' when it has none).
margin_lines() {
    "$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "print failed"; fail=1; return; }
    "$host" job "$work/job.bin" | sed -n 's/^ *@PJL SET \(MARGIN[A-Z]* = [0-9-]*\|SHIFT[XY] = [0-9-]*\).*/\1/p' | tr '\n' ' '
}
margins='page 1004,dialog 1024,press 2991'

# Dots are the display unit's number times 1200 / 100 (inch) or / 254 (mm),
# cut; the job at 600 dpi takes half of them, cut: 0.39 inch 468 dots, 234
# in the job; 1.50 inch 1800, 900; 0.01 inch 12, 6; 10.0 mm 472, 236;
# 25.4 mm 1200, 600; 0.3 mm 14, 7.
# machine|country|locale|front|back|top and bottom|the job's lines
cases='us|1|1033|0.39|1.5|0.01|MARGINODD = 234 MARGINEVEN = 900 SHIFTX = 0 SHIFTY = 6 
uk|44|2057|10|25.4|0.3|MARGINODD = 236 MARGINEVEN = 600 SHIFTX = 0 SHIFTY = 7 '
printf '%s\n' "$cases" | {
    while IFS='|' read -r name country lcid front back tb lines; do
        root=$work/$name
        mkdir -p "$root" && printf '[machine]\nCountry=%s\nLCID=%s\n' "$country" "$lcid" > "$root/profile.ini" &&
            "$host" install "$root" > /dev/null || { echo "install of $name failed"; fail=1; continue; }
        prefs "answer ok,$margins,clear 2352,type 2352 $front,clear 2355,type 2355 $back,clear 2605,type 2605 $tb,ok,ok" ||
            continue
        expect "$name" qdmFuncSelectMargin 1
        got=$(margin_lines)
        [ "$got" = "$lines" ] || { echo "$name: the job has '$got', not '$lines'"; fail=1; }
        # A margin typed back to 0 keeps the function while another is set.
        prefs "$margins,clear 2352,type 2352 0,ok,ok" || continue
        expect "$name one cleared" qdmFuncSelectMargin 1 qdmMarginOdd 0
        # Defaults: no margins, the function off, no lines in the job.
        prefs "$margins,press 2357,ok,ok" || continue
        expect "$name defaults" qdmFuncSelectMargin 0 qdmMarginOdd 0 qdmMarginEven 0 qdmShiftMarginX 0 qdmShiftMarginY 0
        got=$(margin_lines)
        [ -z "$got" ] || { echo "$name defaults: the job has '$got'"; fail=1; }
    done
    exit $fail
} || fail=1

# The last margin typed back to 0 by hand switches the function off.
root=$work/us
if prefs "$margins,clear 2352,type 2352 0.5,ok,ok"; then
    expect 'typed' qdmFuncSelectMargin 1 qdmMarginOdd 600
    prefs "$margins,clear 2352,type 2352 0,ok,ok" && expect 'typed to 0' qdmFuncSelectMargin 0 qdmMarginOdd 0
fi
exit $fail
