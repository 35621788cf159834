#!/bin/sh
# qumahost model --check on the sample changes nothing in the machine root;
# on the small fixture models of tests/fixtures/model_check, one for each
# class of finding: each fixture, installed as the
# printer's description file, gives its finding (with its line); the mended
# copy of the fixture (its "*%MEND " lines taken in, the line after each
# "*%FAULT" line left out) gives it no more and compiles as written, and the
# check's exit status says whether anything was found.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
fixtures=$(dirname "$0")/../fixtures/model_check
qpd=$root/C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD

# The check changes nothing in the machine root (it keeps no cache file and
# stores no setting).
sum_root() { (cd "$root" && find . -type f -exec cksum {} + | sort -k3); }
before=$(sum_root)
"$host" model "$root" --check > /dev/null 2>&1
[ "$(sum_root)" = "$before" ] || { echo "the check changed the machine root:"; printf '%s\n' "$before" > "$work/before.txt"; sum_root | diff "$work/before.txt" -; fail=1; }

# FIXTURE|the finding line the fixture gives (its start, up to the reason)
cases="one_way|one-way qdmMediaType=IDS_MEDIATYPE_ENVELOPE qdmStapleType line 20: qdmStapleType IDS_STAPLE_PORT_1_LEFT picked after
no_job|no-job qdmFuncSelectWaterMark line 6: offered (page 1003 control 2088) and kept in the device mode
unbound|unbound IDC_OPTION_BUTTON_DEFAULT line 5: button 2176 of dialog 1011 has no model action
lock|lock IDC_LIMITATION_CHOICE_COMBO_RESOLUTION=QDMLOCKRESO_300DPI line 15: the lock names 300 dpi, which PrintQuality does not offer
code|code DefaultSource=IDS_TRAY_LCT line 11: its code 261 is not one the driver's table of the PJL variable TRAY names
text|text qdmHFDatePosi=1 line 8: dialog 1007 control 2148's summary shows it, but string 1 is not in the UI resource module"
printf '%s\n' "$cases" | while IFS='|' read -r name want; do
    key=$(printf '%s\n' "$want" | sed 's/ line [0-9]*:.*//')
    cp "$fixtures/$name.qpd" "$qpd"
    out=$("$host" model "$root" --check 2>&1); rc=$?
    [ $rc -eq 1 ] || { echo "$name: exit $rc, not 1"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "$name: no '$want' in:"; printf '%s\n' "$out"; exit 1; }
    sed '/^\*%FAULT$/{N;d;}; s/^\*%MEND //' "$fixtures/$name.qpd" > "$qpd"
    out=$("$host" model "$root" --check 2>&1)
    printf '%s\n' "$out" | grep -qF -- "$key " && { echo "$name mended: still '$key':"; printf '%s\n' "$out" | grep -F -- "$key"; exit 1; }
    "$host" model "$root" 2>&1 | grep -q 'notes      none' || { echo "$name mended: it does not compile as written"; exit 1; }
done || fail=1

# A wrong option is refused with the usage.
"$host" model "$root" --chek > "$work/usage.txt" 2>&1; rc=$?
[ $rc -eq 2 ] && grep -q 'unknown option "--chek"' "$work/usage.txt" || { echo "--chek: exit $rc"; cat "$work/usage.txt"; fail=1; }
exit $fail
