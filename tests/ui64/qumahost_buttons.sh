#!/bin/sh
# The buttons of the document sheet that open a dialog or a page, pressed as
# a user does: the version buttons of the presets and others pages and the
# initial settings page's printer query open the version summary, the user
# code button the user code dialog, the stamp edit button (a fresh sheet,
# the first stamp shown) the stamp's own dialog, and the utility button
# brings up the utility page. Each listing must come from that dialog. The
# printer query of the initial settings page needs the printer's answer:
# the sample machine's printer gives none, which a message says. On the
# version summary, Ctrl+Shift with a right double click on the driver's name
# (3085) opens the service settings (1065) in the printing preferences only:
# not without both keys, not from the document sheet of an application.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# steps|the show step's page line
cases='page 1001,dialog 4027,press 3016,show,ok,cancel|page 4027 "Version"
page 1005,dialog 4027,press 2112,show,ok,cancel|page 4027 "Version"
page 1010,dialog 1027,press 2570,show,cancel,cancel|page 1027 "User Code"
page 1003,dialog 1022,press 2090,show,cancel,cancel|page 1022 '
printf '%s\n' "$cases" | {
    while IFS='|' read -r steps want; do
        out=$("$host" sheet "$root" --doc "$steps" 2>&1) || { echo "'$steps' failed: $out"; fail=1; continue; }
        printf '%s\n' "$out" | grep -qF -- "  $want" || { echo "'$steps' showed no $want: $out"; fail=1; }
        if printf '%s\n' "$out" | grep -q 'not played\|waited for input'; then echo "'$steps' left steps: $out"; fail=1; fi
    done
    exit $fail
} || fail=1

out=$("$host" sheet "$root" --doc 'page 1010,press 2112,show,cancel' 2>&1) || { echo "query failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'message box "The printer did not answer.' || { echo "query said nothing: $out"; fail=1; }
if printf '%s\n' "$out" | grep -q 'page 4027'; then echo "query opened the versions: $out"; fail=1; fi

# The utility button brings up the sheet's utility page.
out=$("$host" sheet "$root" --doc 'page 1001,press 3010,cancel' 2>&1) || { echo "utility failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'page shown: 4023 "Utility"' || { echo "utility gave: $out"; fail=1; }

# The service gesture. The printing preferences first need the printer's
# options confirmed once, on the device sheet.
"$host" sheet "$root" --device 'answer ok,ok' > /dev/null 2>&1 || { echo "device sheet failed"; fail=1; }
open='page 1001,dialog 4027,press 3016,dialog 1065'
# sheet|the gesture|the page the show step lists
cases="--prefs|rclick 3085 ctrl+shift+double|page 1065 \"Service Settings\"
--prefs|rclick 3085 double|page 4027 \"Version\"
--prefs|rclick 3085 ctrl+double|page 4027 \"Version\"
--prefs|rclick 3085 shift+double|page 4027 \"Version\"
--prefs|rclick 3085|page 4027 \"Version\"
--doc|rclick 3085 ctrl+shift+double|page 4027 \"Version\""
printf '%s\n' "$cases" | {
    while IFS='|' read -r sheet gesture want; do
        case $want in *1065*) closes='cancel,cancel,cancel' ;; *) closes='cancel,cancel' ;; esac
        steps="$open,$gesture,show,$closes"
        out=$("$host" sheet "$root" "$sheet" "$steps" 2>&1) || { echo "$sheet '$steps' failed: $out"; fail=1; continue; }
        printf '%s\n' "$out" | grep -qF -- "  $want" || { echo "$sheet '$steps' showed no $want: $out"; fail=1; }
        if printf '%s\n' "$out" | grep -q 'not played\|waited for input\|refused'; then
            echo "$sheet '$steps' left steps: $out"; fail=1
        fi
    done
    exit $fail
} || fail=1
exit $fail
