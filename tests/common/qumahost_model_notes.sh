#!/bin/sh
# qumahost model on a machine whose description file an author has edited:
# judges the compiler cannot take as written are listed with their lines and
# reasons, and the untouched file lists none; so are an unknown keyword, a
# quoted value that takes in the statements after it, and lines that are no
# statement, and a number past 32 bits; a job that fails on the damaged model
# names its own error; a model of no features is said so.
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

# Damage an author or a disk does to the file, each on the installed file:
# the model built is the one the compile makes of it (statements skipped or
# taken in as text), and model names each place with its line.
cp "$qpd" "$work/edited.qpd"
head -n "$lines" "$work/edited.qpd" > "$work/installed.qpd"
openui=$(grep -n '^\*OpenUI \*QPD_Collate:' "$work/installed.qpd" | cut -d: -f1)
resdll=$(grep -n '^\*UIResDLLName: "' "$work/installed.qpd" | cut -d: -f1)
a4=$(grep -n '^\*PageMMValue Size IDS_PAPERSIZE_A4: "2100 2970"' "$work/installed.qpd" | cut -d: -f1)
# NAME|sed program making the damage|a line the notes must hold
damage="keyword|s/^\*OpenUI \*QPD_Collate:/*OpenUi *QPD_Collate:/|  line $openui: unknown keyword \"*OpenUi\": the statement is skipped
quote|${resdll}s/\"\r\$/\r/|  line $resdll: its quoted value runs past the line's end and takes in
garbage|${resdll}s/^/\x00\x00\x00\r\n/|  line $resdll: 1 line skipped from here on: it is no statement
number|${a4}s/ 2970\"/ 4294967296000\"/|  line $a4: the number 4294967296000 does not fit in 32 bits: it is taken as 0"
printf '%s\n' "$damage" | while IFS='|' read -r name program want; do
    sed "$program" "$work/installed.qpd" > "$qpd"
    out=$("$host" model "$root" 2>&1)
    printf '%s\n' "$out" | grep -qF -- "$want" ||
        { echo "$name: the notes do not say '$want':"; printf '%s\n' "$out" | sed -n '/^notes/,/^$/p'; exit 1; }
done || fail=1

# A job on the model without the collate feature fails naming its own
# reason (the job's commands name a feature the model lacks), not a code an
# earlier call of the host left.
sed "s/^\*OpenUI \*QPD_Collate:/*OpenUi *QPD_Collate:/" "$work/installed.qpd" > "$qpd"
out=$("$host" print "$root" "$work/job.bin" 2>&1) && { echo "a job without its collate feature printed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'DrvStartPage of page 1 failed (error 13)' ||
    { echo "the failed job does not name its own error: $out"; fail=1; }

# A file of no statements at all: its lines are named, and model says the
# model has no features instead of changing one.
printf 'no statement here\r\nnor here\r\n' > "$qpd"
out=$("$host" model "$root" 2>&1)
for want in '  line 1: 2 lines skipped from here on: they are no statement' 'no features: the description file gives the model none'; do
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "a file of no statements: no '$want': $out"; fail=1; }
done
printf '%s\n' "$out" | grep -q 'staple' && { echo "a model without features ran the staple change: $out"; fail=1; }
exit $fail
