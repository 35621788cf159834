#!/bin/sh
# qumahost's refusals of what it cannot do as asked: each wrong argument is
# named with exit 2 (print's --pages a count of 1 or more, an unknown
# option; sheet's unknown option), a folder that
# is no machine root is said so and left unmade, a file that is no job is
# said so, and install on a root that holds the printer says so and changes
# nothing. Two prints at once on one root each write their own job.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
snapshot() { (cd "$root" && find . -type f -exec cksum {} + | sort); }

# ARGUMENTS (after the root)|exit|what stderr must name
cases='print OUT --pages -1|2|--pages takes a count of 1 to 10000, not "-1"
print OUT --pages abc|2|--pages takes a count of 1 to 10000, not "abc"
print OUT --pages 0|2|--pages takes a count of 1 to 10000, not "0"
print OUT --pages 3x|2|--pages takes a count of 1 to 10000, not "3x"
print OUT --pages 10001|2|--pages takes a count of 1 to 10000, not "10001"
print OUT --pages|2|--pages needs a value
print OUT --bogus|2|unknown option "--bogus"
print OUT --bogus 1|2|unknown option "--bogus"
print OUT --blank extra|2|unknown option "extra"
print OUT --escape abc=1|2|--escape takes CODE=VALUE with a number CODE, not "abc=1"
print OUT --user|2|--user needs a value
print OUT --preferences --devmode DM|2|--preferences and --devmode name two device modes
devmode --bogus|2|devmode: unexpected argument "--bogus"
devmode --out|2|devmode: --out needs a file
caps x|2|caps: INDEX is a number of 1 or more, not "x"
sheet --bogus ok|2|sheet: unknown option "--bogus"
api frobnicate|2|api: cannot take "frobnicate"
show extra|2|show takes one argument, not "extra" as well
export DIR extra|2|export takes ROOT and DIR only
event|2|event needs more arguments
event add-printer|2|unknown event "add-printer" (one of add-connection, delete-connection, initialise, delete, upgrade)
link C:\a|2|link needs more arguments
link C:\a C:\b --file|2|link takes ROOT, AT and TARGET, then --dir or nothing
install --model|2|install takes ROOT [--model FILE]
install --bogus x|2|install takes ROOT [--model FILE]
install --model OUT|1|no description file'
before=$(snapshot)
printf '%s\n' "$cases" | while IFS='|' read -r args code want; do
    verb=${args%% *}
    rest=$(printf '%s' "${args#"$verb"}" | sed "s|OUT|$work/out.bin|; s|DM|$work/dm.bin|")
    # shellcheck disable=SC2086
    out=$(timeout 60 "$host" "$verb" "$root" $rest 2>&1)
    rc=$?
    [ "$rc" = "$code" ] || { echo "exit $rc for '$args': $out"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "'$args' did not name it: $out"; exit 1; }
    [ ! -e "$work/out.bin" ] || { echo "'$args' wrote the job file"; exit 1; }
done || fail=1
[ "$before" = "$(snapshot)" ] || { echo "a refused command changed the machine"; fail=1; }

# A folder that is no machine root: every verb but install says so and makes nothing.
for verb in show model spooler devmode caps 'print OUT' 'api level' 'sheet ok' 'export C:\x' 'event upgrade' 'link C:\a C:\b'; do
    # shellcheck disable=SC2086
    out=$("$host" ${verb%% *} "$work/nosuch" $(printf '%s' "${verb#* }" | grep -v "^${verb%% *}$" | sed "s|OUT|$work/out.bin|") 2>&1)
    rc=$?
    [ "$rc" = 1 ] && printf '%s\n' "$out" | grep -qF "no machine root at $work/nosuch" ||
        { echo "$verb on no root: exit $rc: $out"; fail=1; }
    [ ! -e "$work/nosuch" ] || { echo "$verb made $work/nosuch"; rm -rf "$work/nosuch"; fail=1; }
done

# A file that is no job, and one cut inside its first block.
printf 'not a job at all\n' > "$work/text.bin"
"$host" print "$root" "$work/job.bin" > /dev/null || { echo "print failed"; exit 1; }
head -c 100 "$work/job.bin" > "$work/cut.bin"
: > "$work/empty.bin"
for file in text cut empty; do
    out=$("$host" job "$work/$file.bin" 2>&1)
    rc=$?
    [ "$rc" = 1 ] && printf '%s\n' "$out" | grep -qF "$work/$file.bin is not a job file" ||
        { echo "job of $file.bin: exit $rc: $out"; fail=1; }
done
"$host" job "$work/job.bin" > /dev/null || { echo "job of a printed job failed"; fail=1; }

# install on a root that holds the printer: said, and nothing copied again.
before=$(snapshot)
out=$("$host" install "$root" 2>&1)
rc=$?
[ "$rc" = 1 ] && printf '%s\n' "$out" | grep -qF "printer \"QUMA Sample\" is installed in $root already" ||
    { echo "install again: exit $rc: $out"; fail=1; }
printf '%s\n' "$out" | grep -q 'copied' && { echo "install again copied the driver: $out"; fail=1; }
[ "$before" = "$(snapshot)" ] || { echo "install again changed the machine"; fail=1; }

# Two prints at once on one root: each job file holds its own pages only,
# and no stream file is left in the root.
"$host" print "$root" "$work/a.bin" --pages 150 > "$work/a.txt" 2>&1 &
a=$!
"$host" print "$root" "$work/b.bin" --pages 100 --blank > "$work/b.txt" 2>&1 &
b=$!
wait $a || { echo "print a failed: $(cat "$work/a.txt")"; fail=1; }
wait $b || { echo "print b failed: $(cat "$work/b.txt")"; fail=1; }
for job in a:150 b:100; do
    name=${job%%:*}
    listing=$("$host" job "$work/$name.bin" 2>&1)
    starts=$(printf '%s\n' "$listing" | grep -c ' page start ')
    [ "$starts" = "${job#*:}" ] || { echo "job $name has $starts pages, not ${job#*:}"; fail=1; }
    printf '%s\n' "$listing" | grep -q 'outside blocks\|unreadable' &&
        { echo "job $name is not whole: $(printf '%s\n' "$listing" | grep 'outside blocks\|unreadable')"; fail=1; }
    bytes=$(wc -c < "$work/$name.bin")
    grep -qF ": $bytes bytes to $work/$name.bin" "$work/$name.txt" || { echo "job $name: $(cat "$work/$name.txt")"; fail=1; }
done
left=$(find "$root/C/qumahost" -name 'job*' 2>/dev/null)
[ -z "$left" ] || { echo "stream files left in the root: $left"; fail=1; }
exit $fail
