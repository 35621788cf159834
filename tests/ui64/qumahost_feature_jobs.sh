#!/bin/sh
# What the feature pages keep reaches the job, and the preset summary names
# what it shows. Each case starts from a fresh printing-preferences sheet of
# one machine (the device sheet confirmed once) and prints one page.
# Expected lines come from the sample's description file:
# - copy protection on: the switch's choice text ON after "COPYPROTECT = ";
#   the pattern's text in quotes after "COPYPROTECTTEXT = ": by default the
#   UI string its default names (IDS_COPYPROTECTCHAR_COPY, 10230 "COPY"),
#   which a new printer's device mode holds; the text a program puts in its
#   device mode in its place;
# - the font table: with no pick its TTFS pairs of QDMTTFONT_SUBSTITUTE, as
#   name+name joined by "/"; Courier New moved to OCR-B in the dialog, the
#   families of the machine with a printer font of their own; the same for a
#   user who is no administrator, whose device sheet is read-only;
# - chapters: page 3 inserted blank from Tray 1, pages 5-6 printed from
#   the bypass tray, chapters on: one CHAPTERPRINTTRAYn per tray in entry order (the
#   trays' choice texts), duplex off, then one group per entry;
# - a chapter's print mode with duplex on (the duplex unit installed): the
#   tray's CHAPTERPRINTDUPLEX is ON for mode 1 (string 909, "Both sides")
#   and OFF for mode 2 (string 910, "One side"); the page is a COPY in both.
# - a preset keeping the margin dialog's shifts and binding margins (typed in
#   inches on this machine): its summary names the shift direction by its
#   choice's string (the stored 0, IDS_SHIFT_NONE, string 7290 "None"), each
#   shift under the label of the sign the job gives it (1047 and 1049 for a
#   direction that negates neither) and every length in hundredths of an
#   inch followed by the display unit's name (string 153, "inch" here); the
#   job names the shifts unnegated in 600-dpi dots.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
"$host" sheet "$root" --device 'answer ok,ok' > /dev/null 2>&1 || { echo "device sheet failed"; exit 1; }
fresh="$work/fresh"
cp -r "$root" "$fresh"

# script (empty: no sheet)|lines the job holds|texts no line holds (';' between the lines or texts)
cases='|SUBFONTTABLE = "Arial+Gothic/Times New Roman+Roman/Courier New+Courier" |COPYPROTECT;CHAPTER;WMK;SCALETYPE;PAPERSCALE;HF
page 1003,click 2088,ok|WMK = ON;WMKKIND = TEXT;WMKTEXT = "CONFIDENTIAL";WMKFONT = "Arial";WMKPOSITION = CENTER;WMKANGLE = 0;WMKPOINT = 72;WMKPAGES = ALL|WMKSTARTPAGE;WMKIMAGE;SCALETYPE;HF
page 1003,pick 2928 On,ok|COPYPROTECT = ON;COPYPROTECTTEXT = "COPY"|
page 1005,dialog 1009,press 3960,pick 2385 #1,pick 2384 OCR-B,ok,ok|SUBFONTTABLE = "Arial+Gothic/Courier New+OCR-B" |
page 1005,dialog 1044,press 3940,type 2776 3,press 2792,clear 2776,type 2776 5-6,pick 2781 Page range,pick 2771 Bypass Tray,pick 2791 One side,press 2792,click 2726,ok,ok|CHAPTER = ON;CHAPTERPRINTTRAY1 = TRAY1 ;CHAPTERPRINTDUPLEX1 = OFF ;CHAPTERPRINTTRAY2 = BYPASS ;CHAPTERPRINTDUPLEX2 = OFF ;CHAPTERPAGENUMBER1 = 3 ;CHAPTERPAGE1 = BLANK ;CHAPTERPAGETRAY1 = CHAPTERPRINTTRAY1 ;CHAPTERPAGESTART2 = 5 ;CHAPTERPAGEEND2 = 6 ;CHAPTERPAGETRAY2 = CHAPTERPRINTTRAY2 |CHAPTERPAGENUMBER2'
# prefs_job_ok FROM WHAT SCRIPT WANT ABSENT: on a copy of the root FROM, the
# preferences SCRIPT (none: the printer as it is) ends confirmed and the job
# printed then has the lines WANT and none of ABSENT (as set_lines_ok).
prefs_job_ok() {
    rm -rf "$root" && cp -r "$1" "$root" || exit 1
    if [ -n "$3" ]; then
        out=$("$host" sheet "$root" --prefs "$3" 2>&1)
        printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "$2 was not confirmed: $out"; return 1; }
    fi
    "$host" print "$root" "$work/job.prn" --pages 1 > /dev/null 2>&1 || { echo "print failed after: $2"; return 1; }
    header=$("$host" job "$work/job.prn") || exit 1
    set_lines_ok "$2" "$4" "$5"
}
printf '%s\n' "$cases" | {
bad=0
while IFS='|' read -r script want absent; do
    prefs_job_ok "$fresh" "'$script'" "$script" "$want" "$absent" || bad=1
done
exit $bad
} || fail=1

# A user who is no administrator: the printer's data takes nothing from such
# a user's preferences, so the font table picked there is kept as the user's
# own and the job carries it; the device sheet opens read-only for such a
# user (every control that takes input greyed, a pick refused), and the
# user's table stays.
plain="$work/plain"
rm -rf "$plain" && cp -r "$fresh" "$plain" && printf 'Administrator=0\n' >> "$plain/profile.ini" || exit 1
prefs_job_ok "$plain" "a plain user's font table" 'page 1005,dialog 1009,press 3960,pick 2385 #1,pick 2384 OCR-B,ok,ok' \
    'SUBFONTTABLE = "Arial+Gothic/Courier New+OCR-B" ' '' || fail=1
out=$("$host" sheet "$root" --device 'page 1011,show,page 4019,show,pick 2164 #0,ok' 2>&1)
rc=$?
[ $rc -eq 2 ] || { echo "a plain user's pick on the device sheet was not refused (exit $rc): $out"; fail=1; }
enabled=$(printf '%s\n' "$out" | awk '$1 ~ /^[0-9]+$/ && $1 != 65535 && $2 ~ /^[A-Z]/ && $3 == "shown" && $4 == "enabled"')
[ -z "$enabled" ] || { echo "the device sheet lets a plain user change:"; printf '%s\n' "$enabled"; fail=1; }
rm -rf "$plain" && cp -r "$root" "$plain" || exit 1
prefs_job_ok "$plain" "a plain user's font table after the device sheet" '' \
    'SUBFONTTABLE = "Arial+Gothic/Courier New+OCR-B" ' '' || fail=1

# A chapter from Tray 1 on a duplex job: the entry that says both sides
# prints the tray's sheets on both sides, the other on one.
rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #0,ok' > /dev/null 2>&1 || { echo "installing the duplex unit failed"; fail=1; }
duplexed="$work/duplexed"
rm -rf "$duplexed" && cp -r "$root" "$duplexed" || exit 1
printf '%s\n' 'Both sides|ON' 'One side|OFF' | {
bad=0
while IFS='|' read -r mode want; do
    script="page 1002,pick 2060 Long edge (left),page 1005,dialog 1044,press 3940,type 2776 3,press 2792,pick 2771 Tray 1,pick 2791 $mode,press 2792,click 2726,ok,ok"
    prefs_job_ok "$duplexed" "'$mode'" "$script" \
        "DUPLEX = ON;CHAPTER = ON;CHAPTERPRINTTRAY1 = TRAY1 ;CHAPTERPRINTDUPLEX1 = $want ;CHAPTERPAGENUMBER1 = 3 ;CHAPTERPAGE1 = COPY " "" || bad=1
done
exit $bad
} || fail=1

# The pattern's text a program puts in its device mode goes out with the switch.
rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
"$host" devmode "$root" | grep -qE '^ *910 +qdmCopyProtectChar +"COPY"$' ||
    { echo "the new printer's device mode has no default pattern text"; fail=1; }
"$host" devmode "$root" --out "$work/dm" --set qdmFuncSelectCopyProtect=1 --set qdmCopyProtectChar=SECRET > /dev/null 2>&1 &&
    "$host" print "$root" "$work/job.prn" --pages 1 --devmode "$work/dm" > /dev/null 2>&1 || { echo "devmode print failed"; fail=1; }
header=$("$host" job "$work/job.prn")
for line in 'COPYPROTECT = ON\r\n' 'COPYPROTECTTEXT = "SECRET"\r\n'; do
    printf '%s\n' "$header" | grep -qF -- "@PJL SET $line" || { echo "device mode: the job has no @PJL SET $line"; fail=1; }
done

# A program's stamp, scale and header and footer switches reach the job
# through the sample's commands (QMSAMPLE.QPD): the stamp (stamp 1 of the
# model INI, "COPY") with its text, font (the model INI's Arial), font size,
# angle, position and pages; the scale with its type (the PJL variable
# SCALETYPE's name for a ratio, PAPERSCALE) and both ratios; each header and
# footer switch with its position and form, the typed text only when the
# text form is TEXT (2). The page number's form goes out as the page shows
# it: the choice text of its UI string (stored 1 is 731, string 15000
# "Page n"; 2 is 733, "Page n of m"), NONE (the choice's command) for the
# number alone (730, stored 0).
# A program's dmScale (DM_SCALE) alone is the scale function's ratio: 50 is
# PAPERSCALE 50 both ways; 10 is held to the ratio's minimum 25 (qdmScaleH's
# range 25 to 400); 100 turns a ratio scale of the private part off; 5000
# is out of dmScale's range 1 to 1000 and prints at full size.
# --set list|lines the job holds|texts no line holds (';' between them)
printf '%s\n' \
    'qdmFuncSelectWaterMark=1 qdmWmKind=1 qdmWmID=1|WMK = ON;WMKKIND = TEXT;WMKTEXT = "COPY";WMKFONT = "Arial";WMKPOINT = 72;WMKANGLE = 0;WMKPOSITION = CENTER;WMKPAGES = ALL|WMKIMAGE;SCALETYPE;HF' \
    'qdmFuncSelectScale=1 qdmScaleType=1 qdmScaleH=50 qdmScaleV=75|SCALETYPE = PAPERSCALE;PAPERSCALEW = 50;PAPERSCALEH = 75;SCALECENTER = OFF|WMK;HF' \
    'dmScale=50|SCALETYPE = PAPERSCALE;PAPERSCALEW = 50;PAPERSCALEH = 50|WMK;HF' \
    'dmScale=10|SCALETYPE = PAPERSCALE;PAPERSCALEW = 25;PAPERSCALEH = 25|' \
    'qdmFuncSelectScale=1 qdmScaleType=1 qdmScaleH=50 dmScale=100||SCALETYPE;PAPERSCALE' \
    'dmScale=5000||SCALETYPE;PAPERSCALE' \
    'qdmScaleH=50 qdmScaleV=50|SUBFONTTABLE = "Arial+Gothic/Times New Roman+Roman/Courier New+Courier" |SCALETYPE;PAPERSCALE' \
    'qdmHFFuncSelectDate=1 qdmHFFuncSelectPage=1|HFDATEPOSITION = TOPRIGHT;HFDATEFORM = YMD;HFPAGEPOSITION = BOTTOMRIGHT;HFPAGEFORM = Page n;HFFONT = "Arial";HFPOINT = 10|HFTEXT;WMK' \
    'qdmHFFuncSelectPage=1 qdmHFPageForm=0|HFPAGEFORM = NONE|HFDATE' \
    'qdmHFFuncSelectPage=1 qdmHFPageForm=2|HFPAGEFORM = Page n of m|HFDATE' \
    'qdmHFFuncSelectString=1 qdmHFStrForm=2 qdmHFString=HELLO|HFTEXTPOSITION = TOPLEFT;HFTEXTFORM = TEXT;HFTEXT = "HELLO"|HFDATE;HFPAGE' \
    'qdmHFFuncSelectString=1 qdmHFString=HELLO|HFTEXTFORM = DOCUMENT|HFTEXT ' | {
bad=0
while IFS='|' read -r sets want absent; do
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    args=
    for s in $sets; do args="$args --set $s"; done
    # shellcheck disable=SC2086
    "$host" devmode "$root" --out "$work/dm" $args > /dev/null 2>&1 &&
        "$host" print "$root" "$work/job.prn" --pages 1 --devmode "$work/dm" > /dev/null 2>&1 || { echo "$sets: devmode print failed"; bad=1; continue; }
    header=$("$host" job "$work/job.prn") || exit 1
    set_lines_ok "$sets" "$want" "$absent" || bad=1
done
exit $bad
} || fail=1

# A stamp kept in a preset: the maintenance dialog's summary names every
# value of the stamp (no string-id complaint, no value left blank where the
# settings have one). Deleting a user's stamp asks only whether to delete it.
rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
"$host" sheet "$root" --prefs 'page 1003,click 2088,dialog 1032,press 2080,type 2452 StampSet,ok,ok' > /dev/null 2>&1 ||
    { echo "saving the stamp preset failed"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1003,dialog 1007,press 2079,pick 2139 #1,show,cancel,cancel' 2>&1)
summary=$(printf '%s\n' "$out" | sed -n '/ 2148 EDIT/,/"$/p')
for line in 'Stamp: On' 'Stamp Text: CONFIDENTIAL' 'Stamp Font Style: Regular' 'Stamp Effect: Normal' 'Stamp Colour: Black' \
            'Stamp Position: Centre' 'Stamp Tiled: Off'; do
    printf '%s\n' "$summary" | grep -qxF -- "          $line" || { echo "summary: no line '$line'"; fail=1; }
done
if printf '%s\n' "$summary" | grep -q 'is not string-ID\|^ *Stamp: *$'; then echo "summary: a line without its value"; fail=1; fi
[ $fail -eq 0 ] || printf '%s\n' "$summary"
# A preset keeping shifts and margins: 0.5 inch is 600 dots, 0.25 inch 300,
# 0.3 inch 360 and 0.1 inch 120 (hundredths times 12); the job at 600 dpi
# takes half of each.
rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
"$host" sheet "$root" --prefs 'page 1004,dialog 1024,press 2991,clear 2352,type 2352 0.5,clear 2355,type 2355 0.25,clear 2396,type 2396 0.3,clear 2605,type 2605 0.1,ok,page 1003,dialog 1032,press 2080,type 2452 ShiftSet,ok,ok' \
    > /dev/null 2>&1 || { echo "saving the shift preset failed"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1003,dialog 1007,press 2079,pick 2139 #1,show,cancel,cancel' 2>&1)
summary=$(printf '%s\n' "$out" | sed -n '/ 2148 EDIT/,/"$/p')
for line in 'Shift Direction: None' 'Horizontal Shift: 0.30inch' 'Vertical Shift: 0.10inch' 'Odd Pages: 0.50inch' \
            'Even Pages: 0.25inch'; do
    printf '%s\n' "$summary" | grep -qxF -- "          $line" || { echo "shift summary: no line '$line'"; fail=1; }
done
printf '%s\n' "$summary" | grep -q 'is not string-ID' && { echo "shift summary: a value without its string"; fail=1; }
[ $fail -eq 0 ] || printf '%s\n' "$summary"
"$host" print "$root" "$work/job.prn" --pages 1 > /dev/null 2>&1 || { echo "printing the shift preset failed"; fail=1; }
header=$("$host" job "$work/job.prn") || exit 1
set_lines_ok 'shift preset' 'SHIFTX = 180;SHIFTY = 60;MARGINODD = 300;MARGINEVEN = 150' '' || fail=1
out=$("$host" sheet "$root" --prefs 'page 1003,dialog 1022,press 2091,type 2310 Demo,type 2312 SECRET,ok,pick 2089 Demo,answer ok,press 2406,ok' 2>&1)
printf '%s\n' "$out" | grep -qF 'message box "Delete the selected stamp?" (' ||
    { echo "delete: not the plain question"; printf '%s\n' "$out" | grep 'message box'; fail=1; }
exit $fail
