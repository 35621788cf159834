#!/bin/sh
# The pages and dialogs by keyboard alone, as key steps play them: Shift+Tab
# and Tab between the tab stops in reading order (the initial settings,
# edit and user-size dialogs' too), the arrows held within a radio group, a
# dialog opening with the focus on a tab stop, Ctrl+Tab and Ctrl+Shift+Tab between the
# sheet's pages, Alt with the frame's Apply mnemonic, Space on the printer
# options' check list (the duplex unit reaches the next session's list), a
# multi-line summary left by Tab and closed by Enter on its OK, keys on a
# dialog's own buttons and on the user code's Yes/No confirmation, and the
# stamp dialog's empty-name alert recovered by keyboard (the dialog stays
# open, its OK closes it once the fields are filled), and the mnemonics of
# labels, radio buttons and check boxes changing what the next job says.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# kind|script (cancel added)|lines the output must have, in order, ';' between
cases='--doc|focus 2029,key 2029 shift+tab,show,key 2026 tab,show|keyboard focus: 2026;keyboard focus: 2029
--doc|key 2029 ctrl+tab,show,key 2017 ctrl+shift+tab,key 2029 CTRL+SHIFT+TAB|page shown: 1002 "Basic";keyboard focus: 2017;page shown: 1001 "Presets";page shown: 4023 "Utility"
--doc|focus 2026,key 2026 DOWN,key 2027 DOWN,show,key 2026 UP,show|keyboard focus: 2026;keyboard focus: 2027
--doc|page 1010,focus 2112,key 2112 TAB,show|keyboard focus: 2160
--doc|page 1003,focus 2083,key 2083 TAB,show|keyboard focus: 2093
--device|answer ok,page 4019,focus 2985,key 2985 TAB,show|keyboard focus: 3290
--doc|page 1002,dialog 1017,press 3263,show,focus 2365,key 2365 TAB,show,key 2392 TAB,show,key 2394 TAB,show,key 2217 TAB,key 2679 DOWN,key 2680 DOWN,show,cancel|keyboard focus: 2364;keyboard focus: 2392;keyboard focus: 2394;keyboard focus: 2217;keyboard focus: 2679
--doc|page 1005,press 3980,key 2248 TAB,show,key 1 RETURN,show|page 1020 "Settings Summary";keyboard focus: 1;script: key 1 RETURN;page 1005 "Others"
--doc|page 1005,press 3980,key 2248 ESCAPE,show|script: key 2248 ESCAPE;page 1005 "Others"
--doc|page 1010,dialog 1027,press 2570,type 2375 1234,dialog 1028,key 2375 RETURN,key 7 RETURN,show,key 2375 RETURN,key 6 RETURN,show|page 1027 "User Code";page 1010 "Initial Settings"
--doc|page 1003,dialog 1022,press 2091,answer ok,key 2310 RETURN,show,type 2310 Mine,type 2312 Hello,key 2312 RETURN,show|message box "Enter a name for the stamp.";page 1022 ;keyboard focus: 2310;page 1003 "Edit"'
printf '%s\n' "$cases" | while IFS='|' read -r kind script want; do
    out=$("$host" sheet "$root" $kind "$script,cancel" 2>&1) || { echo "'$script' failed: $(printf '%s\n' "$out" | head -n 20)"; exit 1; }
    if printf '%s\n' "$out" | grep -q 'not played\|refused\|waits for input'; then echo "'$script' left a step: $out"; exit 1; fi
    rest=$out
    old_ifs=$IFS
    IFS=';'
    for line in $want; do
        IFS=$old_ifs
        at=$(printf '%s\n' "$rest" | grep -nF -- "$line" | head -n 1 | cut -d: -f1)
        [ -n "$at" ] || { echo "'$script': no '$line' in order: $out"; exit 1; }
        rest=$(printf '%s\n' "$rest" | sed -n "$((at + 1)),\$p")
    done
    IFS=$old_ifs
done || fail=1

# Alt+A presses the frame's Apply: the change by key is stored as by mouse.
out=$("$host" sheet "$root" --doc 'click 2027,key 2027 alt+a,cancel' 2>&1) || { echo "alt+a failed: $out"; fail=1; }
bykey=$(printf '%s\n' "$out" | sed -n '/^answer:/,$p' | grep -v 'answer:')
out=$("$host" sheet "$root" --doc 'click 2027,apply,cancel' 2>&1) || { echo "apply failed: $out"; fail=1; }
bymouse=$(printf '%s\n' "$out" | sed -n '/^answer:/,$p' | grep -v 'answer:')
[ -n "$bykey" ] && [ "$bykey" = "$bymouse" ] || { echo "alt+a stored otherwise than apply: $bykey / $bymouse"; fail=1; }
printf '%s\n' "$bykey" | grep -q 'device mode was not written' && { echo "alt+a stored nothing: $bykey"; fail=1; }

# Space on the check list ticks its entry as a click does: the page and the
# device mode the next session shows are the same either way, and not those
# of before.
before=$("$host" sheet "$root" --device 'answer ok,page 1011,show,cancel' 2>&1)
"$host" sheet "$root" --device 'answer ok,page 1011,focus 2164,key 2164 SPACE,ok' > /dev/null 2>&1 || { echo "space failed"; fail=1; }
bykey=$("$host" sheet "$root" --device 'answer ok,page 1011,show,cancel' 2>&1)
"$host" sheet "$root" --device 'answer ok,page 1011,focus 2164,key 2164 SPACE,ok' > /dev/null 2>&1
"$host" sheet "$root" --device 'answer ok,page 1011,pick 2164 #0,ok' > /dev/null 2>&1 || { echo "click failed"; fail=1; }
bymouse=$("$host" sheet "$root" --device 'answer ok,page 1011,show,cancel' 2>&1)
[ "$(printf '%s\n' "$bykey" | grep -E '^ +[0-9]+ ')" = "$(printf '%s\n' "$bymouse" | grep -E '^ +[0-9]+ ')" ] ||
    { echo "space and click left different pages"; fail=1; }
[ "$(printf '%s\n' "$bykey" | grep -E '^ +[0-9]+ ')" != "$(printf '%s\n' "$before" | grep -E '^ +[0-9]+ ')" ] ||
    { echo "space on the check list changed nothing"; fail=1; }

# Mnemonics in one preferences session, each pressed on another control of
# its page: Alt+L ticks the Landscape radio button, Alt+E gives the copies
# edit the focus for 3, Alt+S ticks Save toner, Alt+M takes the focus to the
# media list for Down (Recycled paper after Plain paper), Alt+U to the user
# ID edit. The job printed next names each change.
out=$("$host" sheet "$root" --prefs 'key 2029 alt+l,key 2007 alt+e,show,key 2029 3,page 1006,key 2122 alt+s,page 1002,key 2017 alt+m,show,key 2064 down,page 1010,key 2112 alt+u,show,type 2241 kbd,ok' 2>&1) ||
    { echo "mnemonic session failed: $out"; fail=1; }
if printf '%s\n' "$out" | grep -q 'not played\|refused'; then echo "mnemonic session left a step: $out"; fail=1; fi
[ "$(printf '%s\n' "$out" | sed -n 's/^ *keyboard focus: //p' | paste -sd' ' -)" = '2029 2064 2241' ] ||
    { echo "the labels' mnemonics did not reach their controls: $out"; fail=1; }
"$host" print "$root" "$work/keys.prn" --blank > /dev/null 2>&1 || { echo "print after the mnemonics failed"; fail=1; }
header=$("$host" job "$work/keys.prn") || fail=1
set_lines_ok mnemonics 'ORIENTATION = LANDSCAPE;COPIES = 3;TONERSAVE = ON;MEDIATYPE = RECYCLED;USERNAME = "kbd"' \
    'ORIENTATION = PORTRAIT;COPIES = 1;TONERSAVE = OFF;MEDIATYPE = PLAIN' || fail=1
exit $fail
