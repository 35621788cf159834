#!/bin/sh
# Duplex from a program's device mode and from the user's sheet to the job
# header, on the sample printer without and with its duplex unit:
# - dmDuplex 2 is the long edge and 3 the short edge in both orientations
#   (a portrait page binds its long edge at a side, a landscape page at the
#   top), the device mode handed back says the same, and the sheet's choices
#   write dmDuplex the same way;
# - where the printer cannot print duplex (no unit; A5 or an envelope with
#   the unit) the job is one-sided with no binding line and the device mode
#   handed back says so (dmDuplex 1, the duplex switch off), whether the
#   program asked through dmDuplex or the private duplex type;
# - sessions one after another through an envelope, which blocks duplex: the
#   envelope session hands back a one-sided device mode (dmDuplex 1, the
#   duplex and booklet switches off), as a program's device mode on it is,
#   and the next session, back on A4, shows Off in the duplex list, as its
#   job prints.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# The value of a field in qumahost's device-mode listing.
field() { awk -v f="$1" '$2 == f { print $3 } $3 == f { print $4 }' | head -n 1; }
# The job header's duplex lines, joined: "DUPLEX = ON, BINDING = LONGEDGE".
duplex_lines() {
    "$host" job "$1" | sed -n 's/.*@PJL SET \(DUPLEX = [A-Z]*\|BINDING = [A-Z]*\|BOOKLET = [A-Z]*\).*/\1/p' |
        paste -sd, - | sed 's/,/, /g'
}
# The text a control shows in a sheet's last listing of it.
shown() { grep -E "^ +$1 " | tail -n 1 | sed -n 's/^ *[0-9]* [A-Z]* *shown *enabled *"\([^"]*\)".*/\1/p'; }

# unit|fields a program sets|dmDuplex handed back|qdmFuncSelectDuplex|the job's duplex lines
cases='no|dmDuplex=3 dmOrientation=1|1|0|DUPLEX = OFF
no|dmDuplex=2 dmOrientation=2|1|0|DUPLEX = OFF
no|qdmDuplexType=1|1|0|DUPLEX = OFF
yes|dmDuplex=2 dmOrientation=1|2|1|DUPLEX = ON, BINDING = LONGEDGE
yes|dmDuplex=3 dmOrientation=1|3|1|DUPLEX = ON, BINDING = SHORTEDGE
yes|dmDuplex=2 dmOrientation=2|2|1|DUPLEX = ON, BINDING = LONGEDGE
yes|dmDuplex=3 dmOrientation=2|3|1|DUPLEX = ON, BINDING = SHORTEDGE
yes|dmDuplex=1 dmOrientation=1|1|0|DUPLEX = OFF
yes|dmDuplex=3 dmOrientation=1 dmPaperSize=11|1|0|DUPLEX = OFF
yes|dmDuplex=2 dmOrientation=2 dmPaperSize=11|1|0|DUPLEX = OFF
yes|dmDuplex=2 dmOrientation=1 dmPaperSize=20|1|0|DUPLEX = OFF'

# user's steps (after the orientation)|dmDuplex the sheet writes|the job's duplex lines
picks='click 2026,page 1002,pick 2060 Long edge (left)|2|DUPLEX = ON, BINDING = LONGEDGE
click 2026,page 1002,pick 2060 Short edge (top)|3|DUPLEX = ON, BINDING = SHORTEDGE
click 2027,page 1002,pick 2060 Long edge (top)|2|DUPLEX = ON, BINDING = LONGEDGE
click 2027,page 1002,pick 2060 Short edge (left)|3|DUPLEX = ON, BINDING = SHORTEDGE
click 2026,page 1002,pick 2060 Long edge (right),pick 2060 Off|1|DUPLEX = OFF'

program_cases() {
    printf '%s\n' "$cases" | grep "^$1|" | {
        bad=0
        while IFS='|' read -r unit set want_dm want_switch want_job; do
            # shellcheck disable=SC2086 # the fields are separate arguments
            out=$("$host" devmode "$root" --out "$work/p.dm" --set $set 2>&1) ||
                { echo "devmode --set $set failed: $out"; exit 1; }
            got_dm=$(printf '%s\n' "$out" | field dmDuplex)
            got_switch=$(printf '%s\n' "$out" | field qdmFuncSelectDuplex)
            "$host" print "$root" "$work/p.bin" --blank --devmode "$work/p.dm" > /dev/null ||
                { echo "print $set failed"; exit 1; }
            got_job=$(duplex_lines "$work/p.bin")
            if [ "$got_dm|$got_switch|$got_job" != "$want_dm|$want_switch|$want_job" ]; then
                echo "unit $unit, $set: dmDuplex $got_dm, switch $got_switch, job '$got_job';" \
                    "expected $want_dm, $want_switch, '$want_job'"
                bad=1
            fi
        done
        exit $bad
    }
}

program_cases no || fail=1

# The duplex unit installed: the first entry of the printer options' list.
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #0,ok' > "$work/unit.txt" 2>&1 ||
    { echo "installing the duplex unit failed"; cat "$work/unit.txt"; exit 1; }
[ "$("$host" caps "$root" 7 | sed -n 's/^DC_DUPLEX *( 7): //p')" = 1 ] || { echo "the duplex unit is not installed"; exit 1; }
program_cases yes || fail=1

printf '%s\n' "$picks" | while IFS='|' read -r steps want_dm want_job; do
    out=$("$host" sheet "$root" --prefs "page 1001,$steps,ok" 2>&1)
    got_dm=$(printf '%s\n' "$out" | sed -n '/^the output device mode/,$p' | field dmDuplex)
    if printf '%s\n' "$out" | grep -q '^  not played' || [ "$got_dm" != "$want_dm" ]; then
        echo "'$steps': dmDuplex '$got_dm', expected $want_dm"
        printf '%s\n' "$out" | grep -E '^(  script|  not played|  message)'
        exit 1
    fi
    "$host" print "$root" "$work/s.bin" --blank > /dev/null || { echo "print after '$steps' failed"; exit 1; }
    got_job=$(duplex_lines "$work/s.bin")
    [ "$got_job" = "$want_job" ] || { echo "'$steps': job '$got_job', expected '$want_job'"; exit 1; }
done || fail=1

# first session's duplex pick (page 1002)|its job's duplex lines|the envelope
# session's dmDuplex, duplex switch, booklet switch|the A4 session's duplex
# list|its job's duplex lines
chains='Long edge (left)|DUPLEX = ON, BINDING = LONGEDGE|1 0 0|Off|DUPLEX = OFF
Booklet bound on the left|DUPLEX = ON, BOOKLET = BOOKLETF, BINDING = LEFT|1 0 0|Off|DUPLEX = OFF'
printf '%s\n' "$chains" | while IFS='|' read -r pick want_first want_dm want_shown want_job; do
    "$host" sheet "$root" --prefs "page 1001,click 2026,page 1002,pick 2017 A4,pick 2060 $pick,ok" > /dev/null 2>&1 ||
        { echo "'$pick' failed"; exit 1; }
    "$host" print "$root" "$work/c.bin" --blank > /dev/null || { echo "print after '$pick' failed"; exit 1; }
    got=$(duplex_lines "$work/c.bin")
    [ "$got" = "$want_first" ] || { echo "'$pick': job '$got', expected '$want_first'"; exit 1; }
    out=$("$host" sheet "$root" --prefs 'page 1002,pick 2017 Envelope DL,ok' 2>&1) || { echo "envelope session failed: $out"; exit 1; }
    dm=$(printf '%s\n' "$out" | sed -n '/^the output device mode/,$p')
    got_dm="$(printf '%s\n' "$dm" | field dmDuplex) $(printf '%s\n' "$dm" | field qdmFuncSelectDuplex) $(printf '%s\n' "$dm" | field qdmFuncSelectBooklet)"
    [ "$got_dm" = "$want_dm" ] ||
        { echo "'$pick', then an envelope: dmDuplex, switches '$got_dm', expected '$want_dm'"; exit 1; }
    out=$("$host" sheet "$root" --prefs 'page 1002,pick 2017 A4,show,ok' 2>&1) || { echo "A4 session failed: $out"; exit 1; }
    got_shown=$(printf '%s\n' "$out" | shown 2060)
    "$host" print "$root" "$work/c.bin" --blank > /dev/null || { echo "print after the A4 session failed"; exit 1; }
    got_job=$(duplex_lines "$work/c.bin")
    [ "$got_shown|$got_job" = "$want_shown|$want_job" ] ||
        { echo "'$pick', an envelope, A4: the list shows '$got_shown', the job '$got_job'; expected '$want_shown', '$want_job'"; exit 1; }
done || fail=1
exit $fail
