#!/bin/sh
# The stamp dialogs as a user fills them: the text stamp's font list offers
# the machine's installed families (no name of a font a document embedded),
# each under its own name, also where the name lies outside the ANSI code
# page (as in the other font lists of the pages, 1009 and 1024), and its
# first control is the labelled two-plane switch; the image stamp's
# Browse... opens the bitmap file dialog, whose pick fills the file edit,
# and the new stamp joins the edit page's stamp list.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

out=$("$host" sheet "$root" --doc 'page 1003,dialog 1022,press 2091,show,cancel,cancel' 2>&1) || { echo "text stamp failed: $out"; fail=1; }
fonts=$(printf '%s\n' "$out" | grep ' 2314 COMBOBOX')
printf '%s\n' "$fonts" | grep -qF '"Arial", "Courier New",' || { echo "font list: $fonts"; fail=1; }
if printf '%s\n' "$fonts" | grep -q 'x\.tmp\|Doc___\|"1234"'; then echo "embedded fonts listed: $fonts"; fail=1; fi
printf '%s\n' "$out" | grep -q ' 2878 BUTTON .*"&Print the stamp in two planes"' || { echo "no two-plane switch: $out"; fail=1; }

# The machine's faces with Japanese names, listed as they are named.
faces='"Editable Serif", "明朝", "ｺﾞｼｯｸ", "EUDC", "外字", "ＤＦＧサンプル"]'
printf '%s\n' "$fonts" | grep -qF "$faces" || { echo "text stamp font list: $fonts"; fail=1; }
out=$("$host" sheet "$root" --doc 'page 1004,dialog 1024,press 2991,show,cancel,cancel' 2>&1)
printf '%s\n' "$out" | grep ' 2647 COMBOBOX' | grep -qF "$faces" || { echo "header font list: $out"; fail=1; }
out=$("$host" sheet "$root" --doc 'page 1005,dialog 1009,press 3960,show,cancel,cancel' 2>&1)
for face in 明朝 ｺﾞｼｯｸ 外字 ＤＦＧサンプル; do
    printf '%s\n' "$out" | grep ' 2385 LISTBOX' | grep -qF "\"$face " || { echo "substitution list without $face: $out"; fail=1; }
done

# A 2 x 2 bitmap on the machine's drive C:, in 24 bits.
printf 'BM\106\0\0\0\0\0\0\0\066\0\0\0\050\0\0\0\2\0\0\0\2\0\0\0\1\0\030\0\0\0\0\0\020\0\0\0\023\013\0\0\023\013\0\0\0\0\0\0\0\0\0\0\0\0\377\0\0\377\0\0\0\0\377\0\0\377\0\0' \
    > "$root/C/logo.bmp" || { echo "no bitmap written"; exit 1; }
out=$("$host" sheet "$root" --doc 'page 1003,dialog 1023,press 2092,type 2339 Logo,press 2340,file C:\logo.bmp,show,ok,show,cancel' 2>&1) ||
    { echo "image stamp failed: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF 'file dialog 4003: "C:\logo.bmp" typed, OK' || { echo "no bitmap file dialog: $out"; fail=1; }
printf '%s\n' "$out" | grep -qF '2341 EDIT       shown  enabled  "C:\logo.bmp"' || { echo "file edit not filled: $out"; fail=1; }
printf '%s\n' "$out" | grep -q ' 2089 COMBOBOX .*"Final", "Logo"\] selection 5' || { echo "stamp not added: $out"; fail=1; }
if printf '%s\n' "$out" | grep -q 'not played\|waited for input\|message box'; then echo "left steps: $out"; fail=1; fi
exit $fail
