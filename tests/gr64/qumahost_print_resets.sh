#!/bin/sh
# A document as a word processor prints it (print --copies N --page
# N=ORIENTATION[,PAPER[,SOURCE]] --cancel-after N), to the job's bytes:
# - each reset of the device context starts a job header of its own, which
#   names that page's orientation, paper and tray; every header of the
#   document carries the document's name and the copy count the
#   application set;
# - a tray the printer has not installed is no tray of the driver (DC_BINS
#   leaves it out) and prints as automatic selection; once its unit is
#   installed the same reset prints that tray;
# - a job cancelled after N pages holds those N pages and nothing after
#   them, reaches the output module as a whole job, and the spooler keeps
#   no job of it.
# Bins (DC_BINS of the sample): 7 automatic, 4 bypass, 1 Tray 1, 3 Tray 2
# (with one one-step feed unit), 2 Tray 3 (with two). Papers: 1 Letter, 9 A4.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# headers FILE: one line "N: NAME = VALUE" for each @PJL SET line of the
# job's headers, N counting the headers (the job start blocks that begin
# with the universal exit); then "pages: P", P the page start blocks.
headers() {
    "$host" job "$1" | awk '
        /^ *[0-9]+ +[0-9]+ / { head = ($2 == "243"); if (head && /12345X/) n++; if ($2 == "244") pages++ }
        head && /@PJL SET / { sub(/.*@PJL SET /, ""); sub(/\\r\\n$/, ""); print n ": " $0 }
        END { print "pages: " pages + 0 }'
}
# expect LABEL LINES: each ';'-separated line of LINES is a line of $got.
expect() {
    _oldifs=${IFS-}
    IFS=';'
    for _line in $2; do
        printf '%s\n' "$got" | grep -qxF -- "$_line" || { echo "$1: the job has no \"$_line\""; fail=1; }
    done
    IFS=$_oldifs
}
jobs_kept() { find "$1/spool/jobs" -name '*.job' 2> /dev/null | wc -l; }

# A fresh printer (no feed unit): four pages, cancelled after the third.
before=$(jobs_kept "$root")
out=$("$host" print "$root" "$work/cancelled.prn" --pages 4 --blank --copies 3 --page 2=landscape,9,4 \
    --page 3=portrait,1,3 --page 4=portrait,9,1 --cancel-after 3 2>&1) || { echo "print failed: $out"; exit 1; }
got=$(headers "$work/cancelled.prn") || exit 1
expect "cancelled job" "pages: 3;1: JOBNAME = \"qumahost job\";2: JOBNAME = \"qumahost job\";3: JOBNAME = \"qumahost job\";1: COPIES = 3;2: COPIES = 3;3: COPIES = 3;1: ORIENTATION = PORTRAIT;1: PAPER = LETTER;1: MEDIASOURCE = AUTO;2: ORIENTATION = LANDSCAPE;2: PAPER = A4;2: MEDIASOURCE = BYPASS;3: ORIENTATION = PORTRAIT;3: PAPER = LETTER;3: MEDIASOURCE = AUTO"
printf '%s\n' "$got" | grep -q '^4: ' && { echo "a header after the cancel:"; printf '%s\n' "$got" | grep '^4: '; fail=1; }
[ "$(printf '%s\n' "$got" | grep -c ': COPIES = ')" -eq 3 ] || { echo "not one copy count a header:"; printf '%s\n' "$got" | grep COPIES; fail=1; }
printf '%s\n' "$out" | grep -q '^cancelled after 3 page(s)' || { echo "the job was not cancelled: $out"; fail=1; }
printf '%s\n' "$out" | grep -q '^output module calls: Close 1 EndDoc 1 EndPage 3 StartDocEx 1 StartPage 3 ' ||
    { echo "the output module did not get three pages as a whole job:"; printf '%s\n' "$out" | grep 'output module'; fail=1; }
[ "$(jobs_kept "$root")" -eq "$before" ] || { echo "the spooler kept the cancelled job"; fail=1; }
[ $fail -eq 0 ] || printf '%s\n' "$got"

# One one-step feed unit installed (the fourth entry of the installed
# options): Tray 2 is a tray now, Tray 3 still is not.
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #2,ok' > "$work/unit.txt" 2>&1 ||
    { echo "installing the feed unit failed"; cat "$work/unit.txt"; exit 1; }
bins=$("$host" caps "$root" 6) || exit 1
printf '%s\n' "$bins" | grep -Eq '^ +3 +Tray 2$' || { echo "Tray 2 is no bin with its unit: $bins"; fail=1; }
out=$("$host" print "$root" "$work/trays.prn" --pages 3 --blank --copies 2 --page 2=portrait,1,3 \
    --page 3=landscape,1,2 2>&1) || { echo "print failed: $out"; exit 1; }
got=$(headers "$work/trays.prn") || exit 1
expect "trays" "pages: 3;1: COPIES = 2;2: COPIES = 2;3: COPIES = 2;2: MEDIASOURCE = TRAY2;3: ORIENTATION = LANDSCAPE;3: MEDIASOURCE = AUTO"
[ "$(jobs_kept "$root")" -eq $((before + 1)) ] || { echo "the spooler kept no job of a whole print"; fail=1; }
exit $fail
