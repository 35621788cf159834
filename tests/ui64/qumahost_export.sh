#!/bin/sh
# qumahost export on a freshly installed machine root: DIR must be a folder
# of the machine; a host path is refused with a message saying so, and
# nothing is written there or in the machine.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

before=$(cd "$root" && find . | sort)
if err=$("$host" export "$root" "$work/out" 2>&1); then
    echo "a host folder was taken: $err"
    fail=1
fi
printf '%s\n' "$err" | grep -qF "$work/out is not a folder of the machine" ||
    { echo "unclear message: $err"; fail=1; }
printf '%s\n' "$err" | grep -qF 'such as C:\Users\User\Documents' || { echo "no example in: $err"; fail=1; }
[ ! -e "$work/out" ] || { echo "the host folder was made"; fail=1; }
after=$(cd "$root" && find . | sort)
[ "$before" = "$after" ] || { echo "the machine changed"; fail=1; }

out=$("$host" export "$root" 'C:\Users\User\Documents' 2>&1) || { echo "export failed: $out"; fail=1; }
[ -f "$root/C/Users/User/Documents/QUMA Sample.rst" ] || { echo "no restore file written"; fail=1; }
exit $fail
