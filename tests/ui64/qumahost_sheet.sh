#!/bin/sh
# qumahost sheet's scripts: bad steps and ids are refused with exit 2 and a
# message naming them, before anything runs (the machine stays as it was);
# a script file with comments and blank lines runs; a sheet left waiting
# for input is cancelled, said so, and no device mode is written.
# Arguments: the qumahost program and a work folder (emptied first).
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
root=$work/root
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }
fail=0

# kind|script|what the message must name
bad_cases='--doc|show,frobnicate|unknown step "frobnicate"
--doc|page|"page" takes one value
--doc|page 10x2|"10x2" is not an id
--doc|press 0|"0" is not an id
--doc|show,,ok|an empty step
--doc|ok extra|"ok" takes no value
--doc|answer maybe|unknown answer "maybe"
--doc|press 9999|9999 is not a control of page 1001
--doc|page 1002,press 2001|2001 is not a control of page 1002
--doc|page 4019|4019 is not a page of the document sheet
--device|page 1002|1002 is not a page of the device sheet
--doc|@'"$work"'/missing.txt|cannot read the script file'
before=$(cd "$root" && find . -type f -exec cksum {} + | sort)
printf '%s\n' "$bad_cases" | while IFS='|' read -r kind script want; do
    if out=$("$host" sheet "$root" "$kind" "$script" 2>&1); then
        echo "ran: $kind '$script'"; exit 1
    fi
    rc=$("$host" sheet "$root" "$kind" "$script" > /dev/null 2>&1; echo $?)
    [ "$rc" = 2 ] || { echo "exit $rc for $kind '$script'"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "'$script' gave: $out"; exit 1; }
    if printf '%s\n' "$out" | grep -q 'DocumentPropertiesW\|DrvDevicePropertySheets'; then
        echo "'$script' ran: $out"; exit 1
    fi
done || fail=1
after=$(cd "$root" && find . -type f -exec cksum {} + | sort)
[ "$before" = "$after" ] || { echo "a refused script changed the machine"; fail=1; }

# A script file: a bad step names its line.
printf 'show\n\n# a comment\nfly\n' > "$work/bad.txt"
out=$("$host" sheet "$root" --doc "@$work/bad.txt" 2>&1)
printf '%s\n' "$out" | grep -qF 'line 4: unknown step "fly"' || { echo "bad file gave: $out"; fail=1; }

# A good one runs: steps one a line, comments and blank lines skipped.
printf '# the document sheet\n\nshow\n  answer yes\nok\n' > "$work/good.txt"
out=$("$host" sheet "$root" --doc "@$work/good.txt" 2>&1) || { echo "good file failed: $out"; fail=1; }
for want in 'script: show' 'script: answer yes' 'script: ok' 'answer: ' 'pages:'; do
    printf '%s\n' "$out" | grep -qF "$want" || { echo "no '$want' in: $out"; fail=1; }
done

# Left waiting for input: cancelled, said so, nothing written.
out=$("$host" sheet "$root" --doc show 2>&1) || { echo "unscripted failed: $out"; fail=1; }
for want in 'waited for input and was cancelled' 'answer: IDCANCEL' 'the output device mode was not written'; do
    printf '%s\n' "$out" | grep -qF "$want" || { echo "no '$want' in: $out"; fail=1; }
done
out=$("$host" sheet "$root" --device 'show,ok' 2>&1) || { echo "device sheet failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'host answer 1, sheet result' || { echo "device sheet gave: $out"; fail=1; }
exit $fail
