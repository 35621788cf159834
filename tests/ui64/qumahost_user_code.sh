#!/bin/sh
# The user code page of the device sheet: the code's edit takes input only
# while "Use a user code" is ticked; ticking the box enables it, clearing it
# greys it again.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# script|state the code's edit (2732) must show after it
cases='page 1008,show|disabled
page 1008,click 2731,show|enabled
page 1008,click 2731,click 2731,show|disabled'
printf '%s\n' "$cases" | while IFS='|' read -r script want; do
    out=$("$host" sheet "$root" --device "$script,cancel" 2>&1) || { echo "$script failed: $out"; exit 1; }
    line=$(printf '%s\n' "$out" | grep -E '^ +2732 ' | tail -n 1)
    case "$line" in
    *" $want "*) ;;
    *) echo "$script: the code's edit is not $want: $line"; exit 1 ;;
    esac
done || fail=1
exit $fail
