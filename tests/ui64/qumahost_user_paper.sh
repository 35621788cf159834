#!/bin/sh
# A user or custom paper size as a user picks it: the user size dialog's
# tray list shows each size's tray, picking a user size or the custom size
# on the basic page moves the source tray to that size's tray, the printing
# preferences open again on what the user kept, and the job names the size
# the printer is to take (1200-dpi dots). The machine is a US one (inches).
# The seeded user sizes are A4 (210 x 297 mm: 9921 x 14031 dots); the custom
# size typed as 6.00 x 8.00 inches is 7200 x 9600 dots (12 dots a hundredth).
# The keys of the custom size dialog go through the dialog manager: Tab
# moves the focus to the next tab stop shown (from the length to the width
# in inches), Esc closes it keeping nothing typed (5.00 inches wide would be
# 6000 dots), Enter presses its default button, OK, which keeps it.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# prefs|script|a line the output must hold (fixed text)
sessions='--doc|page 1002,dialog 1017,press 3263,show,cancel,cancel| 2217 COMBOBOX   shown  enabled  "Bypass Tray" items ["Auto Select", "Bypass Tray", "Tray 1"] selection 1
--prefs|page 1002,dialog 1017,press 3263,pick 2217 Bypass Tray,ok,pick 2017 User Size 1(8.27 x 11.70inch),show,ok| 2007 COMBOBOX   shown  enabled  "Bypass Tray"
--prefs|page 1002,dialog 1041,press 3261,clear 2683,type 2683 8.00,clear 2690,type 2690 6.00,pick 2697 Bypass Tray,ok,pick 2017 A4,ok|* 828   qdmPaperFreeSizeWidth                7200
--prefs|page 1002,show,cancel| 2007 COMBOBOX   shown  enabled  "Bypass Tray"
--prefs|page 1002,pick 2017 Custom Size,show,ok| 2007 COMBOBOX   shown  enabled  "Bypass Tray"
--doc|page 1002,dialog 1041,press 3261,key 2683 TAB,show,cancel,cancel|    keyboard focus: 2690
--prefs|page 1002,dialog 1041,press 3261,clear 2690,type 2690 5.00,key 2690 ESCAPE,ok|* 828   qdmPaperFreeSizeWidth                7200
--prefs|page 1002,dialog 1041,press 3261,clear 2690,type 2690 5.00,key 2690 RETURN,ok|* 828   qdmPaperFreeSizeWidth                6000'
printf '%s\n' "$sessions" | while IFS='|' read -r sheet script want; do
    out=$("$host" sheet "$root" "$sheet" "$script" 2>&1) || { echo "$script failed: $out"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "$script: no line with: $want"; printf '%s\n' "$out"; exit 1; }
    case "$script" in
    *"User Size 1"*) want_job='PAPER = CUSTOM|CUSTOMWIDTH = 9921|CUSTOMLENGTH = 14031|MEDIASOURCE = BYPASS' ;;
    *"Custom Size"*) want_job='PAPER = CUSTOM|CUSTOMWIDTH = 7200|CUSTOMLENGTH = 9600|MEDIASOURCE = BYPASS' ;;
    *) continue ;;
    esac
    "$host" print "$root" "$work/job.prn" --pages 1 > /dev/null 2>&1 || { echo "print failed after: $script"; exit 1; }
    header=$("$host" job "$work/job.prn") || exit 1
    printf '%s\n' "$want_job" | tr '|' '\n' | while read -r line; do
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $line" ||
            { echo "$script: the job has no @PJL SET $line"; printf '%s\n' "$header" | grep '@PJL SET'; exit 1; }
    done || exit 1
done || fail=1

# The custom size dialog opened on the custom size in force: closed with
# Cancel or Esc it leaves the size as it was (the preferences' 210 x 297 mm
# taken back as 9920 x 14030 dots, the largest even counts within them);
# closed with OK it keeps what it shows, 8.27 x 11.70 inches (9924 x 14040
# dots), or what was typed, 12.00 inches long (14400 dots).
custom=$work/custom
"$host" install "$custom" > /dev/null || { echo "install failed"; exit 1; }
"$host" sheet "$custom" --prefs 'page 1002,pick 2017 Custom Size,ok' > /dev/null 2>&1 ||
    { echo "custom size pick failed"; exit 1; }
# script of the dialog|width|length
printf '%s\n' 'press 3261,cancel,pick 2017 Custom Size|9920|14030' 'press 3261,key 2683 ESCAPE|9920|14030' \
    'press 3261,ok|9924|14040' 'press 3261,clear 2683,type 2683 12.00,ok|9924|14400' 'press 3261,cancel|9924|14400' |
while IFS='|' read -r steps width length; do
    out=$("$host" sheet "$custom" --prefs "page 1002,dialog 1041,$steps,ok" 2>&1) || { echo "$steps failed: $out"; exit 1; }
    "$host" print "$custom" "$work/custom.prn" --pages 1 > /dev/null 2>&1 || { echo "print failed after: $steps"; exit 1; }
    header=$("$host" job "$work/custom.prn") || exit 1
    for line in 'PAPER = CUSTOM' "CUSTOMWIDTH = $width" "CUSTOMLENGTH = $length"; do
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $line" ||
            { echo "$steps: the job has no @PJL SET $line"; printf '%s\n' "$header" | grep '@PJL SET'; exit 1; }
    done || exit 1
done || fail=1

# A user size a tray cannot take, on a UK machine (millimetres): the third
# slot named Photo, 150 mm long and 100 mm wide, then its tray picked (the
# feeder units installed, so Tray 2 is there). The
# fields follow the tray's range at the pick (portrait, 1200-dpi dots: Tray 1
# 6600-16818 long and 6600-10204 wide, Tray 2 7558-16818 long and 6600-10204
# wide; the bypass tray takes it), OK keeps what they show, the paper list
# names it so and the job prints it from that tray (150 mm: 7086 dots,
# 100 mm: 4724, 139.7 mm: 6600, 7558 dots shown as 160.0 mm).
uk=$work/uk
mkdir -p "$uk" && printf 'Country=44\nLCID=2057\n' > "$uk/profile.ini" || exit 1
"$host" install "$uk" > /dev/null || { echo "install failed"; exit 1; }
"$host" sheet "$uk" --device 'answer ok,page 1011,pick 2164 #3,ok' > /dev/null 2>&1 || { echo "device sheet failed"; exit 1; }
cp -r "$uk" "$work/uk-fresh"
# tray|the length and width fields after the pick|the paper list's entry|the job's width, length and source
printf '%s\n' 'Tray 2|160.0 139.7|Photo(139.7 x 160.0mm)|6600 7558 TRAY2' 'Tray 1|150 139.7|Photo(139.7 x 150.0mm)|6600 7086 TRAY1' \
    'Bypass Tray|150 100|Photo(100.0 x 150.0mm)|4724 7086 BYPASS' |
while IFS='|' read -r tray fields entry job; do
    rm -rf "$uk" && cp -r "$work/uk-fresh" "$uk" || exit 1
    out=$("$host" sheet "$uk" --prefs "page 1002,dialog 1017,press 3263,pick 2364 #2,clear 2365,type 2365 Photo,clear 2220,type 2220 150,clear 2224,type 2224 100,pick 2217 $tray,show,ok,pick 2017 $entry,ok" 2>&1) ||
        { echo "$tray: the session failed: $out"; exit 1; }
    got=$(printf '%s\n' "$out" | sed -n 's/^ *\(2220\|2224\) EDIT .*"\([^"]*\)"$/\2/p' | paste -sd' ' -)
    [ "$got" = "$fields" ] || { echo "$tray: the fields show '$got', not '$fields'"; exit 1; }
    "$host" print "$uk" "$work/uk.prn" --pages 1 > /dev/null 2>&1 || { echo "print failed after $tray"; exit 1; }
    header=$("$host" job "$work/uk.prn") || exit 1
    set -- $job
    for line in 'PAPER = CUSTOM' "CUSTOMWIDTH = $1" "CUSTOMLENGTH = $2" "MEDIASOURCE = $3"; do
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $line" ||
            { echo "$tray: the job has no @PJL SET $line"; printf '%s\n' "$header" | grep '@PJL SET'; exit 1; }
    done || exit 1
done || fail=1
exit $fail
