#!/bin/sh
# Ticking "Print chapters" (2726) in the chapter dialog, reached from the
# Others page, while a chapter takes its sheets from the tray that is the
# document's paper source warns once (message 10074) each time the box is
# ticked, and never otherwise; the tick is kept whatever the answer, and the
# job prints the chapters. A US machine with the feeder units (Tray 2 and
# Tray 3): Tray 1 holds its Letter paper.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #3,ok' > /dev/null 2>&1 || { echo "device sheet failed"; exit 1; }
fresh="$work/fresh"
cp -r "$root" "$fresh"
warning='message box "A chapter uses the tray that is the paper source." ('

# source tray (page 1002)|the chapter's tray|the clicks on 2726|warnings shown
cases='Tray 1|Tray 1|click 2726|1
Tray 1|Tray 1|click 2726,click 2726,click 2726|2
Tray 1|Tray 2|click 2726|0
Auto Select|Tray 1|click 2726|0'
printf '%s\n' "$cases" | {
bad=0
while IFS='|' read -r source tray clicks want; do
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    script="page 1002,pick 2007 $source,page 1005,dialog 1044,press 3940,type 2776 3,pick 2771 $tray,press 2792,$clicks,ok,ok"
    out=$("$host" sheet "$root" --prefs "$script" 2>&1)
    printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "'$script' was not confirmed: $out"; bad=1; continue; }
    got=$(printf '%s\n' "$out" | grep -cF "$warning")
    [ "$got" = "$want" ] ||
        { echo "'$script': $got warnings, expected $want"; printf '%s\n' "$out" | grep 'message box'; bad=1; continue; }
    "$host" print "$root" "$work/job.prn" --pages 1 > /dev/null 2>&1 || { echo "print failed after: $script"; bad=1; continue; }
    header=$("$host" job "$work/job.prn") || exit 1
    set_lines_ok "'$script'" "CHAPTER = ON" "CHAPTER = OFF" || bad=1
done
exit $bad
}
