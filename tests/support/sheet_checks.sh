# Sourced by the host's script tests that read the device mode a sheet
# leaves (after host_script.sh, which sets $host and $root): the last
# sheet's output is in $out, a failed check sets fail=1.

# The value of a device-mode field in the listing the sheet printed.
field() {
    printf '%s\n' "$1" | awk -v name="$2" '/^[* ] +[0-9]+ +[A-Za-z]/ {
        if ($1 == "*") { $1 = ""; $0 = $0 }
        if ($2 == name) { print $3; exit }
    }'
}
# Runs a sheet script (MODE SCRIPT) that must end confirmed; output in $out.
sheet() {
    out=$("$host" sheet "$root" "$1" "$2" 2>&1) || { echo "'$2' failed: $out"; fail=1; return 1; }
    printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "'$2' was not confirmed: $out"; fail=1; return 1; }
    if printf '%s\n' "$out" | grep -q 'not played\|waited for input'; then echo "'$2' left a step: $out"; fail=1; return 1; fi
    return 0
}
# expect WHAT NAME VALUE ...: each field of the device mode in $out.
expect() {
    what=$1
    shift
    while [ $# -ge 2 ]; do
        got=$(field "$out" "$1")
        [ "$got" = "$2" ] || { echo "$what: $1 is '$got', not $2"; fail=1; }
        shift 2
    done
}
# prefs SCRIPT: a printing-preferences session that must end confirmed; the
# setup dialog 1011 a new printer's preferences open with is left waiting.
# Output lines matching $prefs_passed are let through, then any matching
# $prefs_refused fails the session (a script may set both before calling:
# by default a message box passes and a step left unplayed fails).
prefs_passed='dialog 1011 waits for input\|^  message box'
prefs_refused='not played\|waited for input'
prefs() {
    out=$("$host" sheet "$root" --prefs "$1" 2>&1) || { echo "'$1' failed: $out"; fail=1; return 1; }
    printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "'$1' was not confirmed: $out"; fail=1; return 1; }
    if printf '%s\n' "$out" | grep -v "$prefs_passed" | grep -q "$prefs_refused"; then
        echo "'$1' left a step or asked: $out"
        fail=1
        return 1
    fi
}
