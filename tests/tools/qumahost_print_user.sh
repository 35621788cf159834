#!/bin/sh
# print --user NAME submits that job as NAME with the job-control module
# holding NAME, and only that job: once the command ends the machine's
# user, its printing preferences, the profile and the module are as before.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
# The machine but for the jobs of the spooler and the host's own files.
snapshot() {
    (cd "$root" && find . -type f ! -path './C/qumahost/*' ! -path './sync/*' ! -path './spool/jobs/*' ! -name changes.bin \
        -exec cksum {} + | sort)
}
# job_lines FILE: the job's USERNAME and PAPER lines.
job_lines() { "$host" job "$1" | sed -n 's/^ *@PJL SET \(USERNAME\|PAPER\) = \(.*\)\\r\\n$/\1=\2/p' | tr '\n' ' '; }

"$host" sheet "$root" --prefs 'page 1001,pick 2017 A5,ok' > /dev/null 2>&1 || { echo "preferences sheet failed"; exit 1; }
"$host" print "$root" "$work/before.bin" > /dev/null || { echo "print failed"; exit 1; }
before=$(job_lines "$work/before.bin")
case $before in *PAPER=A5*) ;; *) echo "the preferences' A5 is not in the job: $before"; fail=1 ;; esac
machine=$(snapshot)

out=$("$host" print "$root" "$work/alice.bin" --user alice 2>&1) || { echo "print --user failed: $out"; exit 1; }
alice=$(job_lines "$work/alice.bin")
case $alice in *'USERNAME="alice"'*) ;; *) echo "the job of alice has: $alice"; fail=1 ;; esac
log=$(find "$root" -ipath '*qumahost/jobctl.log' | head -n 1)
[ -n "$log" ] || { echo "the job-control module kept no log"; fail=1; }

[ "$machine" = "$(snapshot)" ] || {
    echo "print --user left the machine changed:"
    printf '%s\n' "$machine" > "$work/machine.before"
    snapshot | diff "$work/machine.before" - | head -20
    fail=1
}
"$host" print "$root" "$work/after.bin" > /dev/null || { echo "print after failed"; exit 1; }
after=$(job_lines "$work/after.bin")
[ "$before" = "$after" ] || { echo "the next job has '$after', not '$before'"; fail=1; }
exit $fail
