#!/bin/sh
# The sample printer as programs and users meet it, from a program's device
# mode or the user's sheet steps to the job header, the capabilities and the
# printer values:
# - the trays capability 2 lists are the codes a program may set and the job
#   prints from;
# - so are the media of capability 4, and the sheet offers no other;
# - it is a colour machine, and the colour a program or the basic page's
#   Colour list asks for is the job's colour mode;
# - the trays of a printer without option units are installed from the start
#   (DC_MEDIAREADY), each tray's media is a media code the printer values
#   name, and the one-step feeders' trays 3 and 4 are in the printer options'
#   tray list so that their paper can be set;
# - the face-up tray picked without a finisher is the job's output tray;
# - the extended print area is drawn wherever the job asks for it, and the
#   small papers, which have none, print the standard area.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

api() { "$host" api "$root" "$@" 2>&1; }
# The job header of a job printed with the device mode in file $1 (or with
# the user's preferences when $1 is empty), the GETDEVICEUNITS answer first.
job_of() {
    if [ -n "$1" ]; then
        "$host" print "$root" "$work/job.bin" --blank --devmode "$1" --escape 42=0 > "$work/print.txt" 2>&1
    else
        "$host" print "$root" "$work/job.bin" --blank --escape 42=0 > "$work/print.txt" 2>&1
    fi || { echo "print failed: $(cat "$work/print.txt")"; fail=1; return; }
    grep '^escape 42' "$work/print.txt"
    "$host" job "$work/job.bin" | grep '@PJL SET' | sed 's/^ *//; s/\\r\\n$//'
}
has() {  # text, line, what
    printf '%s\n' "$1" | grep -qxF -- "$2" || { echo "$3: no line '$2' in:"; printf '%s\n' "$1"; fail=1; }
}
same() {  # got, expected, what
    [ "$1" = "$2" ] || { printf '%s:\n  expected:\n%s\n  got:\n%s\n' "$3" "$2" "$1"; fail=1; }
}
sheet_ok() {  # mode, script
    out=$("$host" sheet "$root" "$1" "$2" 2>&1)
    printf '%s\n' "$out" | grep -q '^answer: IDOK\|sheet result 1' || { echo "'$2' was not confirmed: $out"; fail=1; }
}

# A fresh printer: a colour machine whose trays are ready with their paper,
# and whose tray media are plain paper.
out=$(api caps 8 pjl-value TRAYPAPERMEDIA1 pjl-value MULTIPAPERMEDIA)
has "$out" "QUMADrvGetCaps(8): 1, last error -1" "capability 8"
has "$(printf '%s\n' "$out" | sed -n '/TRAYPAPERMEDIA1/{n;p}')" "    PLAIN" "tray 1's media"
has "$(printf '%s\n' "$out" | sed -n '/MULTIPAPERMEDIA/{n;p}')" "    PLAIN" "the bypass tray's media"
caps=$("$host" caps "$root" 2>&1 | sed -n "/^DC_MEDIAREADY/,/^DC_STAPLE/p; /^DC_COLORDEVICE/p")
has "$caps" "DC_COLORDEVICE        (32): 1" "DC_COLORDEVICE"
# Tray 1 Letter, tray 2 and the bypass tray A4, each paper once.
same "$(printf '%s\n' "$caps" | sed -n '/^DC_MEDIAREADY/,/^DC_STAPLE/p' | sed '$d')" "DC_MEDIAREADY         (29): 2
      Letter
      A4" "DC_MEDIAREADY"

# Every tray capability 2 lists is taken from a program's device mode and
# printed from: auto selection, tray 1 and the bypass tray of the fresh printer.
out=$(api caps 2 caps 3)
has "$out" "    7 1 4" "capability 2"
has "$out" '    "Auto Select" "Tray 1" "Bypass Tray"' "capability 3"
for c in "7 AUTO" "1 TRAY1" "4 BYPASS"; do
    set -- $c
    kept=$("$host" devmode "$root" --set dmDefaultSource=$1 --out "$work/tray.dm" | awk '{ if ($1 == "*") { $1 = ""; $0 = $0 } } $2 == "dmDefaultSource" { print $3 }')
    [ "$kept" = "$1" ] || { echo "dmDefaultSource $1 became '$kept'"; fail=1; }
    has "$(job_of "$work/tray.dm")" "@PJL SET MEDIASOURCE = $2" "dmDefaultSource $1"
done

# Every media capability 4 lists has a name of its own and is taken from a
# program's device mode into the job; the basic page's media list offers the
# same media and no other (coated paper has no media code programs know).
out=$(api caps 4 caps 5)
has "$out" "    300 301 1 260 258 264 276 265 2 266 257 1025 1026 1027 1028 1029 1030 1031 1032" "capability 4"
printf '%s\n' "$out" | grep -q '"Other"' && { echo "capability 5 names a media Other: $out"; fail=1; }
for c in 300:PLAINORRECYCLED 301:AUTO 1:PLAIN 260:RECYCLED 258:SPECIAL 264:COLOR 276:ENVELOPE 265:LETTERHEAD \
         2:TRANSPARENCY 266:PREPRINTED 257:THICK 1025:CUSTOM1 1028:CUSTOM4 1029:CUSTOM5 1032:CUSTOM8; do
    code=${c%%:*} name=${c#*:}
    kept=$("$host" devmode "$root" --set dmMediaType=$code --out "$work/media.dm" | awk '{ if ($1 == "*") { $1 = ""; $0 = $0 } } $2 == "qdmMediaType" { print $3 }')
    [ "$kept" = "$code" ] || { echo "dmMediaType $code became qdmMediaType '$kept'"; fail=1; }
    has "$(job_of "$work/media.dm")" "@PJL SET MEDIATYPE = $name" "dmMediaType $code"
done
media=$("$host" sheet "$root" --prefs "page 1002,show,cancel" 2>&1 | grep '^ *2064 COMBOBOX' | sed 's/.* items \[//; s/\] selection.*//')
same "$media" '"Plain paper", "Recycled paper", "Plain or recycled", "Auto select", "Thick paper", "Coloured paper", "Letterhead", "Preprinted paper", "Special paper", "Transparency", "Envelope", "Custom Media 1", "Custom Media 2", "Custom Media 3", "Custom Media 4", "Custom Media 5", "Custom Media 6", "Custom Media 7", "Custom Media 8"' "the basic page's media list"

# Colour from a program's device mode, then from the basic page.
for c in "1 MONO" "2 COLOR"; do
    set -- $c
    "$host" devmode "$root" --set dmColor=$1 --out "$work/colour.dm" > /dev/null || { echo "devmode failed"; fail=1; }
    has "$(job_of "$work/colour.dm")" "@PJL SET COLORMODE = $2" "dmColor $1"
done
sheet_ok --prefs "page 1002,pick 2043 Colour,ok"
has "$(job_of "")" "@PJL SET COLORMODE = COLOR" "Colour picked on the basic page"

# The output tray: the face-up tray without a finisher, else the standard one.
has "$(job_of "")" "@PJL SET OUTBIN = UPPER" "the standard tray"
sheet_ok --prefs "page 1002,pick 2066 Face-up tray,ok"
has "$(job_of "")" "@PJL SET OUTBIN = FACEUP" "the face-up tray"

# The extended print area (2.1 mm, 50 dots at 600 dpi) asked for by a
# program: paper, orientation, the printable area and the job's EDGETOEDGE.
# Every paper but the small ones has it; A5 and A6 have none: the job prints
# their standard area (100 dots).
cases='9 1 4860 x 6915 dots, offset 50, 50|ON
9 2 6915 x 4860 dots, offset 50, 50|ON
1 2 6500 x 5000 dots, offset 50, 50|ON
8 2 9821 x 6915 dots, offset 50, 50|ON
12 1 5970 x 8498 dots, offset 50, 50|ON
5 2 8300 x 5000 dots, offset 50, 50|ON
7 1 4250 x 6200 dots, offset 50, 50|ON
14 2 7700 x 5000 dots, offset 50, 50|ON
11 1 3296 x 4760 dots, offset 100, 100|OFF
11 2 4760 x 3296 dots, offset 100, 100|OFF
70 1 2280 x 3296 dots, offset 100, 100|OFF'
printf '%s\n' "$cases" > "$work/areas.txt"
while IFS='|' read -r area edge; do
    set -- $area
    paper=$1 orient=$2
    shift 2
    "$host" devmode "$root" --set qdmExtPrintArea=1 dmPaperSize=$paper dmOrientation=$orient --out "$work/area.dm" \
        > /dev/null || { echo "devmode failed"; fail=1; }
    header=$(job_of "$work/area.dm")
    has "$header" "escape 42 -> 1: $*" "paper $paper, orientation $orient"
    has "$header" "@PJL SET EDGETOEDGE = $edge" "paper $paper, orientation $orient"
done < "$work/areas.txt"

# The printer options: tray 1's media, then both feeder units installed and
# tray 3's paper set; the printer values, the tray list and the ready media
# follow.
sheet_ok --device "page 1011,pick 2166 Tray 1,pick 2170 Thick paper,ok"
# (Entry 3 of the check list is two feeder units; the tray list shows three
# rows, so tray 3 is reached from tray 2 with the down key.)
sheet_ok --device "page 1011,pick 2164 #3,pick 2166 Tray 2,key 2166 DOWN,pick 2168 A3,ok"
out=$(api pjl-value TRAYPAPERMEDIA1 pjl-value TRAYPAPER3)
has "$(printf '%s\n' "$out" | sed -n '/TRAYPAPERMEDIA1/{n;p}')" "    THICK" "tray 1's media"
has "$(printf '%s\n' "$out" | sed -n '/TRAYPAPER3/{n;p}')" "    A3" "tray 3's paper"
out=$("$host" sheet "$root" --device "answer ok,page 1011,show,cancel" 2>&1)
same "$(printf '%s\n' "$out" | sed -n 's/^ *2166 SysListView32 .* items \[\(.*\)\] selection.*/\1/p')" \
    '"Bypass Tray | A4 | Feed long edge first | Plain paper", "Tray 1 | Letter | Feed long edge first | Thick paper", "Tray 2 | A4 | Feed long edge first | Plain paper", "Tray 3 | A3 | Feed long edge first | Plain paper", "Tray 4 | A4 | Feed long edge first | Plain paper"' \
    "the tray list with both feeder units"
same "$("$host" caps "$root" 29 2>&1 | sed -n '/^DC_MEDIAREADY/,$p')" "DC_MEDIAREADY         (29): 3
      Letter
      A4
      A3" "DC_MEDIAREADY with tray 3's A3"

# The finishing page says how the finisher is found.
out=$("$host" sheet "$root" --doc "page 1004,show,cancel" 2>&1)
printf '%s\n' "$out" | grep -E '^ *3301 STATIC' | grep -qF 'found when the printer answers the query' ||
    { echo "the finishing page's note: $(printf '%s\n' "$out" | grep -E '^ *3301 ')"; fail=1; }

exit $fail
