#!/bin/sh
# An installed description file that compiles to no features or no job
# commands (random bytes, the file cut in half, one closing brace missing):
# a job fails with the error said and nothing written, the printing
# preferences and the document and device sheets do not open, so that
# their OK stores nothing, and no settings file, registry value or printer
# file changes; once the good file is back, the user's A5 from the
# preferences prints again.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
qpd=$root/C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD
cp "$qpd" "$work/good.qpd" || exit 1
size=$(wc -c < "$work/good.qpd")

# stored: a checksum of every settings file, registry value and printer
# file the user's settings live in.
stored() { (cd "$root" && find C/_quma registry spool/printers -type f | sort | xargs md5sum); }

# prints_a5 WHAT: a job printed with the user's preferences asks for A5.
prints_a5() {
    rm -f "$work/job.bin"
    "$host" print "$root" "$work/job.bin" --pages 1 > /dev/null 2>&1 &&
        "$host" job "$work/job.bin" | grep -qF '@PJL SET PAPER = A5\r\n' ||
        { echo "$1: the job does not print the user's A5"; fail=1; }
}

"$host" sheet "$root" --prefs 'answer ok,page 1001,pick 2017 A5,ok' > /dev/null 2>&1
prints_a5 'before any damage'
[ $fail = 0 ] || exit 1
stored > "$work/stored.md5"

for damage in 'random bytes' 'cut in half' 'a brace missing'; do
    case $damage in
        random*) head -c 65536 "$host" | tail -c 16384 > "$qpd" ;;
        cut*) head -c $((size / 2)) "$work/good.qpd" > "$qpd" ;;
        *) sed '0,/IDList {/s/ }\(\r*\)$/\1/' "$work/good.qpd" > "$qpd" ;;
    esac
    cmp -s "$qpd" "$work/good.qpd" && { echo "$damage: the file was not damaged"; fail=1; continue; }
    rm -f "$work/job.bin"
    if out=$("$host" print "$root" "$work/job.bin" --pages 1 2>&1); then
        echo "$damage: the job was reported printed: $out"
        fail=1
    fi
    printf '%s\n' "$out" | grep -qF 'DrvStartDoc failed (error 13)' || { echo "$damage: no error said: $out"; fail=1; }
    [ ! -e "$work/job.bin" ] || { echo "$damage: a job was written"; fail=1; }
    for mode in --prefs --doc --device; do
        out=$("$host" sheet "$root" $mode 'answer ok,ok' 2>&1)
        printf '%s\n' "$out" | grep -q '^answer: IDOK' && { echo "$damage: the $mode sheet was confirmed: $out"; fail=1; }
        printf '%s\n' "$out" | grep -q '^pages: none' || { echo "$damage: the $mode sheet showed pages: $out"; fail=1; }
    done
    stored | diff "$work/stored.md5" - > /dev/null || { echo "$damage: stored settings changed"; stored | diff "$work/stored.md5" -; fail=1; }
    cp "$work/good.qpd" "$qpd"
    prints_a5 "$damage, mended"
done
exit $fail
