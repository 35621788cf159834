#!/bin/sh
# The settings saved by the export as "QUMA Sample.rst" and imported again
# through Preset Maintenance, as a user does it: the import's file dialog
# splits names at blanks (OFN_NOLONGNAMES), so the user picks the file by
# the short name the dialog shows, QUMASA~1.RST; the list gains it and the
# sheet takes its paper (the printer's Letter, over the A3 picked before).
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

"$host" export "$root" 'C:\Users\User\Documents' > /dev/null || { echo "export failed"; exit 1; }
if sheet --doc 'page 1001,pick 2017 A3,dialog 1007,press 2002,press 2142,file C:\Users\User\Documents\QUMASA~1.RST,press 8,page 1002,show,ok'; then
    printf '%s\n' "$out" | grep -qF ' 2036 COMBOBOX   shown  enabled  "QUMASA~1" items ["Standard", "QUMASA~1"] selection 1' ||
        { echo "the exported file was not imported: $out"; fail=1; }
    expect 'imported' dmPaperSize 1 qdmPresetNo 1
fi
exit $fail
