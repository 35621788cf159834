#!/bin/sh
# qumahost export on a freshly installed machine root: DIR must be a folder
# of the machine; a host path is refused with a message saying so, and
# nothing is written there or in the machine.
#
# Then a plain user against the shared settings folder C:\_quma, which every
# user may write, as the attack is made: through qumahost the plain user
# lays a symbolic link at a settings file's name (or at the export package's
# folder) naming a file elsewhere; the spooler then plays its printer events
# and upgrade, the user opens the sheets, and an administrator exports the
# settings. Nothing is ever written through the link: the named file keeps
# its bytes, the named folder stays empty.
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

# The plain user's target: a file no plain user may change, holding the
# printer's section so that any step writing the printer's keys or removing
# its section would reach it through a link.
target='C:\Windows\k_target.ini'
target_host=$root/C/Windows/k_target.ini
printf '[QUMA Sample]\r\nkeep=1\r\n' > "$target_host" || exit 1
kept=$(cat "$target_host")
printf 'Administrator=0\n' >> "$root/profile.ini" || exit 1

# link name|the step played after the plain user lays the link there (the
# printer's own sections go with the last step, delete); each step writes
# through the link when the link is not removed first
cases='C:\_quma\QM52T417.ini|event upgrade
C:\_quma\QM52T417.ini|event add-connection
C:\_quma\QM52T417.ini|sheet --doc ok
C:\_quma\QM00T170.ini|sheet --device ok
C:\_quma\QM52T417.ini|event delete-connection
C:\_quma\QM00T170.ini|event delete'
printf '%s\n' "$cases" | {
    bad=0
    while IFS='|' read -r at step; do
        out=$("$host" link "$root" "$at" "$target" 2>&1 < /dev/null) || { echo "$at: the plain user's link: $out"; bad=1; continue; }
        verb=${step%% *}
        # shellcheck disable=SC2086 # the step's words
        out=$("$host" $verb "$root" ${step#* } 2>&1 < /dev/null) || { echo "$at, $step failed: $out"; bad=1; }
        [ "$(cat "$target_host")" = "$kept" ] ||
            { echo "$at, $step: written through the link"; printf '[QUMA Sample]\r\nkeep=1\r\n' > "$target_host"; bad=1; }
    done
    exit $bad
} || fail=1

# The package folder laid as a directory link by the plain user; an
# administrator's export keeps the settings file, writes no package. The
# package the export above left goes first (every user may remove it).
rm -rf "$root/C/_quma/quma" && mkdir -p "$root/C/Windows/elsewhere" || exit 1
out=$("$host" link "$root" 'C:\_quma\quma' 'C:\Windows\elsewhere' --dir 2>&1) || { echo "the folder link: $out"; fail=1; }
sed -i 's/^Administrator=0$/Administrator=1/' "$root/profile.ini" || exit 1
out=$("$host" export "$root" 'C:\Users\User\Desktop' 2>&1) || { echo "the export failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF '(no package written)' || { echo "a package through the link:"; printf '%s\n' "$out"; fail=1; }
[ -z "$(ls -A "$root/C/Windows/elsewhere")" ] || { echo "written through the folder link:"; ls -R "$root/C/Windows/elsewhere"; fail=1; }
[ -f "$root/C/Users/User/Desktop/QUMA Sample.rst" ] || { echo "no settings file saved"; fail=1; }
exit $fail
