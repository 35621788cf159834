#!/bin/sh
# The edit page (1003) of the printing preferences offers only lists whose
# picks reach the job: with the duplex unit installed, duplex printing on
# and four pages per sheet picked, it shows the n-up list and no page-order
# or booklet-binding picture list (2085, 2087), and the job prints the
# order and the binding edge the n-up and duplex lists picked.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #0,ok' > "$work/unit.txt" 2>&1 ||
    { echo "installing the duplex unit failed"; cat "$work/unit.txt"; exit 1; }
# the n-up list's entry|its text|the job's lines
cases='#5|4 pages, down from the left|DUPLEX = ON, BINDING = LONGEDGE, NUP = 4NLR
#1|2 pages, left to right|DUPLEX = ON, BINDING = LONGEDGE, NUP = 2LR'
printf '%s\n' "$cases" | {
    while IFS='|' read -r entry kind lines; do
        out=$("$host" sheet "$root" --prefs "page 1002,pick 2060 Long edge (left),page 1003,pick 2083 $entry,show,ok" 2>&1)
        printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "'$kind' was not confirmed: $out"; fail=1; continue; }
        printf '%s\n' "$out" | grep -qF " 2083 COMBOBOX   shown  enabled  \"$kind\"" ||
            { echo "$kind: the n-up list shows $(printf '%s\n' "$out" | grep ' 2083 ')"; fail=1; }
        if printf '%s\n' "$out" | grep -E '^ +(2085|2087) '; then
            echo "$kind: the edit page lists the picture lists above"
            fail=1
        fi
        "$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "$kind: print failed"; fail=1; continue; }
        got=$("$host" job "$work/job.bin" | sed -n 's/^ *@PJL SET \(NUP\|DUPLEX\|BINDING\) = \([A-Z0-9]*\).*/\1 = \2/p' |
            sed ':a;N;$!ba;s/\n/, /g')
        [ "$got" = "$lines" ] || { echo "$kind: the job has '$got', not '$lines'"; fail=1; }
    done
    exit $fail
} || fail=1
exit $fail
