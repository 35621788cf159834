#!/bin/sh
# Feature pages as a user on a UK machine meets them: the printer options'
# paper list per tray, the lock summary, the chapter dialog's lists.
# Arguments: the qumahost program and a work folder (emptied first).
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work/root" || exit 1
root=$work/root
printf 'Country=44\nLCID=2057\n' > "$root/profile.ini" || exit 1
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }
"$host" sheet "$root" --device 'answer ok,cancel' > /dev/null 2>&1 || { echo "first sheet failed"; exit 1; }
fail=0

items_of() {  # the entries of control $2 in the last listing of $1
    printf '%s\n' "$1" | grep -E "^ +$2 " | tail -n 1 | sed -n 's/.* items \[\(.*\)\] selection .*/\1/p'
}

# Printer options: each tray's paper list holds the papers of the tray's slot
# (the input tray's slot lists), whichever tray was shown before; Tray 2 is
# the first one-step feeder's (entry 2 of the check list ticks one feeder).
# script|the paper list (2168) after it
cases='pick 2166 #1|"A4", "A5", "B5 (JIS)", "Letter", "Statement", "Executive", "16K"
pick 2164 #2,pick 2166 #2|"A3", "A4", "A5", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal", "Tabloid", "Folio", "8 1/4 x 13 in", "8 x 13 in", "16K"
pick 2164 #2,pick 2166 #2,pick 2166 #1|"A4", "A5", "B5 (JIS)", "Letter", "Statement", "Executive", "16K"
pick 2166 #1,pick 2166 #0|"A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal", "Tabloid", "Statement", "Executive", "Folio", "8 1/4 x 13 in", "8 x 13 in", "16K", "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C5", "Envelope C6", "Custom Size", "User Size 1(210.0 x 297.0mm)", "User Size 2(210.0 x 297.0mm)", "User Size 3(210.0 x 297.0mm)", "User Size 4(210.0 x 297.0mm)", "User Size 5(210.0 x 297.0mm)", "User Size 6(210.0 x 297.0mm)", "User Size 7(210.0 x 297.0mm)", "User Size 8(210.0 x 297.0mm)", "User Size 9(210.0 x 297.0mm)", "User Size 10(210.0 x 297.0mm)"'
printf '%s\n' "$cases" | while IFS='|' read -r script papers; do
    out=$("$host" sheet "$root" --device "page 1011,$script,show,cancel" 2>&1) || { echo "$script failed: $out"; exit 1; }
    got=$(items_of "$out" 2168)
    [ "$got" = "$papers" ] || { echo "$script: tray papers [$got], not [$papers]"; exit 1; }
done || fail=1

# A paper the tray does not take cannot be picked for it, and the tray keeps its paper.
out=$("$host" sheet "$root" --device 'page 1011,pick 2166 #1,pick 2168 A3,ok' 2>&1) &&
    { echo "A3 picked for tray 1"; fail=1; }
out=$("$host" sheet "$root" --device 'page 1011,pick 2166 #1,pick 2168 Executive,ok' 2>&1) ||
    { echo "Executive for tray 1 failed: $out"; fail=1; }
out=$("$host" sheet "$root" --device 'page 1011,show,cancel' 2>&1)
case $(items_of "$out" 2166) in
    *'"Tray 1 | Executive | '*) ;;
    *) echo "tray 1 does not keep Executive: $(items_of "$out" 2166)"; fail=1 ;;
esac

state_of() {  # the enabled word of control $2 in the last listing of $1
    printf '%s\n' "$1" | grep -E "^ +$2 " | tail -n 1 | grep -oE ' (enabled|disabled) ' | tr -d ' '
}

# Chapters (the others page's chapter button): the tray and print lists take
# input only for the kinds that use them, an inserted sheet and a page range.
# kind picked|the tray list (2771)|the print list (2791)
cases='Insert|enabled|enabled
New sheet|disabled|disabled
Front side|disabled|disabled
Page range|enabled|enabled'
printf '%s\n' "$cases" | while IFS='|' read -r kind tray print; do
    out=$("$host" sheet "$root" --doc "page 1005,dialog 1044,press 3940,pick 2781 Front side,pick 2781 $kind,show,cancel,cancel" 2>&1) ||
        { echo "kind $kind failed: $out"; exit 1; }
    got="$(state_of "$out" 2771)|$(state_of "$out" 2791)"
    [ "$got" = "$tray|$print" ] || { echo "kind $kind: tray|print lists are $got, not $tray|$print"; exit 1; }
done || fail=1

# More pages than the list holds: the answer says how many it holds.
out=$("$host" sheet "$root" --doc 'page 1005,dialog 1044,press 3940,type 2776 35-7,press 2792,cancel,cancel' 2>&1)
printf '%s\n' "$out" | grep -qF 'message box "No more chapters can be added: the chapter list holds at most 10 chapters."' ||
    { echo "35-7 is not answered with the list's size: $(printf '%s\n' "$out" | grep 'message box')"; fail=1; }

# The lock summary: the proof and secure print lines say what the printer
# accepts, not the job type, and stand under a heading that says so.
out=$("$host" sheet "$root" --device 'page 4019,dialog 4031,press 3981,dialog 4032,press 3157,show,cancel,cancel,cancel' 2>&1) ||
    { echo "lock summary failed: $out"; fail=1; }
summary=$(printf '%s\n' "$out" | sed -n '/ 3164 EDIT /,/"$/p' | sed 's/^ *//; s/^3164 EDIT .*"//; s/"$//')
heading=$(printf '%s\n' "$summary" | grep -B1 -x 'Proof Print: On' | head -n 1)
[ "$heading" = "[Job Types the Printer Accepts]" ] ||
    { echo "the proof print line follows '$heading'"; fail=1; }
printf '%s\n' "$summary" | grep -qx 'Job Type: Normal print' || { echo "no job type line in: $summary"; fail=1; }
# Every setting line shows its value; only the texts the user has not typed
# (the image stamp's file, the user ID, the quality set's name) are empty.
for line in 'Display Mode: On' 'Form Orientation: Portrait' 'N-up Layout: Pages in rows' 'Booklet Layout: Opens to the left'; do
    printf '%s\n' "$summary" | grep -qxF "$line" || { echo "no line '$line' in the lock summary"; fail=1; }
done
empty=$(printf '%s\n' "$summary" | grep -E ': ?$' | grep -vxE 'Stamp Image: ?|User ID: ?|Quality Set: ?')
[ -z "$empty" ] || { echo "lock summary lines without a value: $empty"; fail=1; }

# The initial settings page's fit switch says what it does on this A4
# machine: ticked in the printing preferences, an A3 or B4 document prints
# on A4, a Letter one on Letter (the fit list holds A3, B4 and Tabloid).
# the document's paper|the job's paper
cp -r "$root" "$work/before_fit" || exit 1
printf '%s\n' 'A3|A4' 'B4 (JIS)|A4' 'Letter|LETTER' | while IFS='|' read -r paper want; do
    rm -rf "$root" && cp -r "$work/before_fit" "$root" || exit 1
    out=$("$host" sheet "$root" --prefs "answer ok,page 1010,click 2877,show,page 1001,pick 2017 $paper,ok" 2>&1) ||
        { echo "fit to A4 with $paper failed: $out"; exit 1; }
    label=$(printf '%s\n' "$out" | grep -E '^ +2877 ' | tail -n 1)
    case $label in
        *' "&Fit A3/B4/Tabloid to A4" selection 1') ;;
        *) echo "the fit switch shows: $label"; exit 1 ;;
    esac
    "$host" print "$root" "$work/fit.prn" --blank > /dev/null 2>&1 || { echo "print on $paper failed"; exit 1; }
    "$host" job "$work/fit.prn" | grep -qF "@PJL SET PAPER = $want\\r\\n" ||
        { echo "$paper fitted: $("$host" job "$work/fit.prn" | grep 'SET PAPER')"; exit 1; }
done || fail=1
rm -rf "$root" && cp -r "$work/before_fit" "$root" || exit 1

# The paper picked on the basic page of the printing preferences and of the
# document sheet: the device mode each hands back names it in its form
# name (the spooler's form), session after session, and the preferences
# keep it: a session that only presses OK hands back the stored paper.
# sheet|steps|paper code|form name
cases='prefs|page 1002,pick 2017 Letter,ok|1|"Letter"
prefs|page 1002,pick 2017 Envelope C5,ok|28|"Envelope C5"
prefs|ok|28|"Envelope C5"
doc|page 1002,pick 2017 Envelope DL,ok|27|"Envelope DL"
doc|page 1002,pick 2007 Bypass Tray,pick 2017 A6,ok|70|"A6"'
while IFS='|' read -r sheet steps code form; do
    out=$("$host" sheet "$root" "--$sheet" "$steps" 2>&1) || { echo "$sheet $steps failed: $out"; fail=1; continue; }
    dm=$(printf '%s\n' "$out" | sed -n '/^the output device mode/,$p')
    printf '%s\n' "$dm" | grep -Eq "^[* ] *78 +dmPaperSize +$code\$" &&
        printf '%s\n' "$dm" | grep -Eq "^[* ] *102 +dmFormName +$form\$" ||
        { echo "$sheet $steps: not paper $code named $form:"; printf '%s\n' "$dm" | grep -E ' dm(PaperSize|FormName) '; fail=1; }
done <<CASES
$cases
CASES

exit $fail
