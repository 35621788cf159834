#!/bin/sh
# The advanced page of the device sheet: the network key's edit takes input
# only while authentication and its secure mode are both ticked; ticking the
# second enables it, clearing either greys it again, in the same session.
# Arguments: the qumahost program and a work folder (emptied first).
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
root=$work/root
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }
fail=0

key_state() {  # the last listing line of the key's edit (2988)
    printf '%s\n' "$1" | grep -E '^ +2988 ' | tail -n 1
}

# script|state the key's edit must show after it
cases='page 4019,show|disabled
page 4019,click 2985,show|disabled
page 4019,click 2985,click 2986,show|enabled
page 4019,click 2985,click 2986,click 2986,show|disabled
page 4019,click 2985,click 2986,click 2985,show|disabled'
printf '%s\n' "$cases" | while IFS='|' read -r script want; do
    out=$("$host" sheet "$root" --device "$script,cancel" 2>&1) || { echo "$script failed: $out"; exit 1; }
    line=$(key_state "$out")
    case "$line" in
    *" $want "*) ;;
    *) echo "$script: the key's edit is not $want: $line"; exit 1 ;;
    esac
done || fail=1

exit $fail
