#!/bin/sh
# Pages per sheet as a user picks them in the n-up list of the edit page
# (2083) of the printing preferences, checked in the device mode the sheet
# leaves, in the job printed with the preferences and in the list of the
# next session: one page per sheet is the n-up function off; two pages
# left to right are n-up type 1, right to left type 2, four pages types 33
# to 38; each pick sets the n-up kind of its layout (1 two pages, 2 four),
# whatever was picked before.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# job WHAT LINE: the job printed with the preferences has the PJL line, or
# (LINE '-') no n-up line at all.
job() {
    "$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "$1: print failed"; fail=1; return; }
    got=$("$host" job "$work/job.bin" | grep -F '@PJL SET NUP')
    if [ "$2" = - ]; then
        [ -z "$got" ] || { echo "$1: the job has '$got'"; fail=1; }
    else
        printf '%s\n' "$got" | grep -qF "$2" || { echo "$1: the job has '$got', not '$2'"; fail=1; }
    fi
}
# shown WHAT TEXT: the n-up list of the next session shows TEXT.
shown() {
    out=$("$host" sheet "$root" --prefs 'page 1003,show,cancel' 2>&1)
    printf '%s\n' "$out" | grep -qF " 2083 COMBOBOX   shown  enabled  \"$2\"" ||
        { echo "$1: the next session's list shows: $(printf '%s\n' "$out" | grep ' 2083 ')"; fail=1; }
}

# picks|switch|kind|type|the job's NUP line|the list
cases='pick 2083 #1|1|1|1|@PJL SET NUP = 2LR|2 pages, left to right
pick 2083 #3|1|2|33|@PJL SET NUP = 4ZLR|4 pages, across from the left
pick 2083 #3,pick 2083 #2|1|1|2|@PJL SET NUP = 2RL|2 pages, right to left
pick 2083 #6,pick 2083 #1|1|1|1|@PJL SET NUP = 2LR|2 pages, left to right
pick 2083 #1,pick 2083 #5|1|2|37|@PJL SET NUP = 4NLR|4 pages, down from the left
pick 2083 #3,pick 2083 #0|0|2|0|-|1 page per sheet'
printf '%s\n' "$cases" | {
    while IFS='|' read -r picks switch kind type line text; do
        prefs "answer ok,page 1003,$picks,ok" || continue
        expect "$picks" qdmFuncSelectNup "$switch" qdmNUPPOSTKind "$kind" qdmNUPType "$type"
        job "$picks" "$line"
        shown "$picks" "$text"
    done
    exit $fail
} || fail=1

# Presets keep the n-up kind with the layout: "Two RL" (two pages right to
# left) picked after "Four" (four pages) brings back kind 1 and type 2, from
# the edit page's preset list and from the preset maintenance dialog.
if prefs "page 1003,pick 2083 #2,press 2080,clear 2452,type 2452 Two RL,ok,pick 2083 #3,press 2080,clear 2452,type 2452 Four,ok,ok"; then
    # picks|what
    preset_cases='page 1003,pick 2078 Four,pick 2078 Two RL|the preset list
page 1003,pick 2078 Four,dialog 1007,press 2079,pick 2139 #1,press 8|preset maintenance'
    printf '%s\n' "$preset_cases" | {
        while IFS='|' read -r picks what; do
            prefs "$picks,ok" || continue
            expect "$what" qdmFuncSelectNup 1 qdmNUPPOSTKind 1 qdmNUPType 2
            job "$what" '@PJL SET NUP = 2RL'
            shown "$what" '2 pages, right to left'
        done
        exit $fail
    } || fail=1
fi
exit $fail
