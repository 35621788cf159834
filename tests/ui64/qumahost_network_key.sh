#!/bin/sh
# The advanced page of the device sheet: the network key's edit takes input
# only while authentication and its secure mode are both ticked; ticking the
# second enables it, clearing either greys it again, in the same session.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

state_of() {  # the enabled word of control $2 in the last listing of $1
    printf '%s\n' "$1" | grep -E "^ +$2 " | tail -n 1 | grep -oE ' (enabled|disabled) ' | tr -d ' '
}

# script|the key's edit (2988)|the secure-mode box (2986, greyed by the model
# while authentication is off: the key's rule leaves it alone)
cases='page 4019,show|disabled|disabled
page 4019,click 2985,show|disabled|enabled
page 4019,click 2985,click 2986,show|enabled|enabled
page 4019,click 2985,click 2986,click 2986,show|disabled|enabled
page 4019,click 2985,click 2986,click 2985,show|disabled|disabled'
printf '%s\n' "$cases" | while IFS='|' read -r script key secure; do
    out=$("$host" sheet "$root" --device "$script,cancel" 2>&1) || { echo "$script failed: $out"; exit 1; }
    got="$(state_of "$out" 2988)|$(state_of "$out" 2986)"
    [ "$got" = "$key|$secure" ] || { echo "$script: key|secure mode are $got, not $key|$secure"; exit 1; }
done || fail=1

ticked() {  # the check state of control $2 in the last listing of $1
    printf '%s\n' "$1" | grep -E "^ +$2 " | tail -n 1 | grep -oE 'selection [01]$' | cut -d' ' -f2
}

# One printer, one row after the other: the script of a sheet, then the
# authentication (2985) and secure-mode (2986) boxes the next sheet shows.
cases='page 4019,click 2985,ok|1|0
page 4019,click 2986,ok|1|1
page 4019,click 2985,cancel|1|1
page 4019,click 2985,ok|0|0'
printf '%s\n' "$cases" | while IFS='|' read -r script auth secure; do
    out=$("$host" sheet "$root" --device "$script" 2>&1) || { echo "$script failed: $out"; exit 1; }
    out=$("$host" sheet "$root" --device "page 4019,show,cancel" 2>&1) || { echo "reopening failed: $out"; exit 1; }
    got="$(ticked "$out" 2985)|$(ticked "$out" 2986)"
    [ "$got" = "$auth|$secure" ] || { echo "after '$script' the boxes show $got, not $auth|$secure"; exit 1; }
done || fail=1

# The key asked a second time (4021) when the sheet applies: a re-entry
# cancelled (its Cancel or Esc) or differing refuses the Apply or OK that
# asked, from the advanced page or another page, and stores nothing of the
# sheet. The sheet's Cancel afterwards leaves the printer as it was: the
# next session shows both boxes clear and the job is the fresh printer's,
# without the finisher picked on the options page in the same session. The
# same key twice stores all of it, after a refused Apply too.
# Each row on a fresh printer: the steps after the key is typed, the boxes
# 2985 and 2986 the next session shows, and the job (fresh, or with the
# finisher's lines).
key=Ab3
fresh=$work/fresh
cp -r "$root" "$fresh" || exit 1
job_sets() {  # the SET lines of a blank job printed on $1
    "$host" print "$1" "$work/job.prn" --blank > /dev/null 2>&1 < /dev/null &&
        "$host" job "$work/job.prn" < /dev/null | grep -o '@PJL SET .*' | grep -v '^@PJL SET JOBNAME'
}
fresh_job=$(job_sets "$fresh") || { echo "the fresh job failed"; exit 1; }
start="answer ok,page 1011,pick 2164 #5,page 4019,click 2985,click 2986,type 2988 $key"
cases="dialog 4021,apply,cancel,cancel|0|0|fresh
dialog 4021,apply,key 2999 escape,cancel|0|0|fresh
dialog 4021,ok,cancel,cancel|0|0|fresh
page 1011,dialog 4021,ok,cancel,cancel|0|0|fresh
dialog 4021,apply,type 2999 other,answer ok,ok,cancel|0|0|fresh
dialog 4021,ok,type 2999 $key,ok|1|1|finisher
dialog 4021,apply,cancel,type 2988 $key,dialog 4021,ok,type 2999 $key,ok|1|1|finisher"
printf '%s\n' "$cases" | {
    bad=0
    while IFS='|' read -r steps auth secure job; do
        rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
        out=$("$host" sheet "$root" --device "$start,$steps" 2>&1 < /dev/null) ||
            { echo "$steps failed: $out"; bad=1; continue; }
        if printf '%s\n' "$out" | grep -q 'not played\|waited for input\|refused: '; then echo "$steps: $out"; bad=1; fi
        out=$("$host" sheet "$root" --device "page 4019,show,cancel" 2>&1 < /dev/null) ||
            { echo "reopening failed: $out"; bad=1; continue; }
        got="$(ticked "$out" 2985)|$(ticked "$out" 2986)"
        [ "$got" = "$auth|$secure" ] || { echo "after '$steps' the boxes show $got, not $auth|$secure"; bad=1; }
        sets=$(job_sets "$root") || { echo "after '$steps' the job failed"; bad=1; continue; }
        if [ "$job" = fresh ]; then
            [ "$sets" = "$fresh_job" ] || { echo "after '$steps' the job is not the fresh one: $sets"; bad=1; }
        else
            printf '%s\n' "$sets" | grep -qxF '@PJL SET STAPLE = NONE\r\n' ||
                { echo "after '$steps' the job has no finisher: $sets"; bad=1; }
        fi
    done
    exit $bad
} || fail=1

exit $fail
