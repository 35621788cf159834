#!/bin/sh
# The Defaults buttons of the finishing page (2107) and the edit page
# (2093) of the printing preferences put back their own page's settings,
# without a question, through to the job: on the finishing page stapling,
# folding and the output tray (the finisher installed), on the edit page
# the stamp and copy protection off and one page per sheet. The other
# page's settings stay. The Defaults buttons of the device sheet's printer
# options (2176) and lock dialog (3158) do the same for theirs: no option
# unit, the standard memory and plain paper in every tray; nothing locked
# and the lock resolution back to its default, 600 dpi.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# The preferences sessions (prefs) must end without a question: only the
# note that the printer's settings package was installed may show.
prefs_passed='dialog 1011 waits for input\|settings package'
prefs_refused='not played\|waited for input\|^  message box'
# job WHAT PATTERN LINE...: the job printed with the preferences has each
# LINE among its lines that match PATTERN, and no other.
job() { job_in "$root" "$@"; }
# job_in ROOT WHAT PATTERN LINE...: as job, for a job of ROOT.
job_in() {
    jroot=$1
    what=$2
    pattern=$3
    shift 3
    "$host" print "$jroot" "$work/job.bin" --blank > /dev/null || { echo "$what: print failed"; fail=1; return; }
    got=$("$host" job "$work/job.bin" | sed -n 's/^ *@PJL SET \([A-Z]* = [A-Z0-9]*\).*/\1/p' | grep -E "^($pattern) " | tr '\n' '|')
    want=$(printf '%s|' "$@")
    [ "$got" = "$want" ] || { echo "$what: the job has '$got', not '$want'"; fail=1; }
}

"$host" model "$root" > /dev/null 2>&1 || { echo "model failed"; exit 1; }
"$host" sheet "$root" --prefs 'answer ok,page 1001,pick 2017 A4,ok' > /dev/null 2>&1

# Finishing page: stapled at the top left, half folded, to the shift tray;
# Defaults brings the standard tray and no stapling or folding. A4, where
# the stapler staples, so that no staple question comes between.
finishing='page 1004,pick 2106 Finisher shift tray,pick 2100 #1,click 2710,pick 2703 Half fold'
edit='page 1003,click 2088,pick 2928 #1,pick 2083 #3'
if prefs "$finishing,$edit,ok"; then
    expect 'finishing set' qdmFuncSelectStaple 1 qdmFuncSelectFold 1 qdmOutputTrayID 3
    job 'finishing set' 'OUTBIN|STAPLE|FOLD|NUP' 'NUP = 4ZLR' 'OUTBIN = FINISHER2' 'STAPLE = LEFTTOP' 'FOLD = HALF'
fi
if prefs 'page 1004,press 2107,ok'; then
    expect 'finishing defaults' qdmStapleType 0 qdmFuncSelectStaple 0 qdmFoldType 0 qdmFuncSelectFold 0 \
        qdmOutputTrayID 1 qdmPunchType 0 qdmFuncSelectPunch 0 qdmFuncSelectNup 1 qdmFuncSelectWaterMark 1
    job 'finishing defaults' 'OUTBIN|STAPLE|FOLD|NUP' 'NUP = 4ZLR' 'OUTBIN = UPPER' 'STAPLE = NONE' 'FOLD = OFF'
fi

# Edit page: Defaults switches the stamp and copy protection off and prints
# one page per sheet (the n-up function off, so no n-up line); finishing
# stays as set.
if prefs "$finishing,ok" && prefs 'page 1003,press 2093,ok'; then
    expect 'edit defaults' qdmFuncSelectWaterMark 0 qdmFuncSelectCopyProtect 0 qdmFuncSelectNup 0 qdmNUPType 0 \
        qdmFuncSelectStaple 1 qdmOutputTrayID 3
    job 'edit defaults' 'OUTBIN|STAPLE|NUP' 'OUTBIN = FINISHER2' 'STAPLE = LEFTTOP'
fi
# Landscape: the staple list's own off and the n-up list's own one page.
if prefs "page 1001,click 2027,page 1004,pick 2100 #1,$edit,ok" && prefs 'page 1004,press 2107,page 1003,press 2093,ok'; then
    expect 'landscape defaults' qdmFuncSelectStaple 0 qdmFuncSelectNup 0 qdmFuncSelectWaterMark 0
    job 'landscape defaults' 'STAPLE|NUP' 'STAPLE = NONE'
    out=$("$host" sheet "$root" --prefs 'page 1003,show,page 1004,show,cancel' 2>&1)
    printf '%s\n' "$out" | grep -qF ' 2083 COMBOBOX   shown  enabled  "1 page per sheet"' ||
        { echo "landscape: the n-up list shows $(printf '%s\n' "$out" | grep ' 2083 ')"; fail=1; }
fi

# device WHAT SCRIPT: a device-sheet session on $devroot that must end
# confirmed; output in $out.
device() {
    out=$("$host" sheet "$devroot" --device "$2" 2>&1)
    printf '%s\n' "$out" | grep -qF 'sheet result 1' && ! printf '%s\n' "$out" | grep -q 'not played\|waited for input' ||
        { echo "$1: '$2' did not end confirmed: $out"; fail=1; return 1; }
}
# job_of WHAT PATTERN LINE...: as job, for a job of $devroot.
job_of() { job_in "$devroot" "$@"; }
listing() { printf '%s\n' "$out" | grep -E "^ +$1 " | tail -n 1 | sed 's/^ *//'; }

# Printer options: the duplex unit installed, Tray 1 on recycled paper and
# 256 MB; the user's long-edge duplex is printed. Defaults: no unit (so the
# job is printed on one side), every tray on plain paper, 128 MB.
devroot=$work/options
"$host" install "$devroot" > /dev/null || exit 1
if device 'options set' 'answer ok,page 1011,pick 2164 #0,pick 2617 Memory 256 MB,pick 2166 #1,pick 2170 Recycled paper,ok'; then
    "$host" sheet "$devroot" --prefs 'page 1002,pick 2060 Long edge (left),ok' > /dev/null 2>&1
    job_of 'options set' 'DUPLEX' 'DUPLEX = ON'
fi
if device 'options defaults' 'page 1011,press 2176,show,ok'; then
    for want in '2166 SysListView32 shown  enabled  "" items ["Bypass Tray | Letter | Feed long edge first | Plain paper", "Tray 1 | Letter | Feed long edge first | Plain paper"] selection 0' \
                '2617 COMBOBOX   shown  enabled  "Memory 128 MB" items ["Memory 64 MB", "Memory 128 MB", "Memory 192 MB", "Memory 256 MB", "Memory 384 MB"] selection 1'; do
        [ "$(listing "${want%% *}")" = "$want" ] || { echo "options defaults: $(listing "${want%% *}")"; fail=1; }
    done
    [ "$("$host" caps "$devroot" 7 | sed -n 's/^DC_DUPLEX *( 7): //p')" = 0 ] || { echo "options defaults: the duplex unit stays"; fail=1; }
    job_of 'options defaults' 'DUPLEX' 'DUPLEX = OFF'
fi

# Locks: the source tray and 1200 dpi locked, which the job prints at.
# Defaults: no box ticked, 600 dpi in the list; the job is back at the
# user's 600 dpi and the document sheet's tray list takes picks again.
devroot=$work/locks
"$host" install "$devroot" > /dev/null || exit 1
locks='page 4019,dialog 4031,press 3981'
if device 'locks set' "answer ok,$locks,click 3141,click 3147,pick 3148 1200 dpi,answer ok,ok,ok"; then
    job_of 'locks set' 'RESOLUTION' 'RESOLUTION = 1200'
fi
if device 'lock defaults' "$locks,press 3158,show,answer ok,ok,ok"; then
    ticked=$(printf '%s\n' "$out" | grep -E '^ +31(4[1-9]|5[0-6]) BUTTON ' | grep -v ' selection 0$')
    [ -z "$ticked" ] || { echo "lock defaults: still ticked: $ticked"; fail=1; }
    case $(listing 3148) in
        *'"600 dpi" items'*) ;;
        *) echo "lock defaults: $(listing 3148)"; fail=1 ;;
    esac
    job_of 'lock defaults' 'RESOLUTION' 'RESOLUTION = 600'
    "$host" sheet "$devroot" --doc 'page 1001,pick 2007 Tray 1,cancel' > /dev/null 2>&1 ||
        { echo "lock defaults: the tray list stays locked"; fail=1; }
fi
exit $fail
