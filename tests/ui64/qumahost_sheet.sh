#!/bin/sh
# qumahost sheet's scripts: bad steps and ids are refused with exit 2 and a
# message naming them, before anything runs (the machine stays as it was);
# a step the page cannot take (an entry not in the list, a control of the
# wrong class, a click on a push button or a list) cancels the sheet and exits 2 naming it; the user's steps on
# controls play (keys, pastes, clicks at a point, a wait on the virtual
# clock, a hover that prints the tooltip shown or none); snapshots are written as PNG files of the sheet's size; a
# script file with comments and blank lines runs; a sheet left waiting for
# input is cancelled, said so, and no device mode is written; answers at
# the head of a script answer the boxes of the sheet's opening; a dialog
# that the sheet's apply opens plays the steps after it; passwords are
# shown and echoed masked.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# kind|script|what the message must name
bad_cases='--doc|show,frobnicate|unknown step "frobnicate"
--doc|page|"page" takes one value
--doc|page 10x2|"10x2" is not an id
--doc|press 0|"0" is not an id
--doc|show,,ok|an empty step
--doc|ok extra|"ok" takes no value
--doc|answer maybe|unknown answer "maybe"
--doc|press 9999|9999 is not a control of page 1001
--doc|page 1002,press 2001|2001 is not a control of page 1002
--doc|page 4019|4019 is not a page of the document sheet
--device|page 1002|1002 is not a page of the device sheet
--doc|@'"$work"'/missing.txt|cannot read the script file
--doc|pick 2017|"pick" takes an id and an entry'"'"'s text or #N
--doc|pick 2017 #99999|"#99999" is not an entry number
--doc|type 2029|"type" takes an id and a text
--doc|focus|"focus" takes one value
--doc|clear 2029 now|"clear" takes one value
--doc|click 0|"0" is not an id
--doc|scroll 2030|"scroll" takes an id, a code
--doc|scroll 2030 SB_SIDEWAYS|unknown scroll code "SB_SIDEWAYS"
--doc|scroll 2030 9|unknown scroll code "9"
--doc|scroll 2030 SB_THUMBPOSITION 70000|"70000" is not a scroll position
--doc|scroll 2030 SB_THUMBPOSITION 5 6|"scroll" takes an id, a code
--doc|snap 1001|"snap" takes no value
--doc|show,snap|"snap" needs a snapshot folder (--snap DIR)
--doc|click 9999|9999 is not a control of page 1001
--doc|page 1003,type 2029 7|2029 is not a control of page 1003
--doc|page 1004,pick 2017 A3|2017 is not a control of page 1004
--doc|key 2029|"key" takes an id and a key
--doc|key 2029 WARP|unknown key "WARP"
--doc|key 2029 255|unknown key "255"
--doc|key 2029 UP DOWN|"key" takes an id and a key
--doc|paste 2029|"paste" takes an id and a text
--doc|hover|"hover" takes one value
--doc|hover 9999|9999 is not a control of page 1001
--doc|clickat 2029 5|"clickat" takes an id and a point X Y
--doc|clickat 2029 5 y|"5 y" is not a point
--doc|clickat 2029 1 2 3|"clickat" takes an id and a point X Y
--doc|clickat 2029 40000 1|"40000 1" is not a point
--doc|wait|"wait" takes a number of milliseconds
--doc|wait -5|"wait" takes a number of milliseconds
--doc|wait 1000000|"wait" takes a number of milliseconds
--doc|wait 5 6|"wait" takes a number of milliseconds
--doc|dialog 9998|9998 is not a dialog of the model
--doc|page 1003,dialog 1022,press 2091,type 2089 x|2089 is not a control of dialog 1022
--doc|press 2002,press 8|8 is not a control of page 1001 (a dialog'"'"'s own button needs a dialog step
--doc|page 1003,dialog 1022,press 2091,press 1,type 2310 x|2310 is not a control of page 1003
--doc|page 1006,press 2136,page 1038,ok,press 2296|2296 is not a control of page 1006
--doc|page 1003,dialog 1022,press 2091,ok,type 2310 x|2310 is not a control of page 1003
--doc|menu|"menu" takes one value
--doc|menu 0|"0" is not an id
--doc|rclick 9999|9999 is not a control of page 1001
--doc|rclick|"rclick" takes an id
--prefs|page 1001,dialog 4027,press 3016,rclick 3085 ctrl+triple|"ctrl+triple" is not a click: "rclick" takes an id, and for a double click [MOD+]...double
--doc|rclick 2001 double double|"rclick" takes an id, and for a double click [MOD+]...double
--doc|rclick 2001 meta+double|unknown modifier "meta" in "meta+double"
--doc|rclick 2001 shift+shift+double|unknown modifier "shift" in "shift+shift+double"
--doc|rclick 2001 ctrl+shift+|"ctrl+shift+" is not a click
--bogus|ok|unknown option "--bogus"'
before=$(cd "$root" && find . -type f -exec cksum {} + | sort)
printf '%s\n' "$bad_cases" | while IFS='|' read -r kind script want; do
    if out=$("$host" sheet "$root" "$kind" "$script" 2>&1); then
        echo "ran: $kind '$script'"; exit 1
    fi
    rc=$("$host" sheet "$root" "$kind" "$script" > /dev/null 2>&1; echo $?)
    [ "$rc" = 2 ] || { echo "exit $rc for $kind '$script'"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "'$script' gave: $out"; exit 1; }
    if printf '%s\n' "$out" | grep -q 'DocumentPropertiesW\|DrvDevicePropertySheets'; then
        echo "'$script' ran: $out"; exit 1
    fi
done || fail=1
after=$(cd "$root" && find . -type f -exec cksum {} + | sort)
[ "$before" = "$after" ] || { echo "a refused script changed the machine"; fail=1; }

# Steps the page cannot take as written: refused, the sheet cancelled, exit 2.
# script|what the message must name
refused_cases='pick 2017 Z9|"Z9" is not an entry of 2017
pick 2017 #40|#40 is past the entries of 2017
pick 2029 A4|2029 is of class EDIT, not a combo box, list box or list view
type 2017 7|2017 is of class COMBOBOX, not an edit
clear 2026|2026 is of class BUTTON, not an edit
click 2017|2017 is of class COMBOBOX, not a check box or radio button
click 2003|2003 is of class BUTTON, not a check box or radio button
scroll 2029 SB_LINEDOWN|2029 is of class EDIT, not a scroll bar or trackbar
paste 2017 7|2017 is of class COMBOBOX, not an edit
clickat 2029 -1 2|(-1, 2) is outside 2029'"'"'s client area'
# refusal SCRIPT LINE...: the session of SCRIPT exits 2, cancelled, nothing
# written, and its output ($out) has each LINE.
refusal() {
    script=$1
    shift
    out=$("$host" sheet "$root" --doc "$script" 2>&1)
    rc=$?
    [ "$rc" = 2 ] || { echo "exit $rc for '$script': $out"; return 1; }
    for line in "$@" 'answer: IDCANCEL' 'the output device mode was not written'; do
        printf '%s\n' "$out" | grep -qF -- "$line" || { echo "'$script' gave no '$line': $out"; return 1; }
    done
}
printf '%s\n' "$refused_cases" | while IFS='|' read -r script want; do
    refusal "$script,ok" "$want" 'the sheet was cancelled' || exit 1
    # Nothing after the refused step plays.
    if printf '%s\n' "$out" | grep -q 'script: ok'; then echo "'$script' went on: $out"; exit 1; fi
done || fail=1

# A step that is not played as written, wherever it stands (a window hidden
# or disabled, a step that the open dialog cannot take, one with no file
# dialog or menu open, one left after the sheet closed): refused, exit 2,
# nothing written.
# script|what the message must name
unplayed_cases='page 1003,press 2407,ok|"press 2407": hidden or disabled
file x,ok|"file x": no file dialog is open
menu 20002,cancel|"menu 20002": no popup menu is open
page 1002,dialog 1041,press 3261,page 1003,cancel,cancel|"page 1003": a step of the sheet, out of reach while dialog 1041 is open
page 1002,dialog 1041,press 3261,apply,cancel,cancel|"apply": a step of the sheet, out of reach while dialog 1041 is open
page 1002,dialog 1041,press 3261,help,cancel,cancel|"help": dialog 1041 is open and has no Help button
page 1002,dialog 1041,press 3261,file x,cancel,cancel|"file x": no file dialog is open (dialog 1041 is open)
page 4023,press 2903,ok,cancel|"ok": a file dialog is open, which takes only file, snap and answer steps
page 1003,key 2029 UP,ok|"key 2029 UP": no window 2029 on the page
page 1002,key 2017 ESCAPE,ok|"ok": the sheet had closed before it
page 1002,dialog 1041,press 3261,key 2690 ESCAPE,cancel,ok|"ok": the sheet had closed before it'
printf '%s\n' "$unplayed_cases" | while IFS='|' read -r script want; do
    refusal "$script" "bad sheet step: $want" "refused: $want" || exit 1
done || fail=1

# The user's steps on controls play as input; show lists what they left. A
# page step also shows a page of the nested sheet a press opened.
# script|a line the output must have
played_cases='clear 2029,type 2029 42,show,cancel| 2029 EDIT       shown  enabled  "42"
focus 2029,type 2029 5,clear 2029,show,cancel| 2029 EDIT       shown  enabled  ""
click 2027,show,cancel| 2027 BUTTON     shown  enabled  "&Landscape" selection 1
scroll 2030 SB_LINEDOWN,scroll 2030 sb_thumbposition 3,show,cancel|script: scroll 2030 sb_thumbposition 3
clear 2029,paste 2029 57,show,cancel| 2029 EDIT       shown  enabled  "57"
click 2027,key 2026 SPACE,show,cancel| 2026 BUTTON     shown  enabled  "Portra&it" selection 1
click 2027,key 2026 vk_space,show,cancel| 2027 BUTTON     shown  enabled  "&Landscape" selection 0
click 2027,key 2026 32,show,cancel| 2026 BUTTON     shown  enabled  "Portra&it" selection 1
clickat 2027 2 2,show,cancel| 2027 BUTTON     shown  enabled  "&Landscape" selection 1
clickat 2025 12 12,show,cancel| 2027 BUTTON     shown  enabled  "&Landscape" selection 1
click 2027,clickat 2025 12 12,show,cancel| 2026 BUTTON     shown  enabled  "Portra&it" selection 1
wait 1500,hover 2029,cancel|  tooltip 2029: none
page 1003,dialog 1022,press 2091,type 2310 Tested,ok,show,cancel|"Tested"
page 1004,dialog 1024,press 2991,help,cancel,cancel|  help: "C:\Windows\System32\spool\drivers\x64\3\qx622dus.hlp" command 1 data 22601
page 1002,dialog 1041,press 3261,scroll 2693 SB_LINEUP,wait 100,hover 2690,show,cancel,cancel| 2690 EDIT       shown  enabled  "8.28"
page 1006,press 2136,page 1029,click 3990,show,cancel,cancel| 3990 BUTTON     shown  enabled  "&Print images" selection 1'
printf '%s\n' "$played_cases" | while IFS='|' read -r script want; do
    out=$("$host" sheet "$root" --doc "$script" 2>&1) || { echo "'$script' failed: $out"; exit 1; }
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "'$script' gave no '$want': $out"; exit 1; }
    if printf '%s\n' "$out" | grep -q 'not played\|refused'; then echo "'$script' left a step: $out"; exit 1; fi
done || fail=1

# Snapshots: TEMPLATE.png, then a counter for the same page again. Where the
# platform draws, each file is a PNG that decodes at the page's client size
# (the size the snapshot line gives), and the basic page's two snapshots
# differ once the other orientation is clicked between them; where it
# cannot yet, the step is refused naming the file, and the sheet is
# cancelled.
snaps=$work/snaps
out=$("$host" sheet "$root" --doc --snap "$snaps" 'snap,page 1002,snap,page 1001,click 2027,snap,cancel' 2>&1)
rc=$?
if [ "$rc" = 0 ]; then
    for f in 1001.png 1002.png 1001-2.png; do
        line=$(printf '%s\n' "$out" | grep -F "$snaps/$f (") || { echo "no snapshot line for $f: $out"; fail=1; continue; }
        size=$(printf '%s\n' "$line" | sed 's/.*(\([0-9]*\) x \([0-9]*\))$/\1 \2/')
        python3 "$(dirname "$0")/png_size.py" "$snaps/$f" > "$work/decoded" || { echo "$f does not decode"; fail=1; continue; }
        [ "$(cat "$work/decoded")" = "$size" ] || { echo "$f decodes at $(cat "$work/decoded"), page $size"; fail=1; }
    done
    [ -e "$snaps/1002-2.png" ] && { echo "a counter for a page snapped once"; fail=1; }
    cmp -s "$snaps/1001.png" "$snaps/1001-2.png" && { echo "the click left the basic page's snapshot as it was"; fail=1; }
else
    for want in 'refused: "snap": the snapshot '"$snaps"'/1001.png was not written' 'answer: IDCANCEL'; do
        printf '%s\n' "$out" | grep -qF -- "$want" || { echo "snap gave no '$want' (exit $rc): $out"; fail=1; }
    done
fi

# A script file: a bad step names its line.
printf 'show\n\n# a comment\nfly\n' > "$work/bad.txt"
out=$("$host" sheet "$root" --doc "@$work/bad.txt" 2>&1)
printf '%s\n' "$out" | grep -qF 'line 4: unknown step "fly"' || { echo "bad file gave: $out"; fail=1; }

# A good one runs: steps one a line, comments and blank lines skipped.
printf '# the document sheet\n\nshow\n  answer yes\nok\n' > "$work/good.txt"
out=$("$host" sheet "$root" --doc "@$work/good.txt" 2>&1) || { echo "good file failed: $out"; fail=1; }
for want in 'script: show' 'script: answer yes' 'script: ok' 'answer: ' 'pages:'; do
    printf '%s\n' "$out" | grep -qF "$want" || { echo "no '$want' in: $out"; fail=1; }
done

# Left waiting for input: cancelled, said so, nothing written.
out=$("$host" sheet "$root" --doc show 2>&1) || { echo "unscripted failed: $out"; fail=1; }
for want in 'waited for input and was cancelled' 'answer: IDCANCEL' 'the output device mode was not written'; do
    printf '%s\n' "$out" | grep -qF "$want" || { echo "no '$want' in: $out"; fail=1; }
done
# The device sheet's first opening after the installation tells that the
# presets are brought up to date: an answer at the head of the script
# answers that box, before the sheet's first page. Once per printer: the
# next opening shows no box.
refresh='The settings package of this printer was installed.'
out=$("$host" sheet "$root" --device 'answer ok,show,ok' 2>&1) || { echo "first device sheet failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'script: answer ok' || { echo "first device sheet played no answer: $out"; fail=1; }
printf '%s\n' "$out" | grep -F "message box \"$refresh" | grep -qE ': OK$' ||
    { echo "the refresh box was not answered by the script: $out"; fail=1; }
out=$("$host" sheet "$root" --device 'show,ok' 2>&1) || { echo "device sheet failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'host answer 1, sheet result' || { echo "device sheet gave: $out"; fail=1; }
if printf '%s\n' "$out" | grep -q 'message box'; then echo "a second opening showed a box: $out"; fail=1; fi

# The advanced page's network key, asked a second time when the sheet
# applies: a dialog step names the re-entry dialog that the apply (or OK)
# opens, and the steps after it play there. A differing re-entry is refused
# with a message and empties the key, the page staying; the same key again
# is taken and the sheet closes confirmed. The key is listed and echoed as
# the user sees it, masked; it is neither printed nor stored anywhere on the
# machine.
key=K3yNet9
out=$("$host" sheet "$root" --device "page 4019,click 2985,click 2986,type 2988 $key,dialog 4021,apply,\
type 2999 other,answer ok,ok,show,type 2988 $key,dialog 4021,ok,type 2999 $key,ok" 2>&1) ||
    { echo "network key failed: $out"; fail=1; }
for want in 'script: type 2988 *******' 'script: type 2999 *****' 'script: type 2999 *******' \
    'message box "The network keys you entered do not match.' ' 2988 EDIT       shown  enabled  ""' \
    'sheet result 1'; do
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "network key gave no '$want': $out"; fail=1; }
done
if printf '%s\n' "$out" | grep -q "not played\|waited for input\|$key"; then echo "network key: $out"; fail=1; fi
python3 - "$root" "$key" <<'PY' || fail=1
import os, sys
root, key = sys.argv[1], sys.argv[2]
found = []
for folder, _, files in os.walk(root):
    for name in files:
        data = open(os.path.join(folder, name), 'rb').read()
        if key.encode('ascii') in data or key.encode('utf-16-le') in data:
            found.append(os.path.join(folder, name))
if found:
    print('the network key is stored in', ', '.join(found))
    sys.exit(1)
PY
# The finishing units are installed on the printer options page (1011) as
# the other options: the punch unit is greyed (not taken) without the
# finisher; the finisher brings the staple list and folding, its punch unit
# the punch list; clearing the finisher takes its punch unit out with it.
# Each state is the next session's. Script|staple list|punch list|fold list.
while IFS='|' read -r script staple punch fold; do
    "$host" sheet "$root" --device "$script" > /dev/null 2>&1 || { echo "$script failed"; fail=1; continue; }
    out=$("$host" sheet "$root" --doc 'page 1004,show,cancel' 2>&1)
    for want in "2100 LISTBOX +$staple" "2102 LISTBOX +$punch" "2703 COMBOBOX +$fold"; do
        printf '%s\n' "$out" | grep -qE "^ +$want " ||
            { echo "after $script: not $want"; printf '%s\n' "$out" | grep -E ' (2100|2102|2703) '; fail=1; }
    done
done <<EOF
page 1011,pick 2164 #6,ok|hidden|hidden|hidden
page 1011,pick 2164 #5,ok|shown|hidden|shown
page 1011,pick 2164 #6,ok|shown|shown|shown
page 1011,pick 2164 #5,ok|hidden|hidden|hidden
page 1011,pick 2164 #5,pick 2164 #6,ok|shown|shown|shown
EOF
# Stapling and punching, then folding, picked on the finishing page reach the
# job, through the finisher's tray.
for case in 'pick 2100 #1,pick 2102 #1|STAPLE = LEFTTOP;PUNCH = LEFT2;FOLD = OFF;OUTBIN = FINISHER1' \
            'pick 2100 #0,pick 2102 #0,pick 2703 Half fold|STAPLE = NONE;PUNCH = OFF;FOLD = HALF;OUTBIN = FINISHER1'; do
    "$host" sheet "$root" --prefs "page 1001,pick 2017 A4,page 1004,${case%%|*},ok" > /dev/null 2>&1 || { echo "${case%%|*} failed"; fail=1; }
    "$host" print "$root" "$work/finish.job" > /dev/null 2>&1 || { echo "finishing job failed"; fail=1; }
    header=$("$host" job "$work/finish.job")
    set_lines_ok "${case%%|*}" "${case#*|}" "" || fail=1
done
"$host" sheet "$root" --prefs 'page 1004,pick 2703 No folding,pick 2106 Standard tray,ok' > /dev/null 2>&1 ||
    { echo "folding off failed"; fail=1; }

# The staple alert (with the finisher installed): on A4 the pick staples and
# the listing marks it; on A5 the alert comes, and whether Cancel takes the
# pick back or OK switches stapling off, stapling ends off as the printer
# has it: nothing marked.
out=$("$host" sheet "$root" --doc 'page 1001,pick 2017 A4,page 1004,pick 2100 #1,ok' 2>&1) ||
    { echo "staple on A4 failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qE '^\* +[0-9]+ +qdmStapleType +[1-9]' || { echo "A4 staple not marked: $out"; fail=1; }
for answer in cancel ok; do
    out=$("$host" sheet "$root" --doc "page 1001,pick 2017 A5,page 1004,answer $answer,pick 2100 #1,ok" 2>&1) ||
        { echo "staple on A5 ($answer) failed: $out"; fail=1; }
    printf '%s\n' "$out" | grep -q '^  message box .*stapled' || { echo "no staple alert ($answer): $out"; fail=1; }
    printf '%s\n' "$out" | grep -qE '^  +[0-9]+ +qdmStapleType +0$' || { echo "stapling not off ($answer): $out"; fail=1; }
    if printf '%s\n' "$out" | grep -qE 'not played|qdmFuncSelectStaple +1'; then echo "A5 ($answer): $out"; fail=1; fi
done

# The other order: stapling picked on A4, then a paper the stapler cannot
# staple. The paper's alert is the same question: OK takes stapling off
# (the switch with it) and the job prints the envelope unstapled; Cancel
# takes the paper pick back and the job stays stapled on A4.
for case in 'Envelope #10|ok|COM10|NONE' 'Envelope DL|ok|DL|NONE' 'A5|ok|A5|NONE' 'Statement|ok|STATEMENT|NONE' \
            'Envelope #10|cancel|A4|LEFTTOP'; do
    IFS='|' read -r paper answer printed staple <<EOF2
$case
EOF2
    out=$("$host" sheet "$root" --prefs "page 1001,pick 2017 A4,page 1004,pick 2100 #1,page 1001,answer $answer,pick 2017 $paper,ok" 2>&1) ||
        { echo "staple, then $paper ($answer) failed: $out"; fail=1; continue; }
    printf '%s\n' "$out" | grep -q '^  message box .*cannot be stapled' || { echo "staple, then $paper ($answer): no alert"; fail=1; }
    "$host" print "$root" "$work/staple.job" > /dev/null 2>&1 || { echo "staple job failed"; fail=1; }
    header=$("$host" job "$work/staple.job")
    set_lines_ok "staple, then $paper ($answer)" "PAPER = $printed;STAPLE = $staple" "" || fail=1
    if [ "$staple" = NONE ] && printf '%s\n' "$out" | grep -qE 'qdmFuncSelectStaple +1'; then
        echo "staple, then $paper: the stapling switch stayed on"; fail=1
    fi
done
"$host" sheet "$root" --prefs 'page 1001,pick 2017 A4,page 1004,pick 2100 #0,pick 2106 Standard tray,ok' > /dev/null 2>&1 ||
    { echo "staple off failed"; fail=1; }

# Punching and folding, then a paper the punch or the folder cannot take (an
# envelope, Custom Size, a user size; three holes in a large paper; a half
# fold on a small paper, a Z-fold on A3): the paper's alert asks as the
# staple's does. OK takes punching or folding off, the switch with it, and
# the job prints the paper unpunched or unfolded; Cancel takes the paper pick
# back and the job punches or folds on A4.
# First pick|paper|answer|alert|job lines|the switch that ends off.
while IFS='|' read -r first paper answer alert want switch; do
    out=$("$host" sheet "$root" --prefs "page 1001,pick 2017 A4,page 1004,pick 2102 #0,pick 2703 No folding,$first,page 1001,answer $answer,pick 2017 $paper,ok" 2>&1) ||
        { echo "$first, then $paper ($answer) failed: $out"; fail=1; continue; }
    printf '%s\n' "$out" | grep -q "^  message box .*$alert" || { echo "$first, then $paper ($answer): no alert"; fail=1; }
    "$host" print "$root" "$work/finish.job" > /dev/null 2>&1 || { echo "finishing job failed"; fail=1; }
    header=$("$host" job "$work/finish.job")
    set_lines_ok "$first, then $paper ($answer)" "$want" "" || fail=1
    if [ -n "$switch" ] && printf '%s\n' "$out" | grep -qE "$switch +1\$"; then
        echo "$first, then $paper: $switch stayed on"; fail=1
    fi
done <<EOF2
pick 2102 #1|Envelope #10|ok|cannot be punched|PAPER = COM10;PUNCH = OFF|qdmFuncSelectPunch
pick 2102 #1|Custom Size|ok|cannot be punched|PAPER = CUSTOM;PUNCH = OFF|qdmFuncSelectPunch
pick 2102 #1|User Size 3(8.27 x 11.70inch)|ok|cannot be punched|PAPER = CUSTOM;PUNCH = OFF|qdmFuncSelectPunch
pick 2102 #4|A3|ok|cannot be punched|PAPER = A3;PUNCH = OFF|qdmFuncSelectPunch
pick 2102 #1|Envelope DL|cancel|cannot be punched|PAPER = A4;PUNCH = LEFT2|
click 2710|A5|ok|cannot be folded|PAPER = A5;FOLD = OFF|qdmFuncSelectFold
pick 2703 Z-fold|A3|ok|cannot be folded|PAPER = A3;FOLD = OFF|qdmFuncSelectFold
click 2710|Envelope C5|cancel|cannot be folded|PAPER = A4;FOLD = HALF|
EOF2
# The other order: a fold the paper cannot take, or the fold switch ticked
# on a paper too small to fold, is refused with the fold alert, as the punch
# picked on such a paper is. Paper|fold step.
for case in 'A5|click 2710' 'Statement|pick 2703 Half fold' 'A3|pick 2703 Z-fold'; do
    out=$("$host" sheet "$root" --prefs "page 1004,pick 2703 No folding,page 1001,pick 2017 ${case%%|*},page 1004,answer ok,${case#*|},ok" 2>&1) ||
        { echo "$case failed: $out"; fail=1; continue; }
    printf '%s\n' "$out" | grep -q '^  message box .*cannot be folded' || { echo "$case: no alert"; fail=1; }
    if printf '%s\n' "$out" | grep -qE '^\* +[0-9]+ +qdm(FuncSelectFold +1|FoldType +[1-9])$'; then echo "$case: folding stayed on"; fail=1; fi
done
"$host" sheet "$root" --prefs 'page 1001,pick 2017 A4,page 1004,pick 2102 #0,pick 2703 No folding,pick 2106 Standard tray,ok' > /dev/null 2>&1 ||
    { echo "punching and folding off failed"; fail=1; }

# A large paper binds a booklet at the top, whichever is picked first: a
# booklet bound on the right, then A3, shows the top binding at OK as the
# next session and the job have it (with the duplex unit, taken out after).
"$host" sheet "$root" --device 'page 1011,pick 2164 #0,ok' > /dev/null 2>&1 || { echo "installing the duplex unit failed"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1002,pick 2017 A4,pick 2060 Booklet bound on the right,pick 2017 A3,show,ok' 2>&1) ||
    { echo "booklet, then A3 failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qE '^ +2060 COMBOBOX +shown +enabled +"Booklet bound at the top" .* selection 4$' ||
    { echo "booklet, then A3: $(printf '%s\n' "$out" | grep ' 2060 ')"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1002,show,cancel' 2>&1)
printf '%s\n' "$out" | grep -qE '^ +2060 COMBOBOX +shown +enabled +"Booklet bound at the top" ' ||
    { echo "booklet, then A3, the next session: $(printf '%s\n' "$out" | grep ' 2060 ')"; fail=1; }
"$host" print "$root" "$work/finish.job" > /dev/null 2>&1 || { echo "booklet job failed"; fail=1; }
header=$("$host" job "$work/finish.job")
set_lines_ok "booklet, then A3" "PAPER = A3;BOOKLET = BOOKLETF;BINDING = TOP" "" || fail=1
"$host" sheet "$root" --prefs 'page 1002,pick 2060 Off,pick 2017 A4,ok' > /dev/null 2>&1 || { echo "booklet off failed"; fail=1; }
"$host" sheet "$root" --device 'page 1011,pick 2164 #0,ok' > /dev/null 2>&1 || { echo "taking the duplex unit out failed"; fail=1; }

# Stapling sends the sheets to a finisher bin: the upper one from the
# standard tray, while the shift tray the user picked is kept, through the
# sheet and into the job.
for case in 'Standard tray|2|FINISHER1' 'Finisher shift tray|3|FINISHER2'; do
    tray=${case%%|*}
    rest=${case#*|}
    out=$("$host" sheet "$root" --prefs "page 1001,pick 2017 A4,page 1004,pick 2106 $tray,pick 2100 #1,ok" 2>&1) ||
        { echo "staple from $tray failed: $out"; fail=1; }
    printf '%s\n' "$out" | grep -qE "^\* +[0-9]+ +qdmOutputTrayID +${rest%%|*}\$" || { echo "staple from $tray: $out"; fail=1; }
    "$host" print "$root" "$work/staple.job" > /dev/null 2>&1 || { echo "staple job failed"; fail=1; }
    "$host" job "$work/staple.job" | grep -q "@PJL SET OUTBIN = ${rest#*|}" ||
        { echo "staple from $tray: $("$host" job "$work/staple.job" | grep OUTBIN)"; fail=1; }
done
"$host" sheet "$root" --prefs 'page 1001,pick 2017 A4,page 1004,pick 2100 #0,pick 2106 Standard tray,ok' > /dev/null 2>&1 ||
    { echo "staple off failed"; fail=1; }

# Staple positions name the printed sheet's edges: stapling picked, then 2
# pages per sheet (a landscape sheet from portrait pages), stays picked on
# the page, in the device mode and in the job. While sets are stapled the
# standard tray is not offered (they leave through a finisher tray, the one
# the page shows and the job names, also in the next session).
out=$("$host" sheet "$root" --prefs 'page 1001,pick 2017 A4,page 1004,pick 2100 #1,page 1003,pick 2083 #1,page 1004,show,ok' 2>&1) ||
    { echo "staple, then 2-up failed: $out"; fail=1; }
for want in '^ +2100 LISTBOX .* selection 1$' '^\* +[0-9]+ +qdmStapleType +[1-9]' '^\* +[0-9]+ +qdmFuncSelectStaple +1$' \
            '^ +2106 COMBOBOX +shown +enabled +"Finisher upper tray" items \["Finisher upper tray", "Finisher shift tray"\]'; do
    printf '%s\n' "$out" | grep -qE "$want" || { echo "staple, then 2-up: nothing matches $want"; printf '%s\n' "$out" | grep -E ' 2100 | 2106 |Staple'; fail=1; }
done
"$host" print "$root" "$work/staple.job" > /dev/null 2>&1 || { echo "staple job failed"; fail=1; }
header=$("$host" job "$work/staple.job")
set_lines_ok "staple, then 2-up" "NUP = 2LR;STAPLE = LEFTTOP;OUTBIN = FINISHER1" "" || fail=1
out=$("$host" sheet "$root" --prefs 'page 1004,show,cancel' 2>&1)
printf '%s\n' "$out" | grep -qE '^ +2106 COMBOBOX +shown +enabled +"Finisher upper tray" items \["Finisher' ||
    { echo "the next session's output tray: $(printf '%s\n' "$out" | grep ' 2106 ')"; fail=1; }
out=$("$host" sheet "$root" --prefs 'page 1004,pick 2106 Standard tray,ok' 2>&1) && { echo "the standard tray was taken with stapling: $out"; fail=1; }
"$host" sheet "$root" --prefs 'page 1001,pick 2017 A4,page 1003,pick 2083 #0,page 1004,pick 2100 #0,pick 2106 Standard tray,ok' > /dev/null 2>&1 ||
    { echo "staple and 2-up off failed"; fail=1; }

# A program's device mode asking for stapling prints as the pages would
# have it: unstapled on a paper the stapler cannot staple, stapled on A4,
# also 2-up. Fields|job lines.
while IFS='|' read -r fields want; do
    set --
    for f in $fields; do set -- "$@" --set "$f"; done
    "$host" devmode "$root" "$@" --out "$work/staple.dm" > /dev/null 2>&1 || { echo "$fields: devmode failed"; fail=1; continue; }
    "$host" print "$root" "$work/staple.job" --devmode "$work/staple.dm" > /dev/null 2>&1 || { echo "$fields: print failed"; fail=1; continue; }
    header=$("$host" job "$work/staple.job")
    set_lines_ok "a program's $fields" "$want" "" || fail=1
done <<EOF2
dmPaperSize=20 qdmStapleType=34 qdmFuncSelectStaple=1|PAPER = COM10;STAPLE = NONE;OUTBIN = UPPER
dmPaperSize=27 qdmStapleType=66 qdmFuncSelectStaple=1|PAPER = DL;STAPLE = NONE
dmPaperSize=11 qdmStapleType=34 qdmFuncSelectStaple=1 dmOrientation=2|PAPER = A5;ORIENTATION = LANDSCAPE;STAPLE = NONE
dmPaperSize=6 qdmStapleType=34 qdmFuncSelectStaple=1|PAPER = STATEMENT;STAPLE = NONE
dmPaperSize=9 qdmStapleType=34 qdmFuncSelectStaple=1|PAPER = A4;STAPLE = LEFTTOP;OUTBIN = FINISHER1
dmPaperSize=9 qdmStapleType=34 qdmFuncSelectStaple=1 qdmFuncSelectNup=1 qdmNUPType=1|PAPER = A4;NUP = 2LR;STAPLE = LEFTTOP
EOF2

# File dialogs: the file step after the press that opened one plays in it;
# the typed name is saved (the settings and their export package), a
# cancelled dialog saves nothing, a file step with no dialog open is not
# played, and one without a name is refused before anything runs.
docs=$root/C/Users/User/Documents
out=$("$host" sheet "$root" --doc 'page 4023,press 2903,file report,ok' 2>&1) || { echo "file report failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'file dialog 4009: "report" typed, OK' || { echo "file report gave: $out"; fail=1; }
grep -q RstVersion "$docs/report.rst" 2>/dev/null || { echo "report.rst was not saved: $out"; fail=1; }
find "$root" -type d -path '*/quma/*report' | grep -q . || { echo "no export package for report.rst"; fail=1; }
out=$("$host" sheet "$root" --doc 'page 4023,press 2903,file cancel,ok' 2>&1) || { echo "file cancel failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'file dialog 4009: cancelled' || { echo "file cancel gave: $out"; fail=1; }
[ "$(ls "$docs" | grep -c '\.rst$')" = 1 ] || { echo "a cancelled file dialog saved: $(ls "$docs")"; fail=1; }
out=$("$host" sheet "$root" --doc 'show,file' 2>&1)
rc=$?
[ "$rc" = 2 ] && printf '%s\n' "$out" | grep -qF '"file" takes a file name or cancel' || { echo "file gave: $out"; fail=1; }

# The settings summary: the others page's summary button opens dialog 1020,
# whose show step lists the summary text line by line; its ok closes it and
# the sheet goes on. A summary left waiting is cancelled and said so.
out=$("$host" sheet "$root" --doc 'page 1005,press 3980,show,ok,cancel' 2>&1) || { echo "summary failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qE '^  page 1020 ".*": 2 controls' || { echo "no summary listing: $out"; fail=1; }
printf '%s\n' "$out" | grep -qE '^ +2248 EDIT +shown +enabled +"Resolution: 600 dpi$' || { echo "no summary text: $out"; fail=1; }
printf '%s\n' "$out" | grep -qE '^ +Contrast: 0"$' || { echo "summary text does not end: $out"; fail=1; }
if printf '%s\n' "$out" | grep -q 'not played\|waited for input'; then echo "summary steps: $out"; fail=1; fi
out=$("$host" sheet "$root" --doc 'page 1005,press 3980' 2>&1)
printf '%s\n' "$out" | grep -q 'dialog 1020 waits for input.*cancelled' || { echo "summary left open: $out"; fail=1; }

# Popup menus: the menu step after the right click that showed one answers
# it: the preset list's change command opens the editing sheet at 1003 (its
# page listed by the show step that plays there); a menu step with no menu
# shown is refused (below).
out=$("$host" sheet "$root" --doc 'page 1001,rclick 2001,menu 20002,show,cancel,cancel' 2>&1) ||
    { echo "menu 20002 failed: $out"; fail=1; }
for want in 'script: menu 20002' 'page 1003'; do
    printf '%s\n' "$out" | grep -qF -- "$want" || { echo "menu 20002 gave no '$want': $out"; fail=1; }
done
if printf '%s\n' "$out" | grep -q 'not played\|refused'; then echo "menu 20002 left a step: $out"; fail=1; fi

# The save-preset dialog: the steps after the editing sheet's save-as button
# play in it; the typed name becomes a new last preset.
ini=$root/C/_quma/QM52T417.ini
count=$(tr -d '\r' < "$ini" | sed -n 's/^Count=//p' | head -n 1)
out=$("$host" sheet "$root" --doc 'page 1001,press 2003,press 11111,clear 2452,type 2452 Host preset,ok,ok' 2>&1) ||
    { echo "save preset failed: $out"; fail=1; }
after=$(tr -d '\r' < "$ini" | sed -n 's/^Count=//p' | head -n 1)
[ "$after" = $((${count:-0} + 1)) ] || { echo "Count $count became $after: $out"; fail=1; }
tr -d '\r' < "$ini" | grep -qx "PresetList${count:-0}Name=Host preset" || { echo "no preset Host preset: $out"; fail=1; }
exit $fail
