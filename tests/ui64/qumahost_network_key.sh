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

exit $fail
