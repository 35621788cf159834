#!/bin/sh
# What a user picks reaches the device mode and the job, and a locked
# setting stays locked:
# - two or four pages per sheet picked leave n-up on in the output device
#   mode, one page per sheet leaves it off (the finishing lists need the
#   finisher, which the fresh sample lacks: the engine tests cover them);
# - printing preferences (A3, landscape, 2 pages per sheet) reach a job that
#   qumahost print prints without a device mode of its own, and a device mode
#   file written by qumahost devmode --out is printed as given, with the
#   media type a program asks for, and the device mode handed out names
#   the printer;
# - after the lock dialog locks the source tray, the document sheet shows the
#   tray list greyed and keeps the locked tray, and a program's device mode
#   asking for another tray is merged with the locked one; a user who is no
#   administrator meets the same in the preferences and the document sheet;
# - the lock dialog offers the printer's resolutions, and each one locked
#   is the job's resolution.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# The value of a field in qumahost's device-mode listing.
field() { awk -v f="$1" '$2 == f { print $3 } $3 == f { print $4 }' | head -n 1; }

# page|script steps|field|value the output device mode must hold
cases='1003|pick 2083 #1|qdmFuncSelectNup|1
1003|pick 2083 #1,pick 2083 #0|qdmFuncSelectNup|0
1003|pick 2083 #3|qdmFuncSelectNup|1'
printf '%s\n' "$cases" | while IFS='|' read -r page steps name want; do
    out=$("$host" sheet "$root" --doc "page $page,$steps,ok" 2>&1)
    got=$(printf '%s\n' "$out" | field "$name")
    if [ "$got" != "$want" ]; then
        echo "page $page '$steps': $name is '$got', not $want"
        printf '%s\n' "$out" | grep -E '^(  script|  not played|  message|answer)'
        exit 1
    fi
done || fail=1

# The printing preferences reach a job printed without a device mode.
"$host" sheet "$root" --prefs "page 1001,pick 2017 A3,click 2027,page 1003,pick 2083 #1,ok" > "$work/prefs.txt" 2>&1 ||
    { echo "the preferences sheet failed"; cat "$work/prefs.txt"; fail=1; }
"$host" print "$root" "$work/job.bin" --blank > "$work/print.txt" || { echo "print failed"; fail=1; }
grep -q '^device mode: the program' "$work/print.txt" || { echo "print named no device mode"; cat "$work/print.txt"; fail=1; }
"$host" job "$work/job.bin" > "$work/job.txt" || { echo "job failed"; fail=1; }
for want in 'PAPER = A3' 'ORIENTATION = LANDSCAPE' 'NUP = 2LR'; do
    grep -q "@PJL SET $want" "$work/job.txt" || { echo "job header without '$want'"; cat "$work/job.txt"; fail=1; }
done

# A device mode file is printed as given; a short or missing one is refused.
"$host" devmode "$root" --out "$work/a5.dm" --set dmPaperSize=11 dmOrientation=1 > /dev/null ||
    { echo "devmode --out failed"; fail=1; }
"$host" print "$root" "$work/a5.bin" --blank --devmode "$work/a5.dm" > /dev/null || { echo "print --devmode failed"; fail=1; }
a5=$("$host" job "$work/a5.bin")
for want in 'PAPER = A5' 'ORIENTATION = PORTRAIT'; do
    printf '%s\n' "$a5" | grep -q "@PJL SET $want" || { echo "the file's device mode was not printed: no '$want'"; fail=1; }
done
printf '%s\n' "$a5" | grep -q '@PJL SET NUP' && { echo "the file's device mode printed n-up"; fail=1; }
# A program's media type reaches the job: merged by DocumentPropertiesW,
# and written straight into the device mode it prints with (dmMediaType
# at byte 196, DM_MEDIATYPE in the top byte of dmFields at 75), which the
# renderer merges. 258 is the sample's special paper.
"$host" devmode "$root" --out "$work/special.dm" --set dmMediaType=258 > "$work/special.txt" ||
    { echo "devmode --set dmMediaType failed"; fail=1; }
for name in dmMediaType qdmMediaType; do
    got=$(field "$name" < "$work/special.txt")
    [ "$got" = 258 ] || { echo "the merged device mode has $name '$got', not 258"; fail=1; }
done
cp "$work/a5.dm" "$work/media.dm"
printf '\002\001\000\000' | dd of="$work/media.dm" bs=1 seek=196 conv=notrunc 2> /dev/null
printf '\002' | dd of="$work/media.dm" bs=1 seek=75 conv=notrunc 2> /dev/null
for dm in special media; do
    "$host" print "$root" "$work/$dm.bin" --blank --devmode "$work/$dm.dm" > /dev/null || { echo "print $dm failed"; fail=1; }
    "$host" job "$work/$dm.bin" | grep -q '@PJL SET MEDIATYPE = SPECIAL' || { echo "$dm.dm printed no special paper"; fail=1; }
done
# The device mode handed to a program names the printer, whatever name the
# program's own device mode held.
for set in "" "--set dmDeviceName=Other"; do
    "$host" devmode "$root" $set | grep -q '^ *0 *dmDeviceName *"QUMA Sample"$' ||
        { echo "devmode $set: the device mode does not name the printer"; fail=1; }
done
head -c 100 "$work/a5.dm" > "$work/short.dm"
for bad in "$work/short.dm" "$work/missing.dm"; do
    if "$host" print "$root" "$work/bad.bin" --devmode "$bad" > /dev/null 2>&1; then
        echo "printed with $bad"; fail=1
    fi
done

# The lock dialog locks the source tray at the printer's tray (automatic
# selection); the document sheet greys the tray list and keeps that tray; a
# program's Tray 1 is merged away.
lockroot=$work/lockroot
"$host" install "$lockroot" > /dev/null || exit 1
"$host" sheet "$lockroot" --device "page 4019,dialog 4031,press 3981,click 3141,answer ok,ok,ok" > "$work/lock.txt" ||
    { echo "the lock dialog failed"; cat "$work/lock.txt"; fail=1; }
tray=$("$host" devmode "$lockroot" | field dmDefaultSource)
[ -n "$tray" ] && [ "$tray" != 257 ] || { echo "locked tray '$tray'"; fail=1; }
out=$("$host" sheet "$lockroot" --doc "page 1001,show,ok" 2>&1)
printf '%s\n' "$out" | awk '$1 == 2007' | grep -q disabled || { echo "the locked tray list is not greyed"; fail=1; }
got=$(printf '%s\n' "$out" | field dmDefaultSource)
[ "$got" = "$tray" ] || { echo "the document sheet changed the locked tray: $got, locked $tray"; fail=1; }
# The greyed list takes no pick: the step is refused and nothing is written.
out=$("$host" sheet "$lockroot" --doc "page 1001,pick 2007 Tray 1,ok" 2>&1)
rc=$?
[ "$rc" = 2 ] && printf '%s\n' "$out" | grep -qF 'refused: "pick 2007 Tray 1": hidden or disabled' &&
    printf '%s\n' "$out" | grep -qF 'the output device mode was not written' ||
    { echo "a pick in the greyed tray list gave (exit $rc): $out"; fail=1; }
got=$("$host" devmode "$lockroot" --set dmDefaultSource=257 | field dmDefaultSource)
[ "$got" = "$tray" ] || { echo "the merge took tray 257 over the locked $tray: $got"; fail=1; }
# A user who is no administrator meets the lock as well: the preferences and
# the document sheet open for such a user, grey the tray list and keep the
# locked tray; the device sheet opens read-only.
printf 'Administrator=0\n' >> "$lockroot/profile.ini"
for kind in --prefs --doc; do
    out=$("$host" sheet "$lockroot" $kind "page 1001,show,ok" 2>&1) || { echo "$kind as a plain user: $out"; fail=1; }
    printf '%s\n' "$out" | awk '$1 == 2007' | grep -q disabled ||
        { echo "$kind: the locked tray list is not greyed for a plain user"; fail=1; }
    got=$(printf '%s\n' "$out" | field dmDefaultSource)
    [ "$got" = "$tray" ] || { echo "$kind as a plain user changed the locked tray: $got, locked $tray"; fail=1; }
done
out=$("$host" sheet "$lockroot" --device "page 4019,cancel" 2>&1) || { echo "--device as a plain user: $out"; fail=1; }

# The lock dialog's resolution list offers the printer's resolutions (those
# its capabilities list), and each lock it offers reaches the job: the
# header's resolution and the page language's.
lockroot=$work/resroot
"$host" install "$lockroot" > /dev/null || exit 1
out=$("$host" sheet "$lockroot" --device "page 4019,dialog 4031,press 3981,show,cancel,cancel" 2>&1)
offered=$(printf '%s\n' "$out" | awk '$1 == 3148' | sed -n 's/.* items \[\(.*\)\] selection .*/\1/p' | tr -d '"' | sed 's/, /\n/g')
caps=$("$host" caps "$lockroot" 13 | sed -n 's/^ *\([0-9]*\) x [0-9]* dpi$/\1 dpi/p')
[ -n "$offered" ] && [ "$offered" = "$caps" ] ||
    { echo "the lock list offers [$offered], the printer has [$caps]"; fail=1; }
printf '%s\n' "$offered" | while read -r entry; do
    [ -n "$entry" ] || continue
    rm -rf "$lockroot" && "$host" install "$lockroot" > /dev/null || exit 1
    "$host" sheet "$lockroot" --device "page 4019,dialog 4031,press 3981,click 3147,pick 3148 $entry,answer ok,ok,ok" > "$work/lock.txt" 2>&1 ||
        { echo "locking $entry failed"; cat "$work/lock.txt"; exit 1; }
    "$host" print "$lockroot" "$work/res.bin" --pages 1 > /dev/null 2>&1 || { echo "print with $entry locked failed"; exit 1; }
    dpi=${entry% dpi}
    job=$("$host" job "$work/res.bin")
    printf '%s\n' "$job" | grep -qF "@PJL SET RESOLUTION = $dpi\\r\\n" && printf '%s\n' "$job" | grep -qF "QPDL RES $dpi\\n" ||
        { echo "$entry locked: the job has $(printf '%s\n' "$job" | grep -E 'RESOLUTION|QPDL RES' | tr -s ' ')"; exit 1; }
done || fail=1
exit $fail
