#!/bin/sh
# The Defaults buttons of the finishing page (2107) and the edit page
# (2093) of the printing preferences put back their own page's settings,
# without a question, through to the job: on the finishing page stapling,
# folding and the output tray (the finisher installed), on the edit page
# the stamp and copy protection off and one page per sheet. The other
# page's settings stay.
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
job() {
    what=$1
    pattern=$2
    shift 2
    "$host" print "$root" "$work/job.bin" --blank > /dev/null || { echo "$what: print failed"; fail=1; return; }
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
exit $fail
