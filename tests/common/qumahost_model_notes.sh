#!/bin/sh
# qumahost model on a machine whose description file an author has edited:
# judges the compiler cannot take as written are listed with their lines and
# reasons, and the untouched file lists none.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

out=$("$host" model "$root" 2>&1) || { echo "model failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -qF 'notes      none: every statement compiled as written' ||
    { echo "notes on the installed file:"; printf '%s\n' "$out" | grep -A9 '^notes'; fail=1; }

# The author's additions, with the file's CRLF line ends: one judge with '!'
# after '&&', one going on to a blank-led line, one continued inside
# parentheses (compiled as meant), then a judge and a transaction whose
# numbers the file already gives (Nup4 is judge 131, OnNupPick transaction 42).
qpd=$root/C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD
lines=$(wc -l < "$qpd")
printf '*Judge 200=NotCollated: QPD_Duplex && ! QPD_Collate\r\n*Judge 201=Either: QPD_Duplex\r\n   || QPD_Collate\r\n*Judge 202=Both: ( QPD_Duplex &&\r\n   QPD_Collate )\r\n*Judge 131=JobPasswordOff: QPD_Duplex\r\n*Transact 42=PassOffTx: { JobPasswordOff NULL }\r\n' >> "$qpd"

out=$("$host" model "$root" 2>&1) || { echo "model failed after the edit: $out"; exit 1; }
notes=$(printf '%s\n' "$out" | sed -n '/^notes/,/^$/p')
expect() {
    printf '%s\n' "$notes" | grep -qF -- "$1" || { echo "missing: $1"; fail=1; }
}
expect 'notes      4 statements refused or cut:'
expect "  line $((lines + 1)): judge 200 refused: \"!\" after the operator \"&&\""
expect "  line $((lines + 2)): judge 201 refused: its expression goes on to the next line outside parentheses"
expect "  line $((lines + 6)): judge 131 is given earlier in the file: references to judge 131 reach that one, never this one"
expect "  line $((lines + 7)): Transact 42 refused: Transact 42 is given earlier in the file, which is the one kept"
[ "$fail" = 0 ] || printf '%s\n' "$notes"
exit $fail
