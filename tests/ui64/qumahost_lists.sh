#!/bin/sh
# The lists of a fresh sample printer as a user sees them: the basic page's
# preset list and name edit on the standard preset, the ten user paper sizes
# (A4 portrait, 9921 x 14031 dots, until the user changes them; on this US
# machine shown in 0.01 inch, each rounded up: 8.27 x 11.70) in the user
# size dialog and offered as papers 384-393 by the paper list (whose
# selection is Letter, the new printer's paper on this machine), a preset
# that stays selected when the Utility button is pressed, and the memory
# picked on the device sheet (kept in KB, as the printer reports it) that
# lets a collated job be sorted by the printer, and a tray's paper set in
# the printer options, against which each picked tray is checked.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# script|a line the output must hold (fixed text)
cases='page 1002,show,cancel| 2036 COMBOBOX   shown  enabled  "Standard" items ["Standard"] selection 0
page 1002,show,cancel| 2388 EDIT       shown  enabled  "Standard"
page 1002,show,cancel|"Custom Size", "User Size 1(8.27 x 11.70inch)", "User Size 2(8.27 x 11.70inch)"
page 1002,show,cancel|"User Size 10(8.27 x 11.70inch)"] selection 6
page 1002,dialog 1017,press 3263,show,cancel,cancel|items ["User Size 1(8.27 x 11.70inch)", "User Size 2(8.27 x 11.70inch)"
page 1002,pick 2017 User Size 3(8.27 x 11.70inch),ok|* 78    dmPaperSize                          386
page 1002,pick 2017 A3,page 1001,pick 2001 #0,press 3010,page 1002,show,ok| 2036 COMBOBOX   shown  enabled  "Standard" items ["Standard"] selection 0
page 1002,pick 2017 A3,page 1001,pick 2001 #0,press 3010,page 1002,show,ok|  370   qdmPresetNo                          0'
printf '%s\n' "$cases" | while IFS='|' read -r script want; do
    out=$("$host" sheet "$root" --doc "$script" 2>&1) || { echo "$script failed: $out"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "$script: no line with: $want"; printf '%s\n' "$out"; exit 1; }
done || fail=1

# A collated job: 128 MB of memory (a new printer's) cannot sort it, 256 MB
# can: "@PJL SET COLLATE = OFF", then "@PJL SET COLLATE = ON".
collated() {
    "$host" devmode "$root" --set dmCollate=1 --out "$work/collate.dm" > /dev/null &&
        "$host" print "$root" "$work/collate.job" --pages 1 --devmode "$work/collate.dm" > /dev/null &&
        "$host" job "$work/collate.job" | grep -F '@PJL SET COLLATE = '
}
line=$(collated) || { echo "collated job failed"; fail=1; }
case "$line" in *"COLLATE = OFF"*) ;; *) echo "128 MB: $line"; fail=1 ;; esac
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2617 Memory 256 MB,ok' > /dev/null 2>&1 ||
    { echo "memory pick failed"; fail=1; }
line=$(collated) || { echo "collated job failed"; fail=1; }
case "$line" in *"COLLATE = ON"*) ;; *) echo "256 MB: $line"; fail=1 ;; esac

# A tray's paper set in the printer options is the paper the tray is checked
# for: Tray 1 (Letter, as the set-up starts every tray of this US machine)
# cannot take A4 until the options give it A4.
tray1() { "$host" sheet "$root" --doc 'page 1002,pick 2017 A4,pick 2007 Tray 1,cancel' 2>&1; }
tray1 | grep -qF 'message box "Tray 1 does not hold paper of this size."' ||
    { echo "Tray 1 with Letter took A4 without a word"; fail=1; }
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2166 Tray 1,pick 2168 A4,ok' > /dev/null 2>&1 ||
    { echo "tray paper pick failed"; fail=1; }
tray1 | grep -qF 'message box' && { echo "Tray 1 given A4 still refuses it"; fail=1; }
"$host" sheet "$root" --device 'answer ok,page 1011,show,cancel' 2>&1 |
    grep -qF '"Bypass Tray | Letter | Feed long edge first | Plain paper", "Tray 1 | A4 | Feed long edge first | Plain paper"' ||
    { echo "the options' tray list does not show each tray's own paper"; fail=1; }

# Each tray picked is checked for its own paper, and the message names it:
# Tray 1 holds A4 now, the feeder units' Tray 2 and Tray 3 Letter, the bypass
# tray takes every paper of its list. Rows: paper|tray|message or none.
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #3,ok' > /dev/null 2>&1 ||
    { echo "feeder units pick failed"; fail=1; }
printf '%s\n' 'Letter|Tray 2|' 'A4|Tray 2|Tray 2 does not hold paper of this size.' \
    'Letter|Tray 1|Tray 1 does not hold paper of this size.' 'A3|Bypass Tray|' 'Letter|Tray 3|' \
    'A3|Tray 3|Tray 3 does not hold paper of this size.' |
while IFS='|' read -r paper tray message; do
    boxes=$("$host" sheet "$root" --doc "page 1002,pick 2017 $paper,pick 2007 $tray,cancel" 2>&1 | grep -F 'message box')
    want=${message:+"  message box \"$message\" (caption \"QUMA Sample\", style 0x32): Abort (not scripted: the box waited for input and was closed)"}
    [ "$boxes" = "$want" ] || { echo "$paper from $tray: [$boxes], expected [$want]"; exit 1; }
done || fail=1
# Tray 2 given A4 takes it, and the job asks for A4 from Tray 2.
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2166 Tray 2,pick 2168 A4,ok' > /dev/null 2>&1 ||
    { echo "tray 2 paper pick failed"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1002,pick 2017 A4,pick 2007 Tray 2,ok' 2>&1) ||
    { echo "A4 from Tray 2 failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'message box' && { echo "Tray 2 given A4 refuses it: $out"; fail=1; }
"$host" print "$root" "$work/tray2.job" --pages 1 > /dev/null || { echo "print failed"; fail=1; }
header=$("$host" job "$work/tray2.job")
for line in '@PJL SET PAPER = A4' '@PJL SET MEDIASOURCE = TRAY2'; do
    printf '%s\n' "$header" | grep -qF "$line" || { echo "the job lacks $line"; fail=1; }
done
# Tray 3's row lies below the rows the tray list shows: the pick scrolls the
# list to it as a user does, and the paper picked then is Tray 3's.
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2166 Tray 3,pick 2168 Legal,ok' > /dev/null 2>&1 ||
    { echo "tray 3 paper pick failed"; fail=1; }
"$host" sheet "$root" --device 'answer ok,page 1011,show,cancel' 2>&1 |
    grep -qF '"Tray 2 | A4 | Feed long edge first | Plain paper", "Tray 3 | Legal | Feed long edge first | Plain paper"' ||
    { echo "Tray 3's paper pick did not reach Tray 3"; fail=1; }
exit $fail
