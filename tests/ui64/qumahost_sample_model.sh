#!/bin/sh
# The sample printer as programs and users meet it, from a program's device
# mode or the user's sheet steps to the job header, the capabilities and the
# printer values:
# - the trays capability 2 lists are the codes a program may set and the job
#   prints from;
# - so are the media of capability 4, and the sheet offers no other;
# - so are the print sizes of capability 15, each with a name of its own, and
#   the basic page's print size list offers them, the custom one with its size;
# - it is a colour machine, and the colour a program or the basic page's
#   Colour list asks for is the job's colour mode;
# - the trays of a printer without option units are installed from the start
#   (DC_MEDIAREADY), each tray's media is a media code the printer values
#   name, and the one-step feeders' trays 3 and 4 are in the printer options'
#   tray list so that their paper can be set;
# - the face-up tray picked without a finisher is the job's output tray;
# - the extended print area is drawn wherever the job asks for it, and the
#   small papers, which have none, print the standard area;
# - a new printer's trays hold the machine's paper, Letter on a US machine
#   and A4 on a UK one, so that the document's default paper is printed
#   from whichever tray the user picks, without a question.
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
# Trays 1 and 2 and the bypass tray hold this US machine's Letter, listed once.
same "$(printf '%s\n' "$caps" | sed -n '/^DC_MEDIAREADY/,/^DC_STAPLE/p' | sed '$d')" "DC_MEDIAREADY         (29): 1
      Letter" "DC_MEDIAREADY"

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

# Every print size capability 15 lists has a name of its own (capability 16:
# a user size by its user name) and is taken from a program's device mode
# into the job as the paper the page is printed on, the paper (Letter) as the
# page size. The custom print size and the user sizes go by their width and
# length in 1200-dpi dots: the custom one as the device mode gives it (100 x
# 200 mm: 4724 x 9448), a user size as the user sizes dialog stores it (the
# seeded A4: 9921 x 14031).
out=$(api caps 15 caps 16)
has "$out" "    1024 9 11 70 13 1 5 6 7 514 14 513 20 37 27 31 28 93 448 384 385 386 387 388 389 390 391 392 393" "capability 15"
has "$out" '    "Same as Paper Size" "A4" "A5" "A6" "B5 (JIS)" "Letter" "Legal" "Statement" "Executive" "8 x 13 in" "Folio" "8 1/4 x 13 in" "Envelope #10" "Envelope Monarch" "Envelope DL" "Envelope C6" "Envelope C5" "16K" "Custom Size" "User Size 1" "User Size 2" "User Size 3" "User Size 4" "User Size 5" "User Size 6" "User Size 7" "User Size 8" "User Size 9" "User Size 10"' "capability 16"
for c in 9:A4 11:A5 70:A6 13:JISB5 5:LEGAL 6:STATEMENT 7:EXECUTIVE 514:FGL 14:FOOLSCAP 513:FOLIO 20:COM10 37:MONARCH \
         27:DL 31:C6 28:C5 93:K16 448:CUSTOM 384:CUSTOM 393:CUSTOM; do
    code=${c%%:*} name=${c#*:}
    kept=$("$host" devmode "$root" --set dmPaperSize=1 qdmOutPaperSize=$code qdmPrintFreeSizeWidth=4724 \
        qdmPrintFreeSizeLength=9448 --out "$work/size.dm" | awk '{ if ($1 == "*") { $1 = ""; $0 = $0 } } $2 == "qdmOutPaperSize" { print $3 }')
    [ "$kept" = "$code" ] || { echo "qdmOutPaperSize $code became '$kept'"; fail=1; }
    header=$(job_of "$work/size.dm")
    has "$header" "@PJL SET PAPER = $name" "qdmOutPaperSize $code"
    has "$header" "@PJL SET APLPAGESIZE = LETTER" "qdmOutPaperSize $code"
    case $code in
    448) size="4724 9448" ;;
    384 | 393) size="9921 14031" ;;
    *) size= ;;
    esac
    if [ -n "$size" ]; then
        set -- $size
        has "$header" "@PJL SET PRINTCUSTOMWIDTH = $1" "qdmOutPaperSize $code"
        has "$header" "@PJL SET PRINTCUSTOMLENGTH = $2" "qdmOutPaperSize $code"
    elif printf '%s\n' "$header" | grep -q PRINTCUSTOM; then
        echo "qdmOutPaperSize $code: a custom print size in the job"; fail=1
    fi
done
# 1024 prints on the paper itself: no page size.
"$host" devmode "$root" --set qdmOutPaperSize=1024 --out "$work/size.dm" > /dev/null || { echo "devmode failed"; fail=1; }
header=$(job_of "$work/size.dm")
has "$header" "@PJL SET PAPER = LETTER" "qdmOutPaperSize 1024"
printf '%s\n' "$header" | grep -q APLPAGESIZE && { echo "qdmOutPaperSize 1024: a page size in the job"; fail=1; }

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
# Every paper but the small ones has it; A5, A6 and the envelopes have none:
# the job prints their standard area (100 dots).
cases='9 1 4860 x 6915 dots, offset 50, 50|ON
9 2 6915 x 4860 dots, offset 50, 50|ON
1 2 6500 x 5000 dots, offset 50, 50|ON
8 2 9821 x 6915 dots, offset 50, 50|ON
12 1 5970 x 8498 dots, offset 50, 50|ON
5 2 8300 x 5000 dots, offset 50, 50|ON
7 1 4250 x 6200 dots, offset 50, 50|ON
14 2 7700 x 5000 dots, offset 50, 50|ON
93 1 3348 x 4978 dots, offset 50, 50|ON
20 1 2275 x 5500 dots, offset 100, 100|OFF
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
# (Entry 3 of the check list is two feeder units, whose trays 2 and 3 the
# tray list shows last, so tray 3 is reached from tray 2 with the down key.)
sheet_ok --device "page 1011,pick 2164 #3,pick 2166 Tray 2,key 2166 DOWN,pick 2168 A3,ok"
out=$(api pjl-value TRAYPAPERMEDIA1 pjl-value TRAYPAPER3)
has "$(printf '%s\n' "$out" | sed -n '/TRAYPAPERMEDIA1/{n;p}')" "    THICK" "tray 1's media"
has "$(printf '%s\n' "$out" | sed -n '/TRAYPAPER3/{n;p}')" "    A3" "tray 3's paper"
out=$("$host" sheet "$root" --device "answer ok,page 1011,show,cancel" 2>&1)
same "$(printf '%s\n' "$out" | sed -n 's/^ *2166 SysListView32 .* items \[\(.*\)\] selection.*/\1/p')" \
    '"Bypass Tray | Letter | Feed long edge first | Plain paper", "Tray 1 | Letter | Feed long edge first | Thick paper", "Tray 2 | Letter | Feed long edge first | Plain paper", "Tray 3 | A3 | Feed long edge first | Plain paper"' \
    "the tray list with both feeder units"
same "$("$host" caps "$root" 29 2>&1 | sed -n '/^DC_MEDIAREADY/,$p')" "DC_MEDIAREADY         (29): 2
      Letter
      A3" "DC_MEDIAREADY with tray 3's A3"

# The basic page's print size list offers the same print sizes (and A3, B4
# and Tabloid, which the programs' list lacks); a size picked there is the
# job's paper. Picking the custom size asks for its size and tray: 6.00 x 8.00
# inches on tray 2 is 7200 x 9600 dots, and the job is fed from tray 2.
sizes=$("$host" sheet "$root" --prefs "page 1002,show,cancel" 2>&1 | grep '^ *2053 COMBOBOX' | sed 's/.* items \[//; s/\] selection.*//')
same "$sizes" '"Same as Paper Size", "A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal", "Tabloid", "Statement", "Executive", "Folio", "8 1/4 x 13 in", "8 x 13 in", "16K", "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C5", "Envelope C6", "Custom Size", "User Size 1(8.27 x 11.70inch)", "User Size 2(8.27 x 11.70inch)", "User Size 3(8.27 x 11.70inch)", "User Size 4(8.27 x 11.70inch)", "User Size 5(8.27 x 11.70inch)", "User Size 6(8.27 x 11.70inch)", "User Size 7(8.27 x 11.70inch)", "User Size 8(8.27 x 11.70inch)", "User Size 9(8.27 x 11.70inch)", "User Size 10(8.27 x 11.70inch)"' "the basic page's print size list"
sheet_ok --prefs "page 1002,pick 2053 Envelope DL,ok"
has "$(job_of "")" "@PJL SET PAPER = DL" "Envelope DL picked as the print size"
sheet_ok --prefs "page 1002,dialog 1041,pick 2053 Custom Size,pick 2697 Tray 2,clear 2683,type 2683 8.00,clear 2690,type 2690 6.00,ok,ok"
header=$(job_of "")
for line in "PAPER = CUSTOM" "PRINTCUSTOMWIDTH = 7200" "PRINTCUSTOMLENGTH = 9600" "MEDIASOURCE = TRAY2"; do
    has "$header" "@PJL SET $line" "the custom print size picked on the basic page"
done

# A user size printed on another user size: each goes by its own size (user
# size 2 made 5.00 inches wide, 6000 dots; user size 1 the seeded 9921).
sheet_ok --prefs "page 1002,dialog 1017,press 3263,pick 2364 #1,clear 2394,type 2394 5.00,ok,ok"
"$host" devmode "$root" --set dmPaperSize=384 qdmOutPaperSize=385 --out "$work/user.dm" > /dev/null || { echo "devmode failed"; fail=1; }
header=$(job_of "$work/user.dm")
for line in "APLPAGESIZE = CUSTOM" "PRINTCUSTOMWIDTH = 6000" "CUSTOMWIDTH = 9921"; do
    has "$header" "@PJL SET $line" "user size 2 as the print size of user size 1"
done

# The finishing page says where the finisher is installed.
out=$("$host" sheet "$root" --doc "page 1004,show,cancel" 2>&1)
printf '%s\n' "$out" | grep -E '^ *3301 STATIC' | grep -qF "tick it in the printer's Printer Options, or use Options... on Initial Settings." ||
    { echo "the finishing page's note: $(printf '%s\n' "$out" | grep -E '^ *3301 ')"; fail=1; }

# A new printer's trays hold the machine's own paper (the feeder units
# installed, so that every tray is listed): each tray picked for the default
# document prints it without asking.
# country|locale|the paper's name in the tray list|the job's paper
printf '%s\n' '1|1033|Letter|LETTER' '44|2057|A4|A4' | while IFS='|' read -r country lcid name paper; do
    root=$work/trays$country
    mkdir -p "$root" && printf 'Country=%s\nLCID=%s\n' "$country" "$lcid" > "$root/profile.ini" &&
        "$host" install "$root" > /dev/null || { echo "install of $country failed"; exit 1; }
    out=$("$host" sheet "$root" --device "answer ok,page 1011,pick 2164 #3,show,ok" 2>&1)
    want="\"Bypass Tray | $name | Feed long edge first | Plain paper\", \"Tray 1 | $name | Feed long edge first | Plain paper\", \"Tray 2 | $name | Feed long edge first | Plain paper\", \"Tray 3 | $name | Feed long edge first | Plain paper\""
    got=$(printf '%s\n' "$out" | sed -n 's/^ *2166 SysListView32 .* items \[\(.*\)\] selection.*/\1/p')
    [ "$got" = "$want" ] || { echo "country $country: the trays hold [$got], not [$want]"; exit 1; }
    for tray in 'Bypass Tray|BYPASS' 'Tray 1|TRAY1' 'Tray 2|TRAY2' 'Tray 3|TRAY3'; do
        out=$("$host" sheet "$root" --prefs "page 1001,pick 2007 ${tray%|*},ok" 2>&1)
        if printf '%s\n' "$out" | grep -q '^  message box'; then
            echo "country $country, ${tray%|*}: $(printf '%s\n' "$out" | grep '^  message box')"
            exit 1
        fi
        header=$(job_of "")
        for line in "PAPER = $paper" "MEDIASOURCE = ${tray#*|}"; do
            printf '%s\n' "$header" | grep -qxF -- "@PJL SET $line" || { echo "country $country, ${tray%|*}: no $line"; exit 1; }
        done
    done
done || fail=1

exit $fail
