#!/bin/sh
# Import... in Preset Maintenance as a user has it: a preset file kept on
# the machine's drive (made from a preset of A3 paper, that preset then
# deleted) is imported as a preset that holds the file's own settings, and
# the file itself keeps them.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

sheet --doc 'page 1001,pick 2017 A3,press 2003,press 11111,clear 2452,type 2452 Office,ok,ok' || exit 1
saved=$(grep -l '^wdmPresetName=Office' "$root/C/_quma/"*.rst | head -n 1)
[ -n "$saved" ] || { echo "no preset file of Office"; exit 1; }
cp "$saved" "$root/C/office.rst" || exit 1
sheet --doc 'page 1001,dialog 1007,press 2002,pick 2139 #1,answer ok,press 2140,press 8,ok' || exit 1
expect 'Office deleted' dmPaperSize 1

if sheet --doc 'page 1001,pick 2001 #0,dialog 1007,press 2002,press 2142,file C:\office.rst,press 8,page 1002,show,ok'; then
    printf '%s\n' "$out" | grep -qF ' 2036 COMBOBOX   shown  enabled  "Office" items ["Standard", "Office"] selection 1' ||
        { echo "Office not imported: $out"; fail=1; }
    expect 'imported' dmPaperSize 8
fi
grep -q '^dmPaperSize=8' "$root/C/office.rst" || { echo "the imported file was rewritten: $(grep '^dmPaperSize' "$root/C/office.rst")"; fail=1; }
if sheet --doc 'page 1002,pick 2036 Standard,pick 2036 Office,ok'; then
    expect 'Office picked' dmPaperSize 8 qdmPresetNo 1
fi
exit $fail
