#!/bin/sh
# The PJL command constraint interface as a program sees it: qumahost api on
# a freshly installed machine root, through the installed library.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0

# The indented lines that follow the first output line starting with $2,
# without the indent and trailing blanks, empty lines left out.
block() {
    printf '%s\n' "$1" | awk -v h="$2" '
        !on && index($0, h) == 1 { on = 1; next }
        on && /^    / { sub(/^    /, ""); sub(/[ \t]+$/, ""); if ($0 != "") print; next }
        on { exit }'
}
expect_line() {  # output, text: the text must be one of the output's lines
    printf '%s\n' "$1" | grep -qxF -- "$2" || { echo "missing line: $2"; fail=1; }
}
expect_block() {  # output, heading, expected lines
    got=$(block "$1" "$2")
    if [ "$got" != "$3" ]; then
        printf 'after %s\n  expected:\n%s\n  got:\n%s\n' "$2" "$3" "$got"
        fail=1
    fi
}
api() { "$host" api "$root" "$@" 2>&1; }

required='@PJL SET APLPAGESIZE = A4
@PJL SET APLPAGELAYOUT = PORTRAIT
@PJL SET PAPER = A4'
printf '%s\n' "$required" > "$work/no_tray.pjl"
printf '%s\n' '@PJL SET FOO = 1' '@PJL   SET TRAY =  ALL' '@PJL SET COPIES = 2' \
    '@PJL SET APLPAGELAYOUT =PORTRAIT' '@PJL SET MEMORYSIZE = 64' '@PJL SET PAPER = A4' \
    '@PJL SET APLPAGESIZE = A4' '@PJL SET COLLATE = OFF' '@PJL SET BINDING = LEFT' '@PJL SET DUPLEX = OFF' \
    > "$work/messy.pjl"
printf '%s\n' "$required" '@PJL SET TRAY = ALL' '@PJL SET DUPLEX = ON' '@PJL SET BOOKLET = BOOKLETF' \
    '@PJL SET BINDING = LEFT' '@PJL SET COPIES = 3' > "$work/booklet_first.pjl"
printf '%s\n' "$required" '@PJL SET TRAY = ALL' '@PJL SET DUPLEX = ON' '@PJL SET BINDING = LEFT' \
    '@PJL SET BOOKLET = BOOKLETF' '@PJL SET COPIES = 3' > "$work/binding_first.pjl"

# A base without TRAY is refused; a base is stored normalised, in the
# caller's order, with only the lines the state knows (duplex off with a
# binding kept is agreed as given: the duplex switch is the caller's).
out=$(api pjl-base "$work/no_tray.pjl" pjl-base "$work/messy.pjl" pjl-change pjl-show)
expect_line "$out" "ExcSetCommandBase: -2, change text of 0 bytes waiting"
expect_line "$out" "ExcSetCommandBase: 0, change text of 0 bytes waiting"
expect_line "$out" "ExcGetCommandChange: 0, needed 0 (nothing to show)"
expect_block "$out" "ExcGetCommandBase:" "@PJL SET TRAY = ALL
@PJL SET COPIES = 2
@PJL SET APLPAGELAYOUT = PORTRAIT
@PJL SET PAPER = A4
@PJL SET APLPAGESIZE = A4
@PJL SET COLLATE = OFF
@PJL SET BINDING = LEFT
@PJL SET DUPLEX = OFF"

# A value the model refuses is never agreed: an update with it changes
# nothing, and its change text names the base's line; in a base it counts as
# an unknown value (the line is left out, and a required variable left out
# leaves no base). The sample has no A0 and no postcard paper, and the new
# printer no duplex unit. Every value of a filtered list is taken.
printf '%s\n' "$required" '@PJL SET TRAY = ALL' '@PJL SET DUPLEX = OFF' > "$work/plain.pjl"
plain_base='@PJL SET APLPAGESIZE = A4
@PJL SET APLPAGELAYOUT = PORTRAIT
@PJL SET PAPER = A4
@PJL SET TRAY = ALL
@PJL SET DUPLEX = OFF'
for c in "APLPAGESIZE A0 A4" "APLPAGESIZE JPOST A4" "DUPLEX ON OFF"; do
    set -- $c
    out=$(api pjl-base "$work/plain.pjl" pjl-update "@PJL SET $1 = $2" pjl-change pjl-show)
    bytes=$(($(printf '@PJL SET %s = %s \r\n' "$1" "$3" | wc -c) + 1))
    expect_line "$out" "ExcUpdateCommand(@PJL SET $1 = $2): 1, change text of $bytes bytes waiting"
    expect_block "$out" "ExcGetCommandChange:" "@PJL SET $1 = $3"
    expect_block "$out" "ExcGetCommandBase:" "$plain_base"
done
printf '%s\n' '@PJL SET APLPAGESIZE = A0' '@PJL SET APLPAGELAYOUT = PORTRAIT' '@PJL SET PAPER = A4' \
    '@PJL SET TRAY = ALL' > "$work/a0.pjl"
printf '%s\n' "$required" '@PJL SET TRAY = ALL' '@PJL SET DUPLEX = ON' > "$work/duplex_on.pjl"
out=$(api pjl-base "$work/a0.pjl" pjl-base "$work/duplex_on.pjl" pjl-show)
expect_line "$out" "ExcSetCommandBase: -2, change text of 0 bytes waiting"
expect_line "$out" "ExcSetCommandBase: 0, change text of 0 bytes waiting"
expect_block "$out" "ExcGetCommandBase:" "$(printf '%s\n' "$plain_base" | sed '$d')"
out=$(api pjl-base "$work/plain.pjl" pjl-values APLPAGESIZE filtered pjl-values DUPLEX filtered)
expect_block "$out" "ExcGetCommandValue DUPLEX (filtered):" "OFF<NUL>"
sizes=$(block "$out" "ExcGetCommandValue APLPAGESIZE (filtered):" | sed 's/<NUL>/ /g')
case " $sizes " in *" A4 "*) ;; *) echo "filtered page sizes without A4: $sizes"; fail=1 ;; esac
set --
for v in $sizes; do set -- "$@" pjl-update "@PJL SET APLPAGESIZE = $v"; done
out=$(api pjl-base "$work/plain.pjl" "$@")
for v in $sizes; do expect_line "$out" "ExcUpdateCommand(@PJL SET APLPAGESIZE = $v): 0, change text of 0 bytes waiting"; done

# The duplex unit ticked among the printer's options: the bases below print
# on both sides.
"$host" sheet "$root" --device 'answer ok,page 1011,focus 2164,key 2164 SPACE,ok' > /dev/null 2>&1 ||
    { echo "the device sheet failed"; fail=1; }

# BINDING and BOOKLET agree in either order; duplex switched off is taken
# and kept; an update the rules revert (a booklet on A3 is bound at the top,
# never on the right) gives the base's value, read once.
printf '%s\n' '@PJL SET APLPAGESIZE = A3' '@PJL SET APLPAGELAYOUT = PORTRAIT' '@PJL SET PAPER = SAME' \
    '@PJL SET TRAY = ALL' '@PJL SET DUPLEX = ON' '@PJL SET BOOKLET = BOOKLETC' '@PJL SET BINDING = TOP' \
    > "$work/booklet_a3.pjl"
out=$(api pjl-base "$work/booklet_a3.pjl" pjl-update "@PJL SET BINDING = RIGHT" pjl-change pjl-change)
expect_line "$out" "ExcUpdateCommand(@PJL SET BINDING = RIGHT): 1, change text of 26 bytes waiting"
expect_block "$(printf '%s\n' "$out" | sed -n '/^ExcUpdateCommand/,$p')" "ExcGetCommandChange:" "@PJL SET BINDING = TOP"
expect_line "$out" "ExcGetCommandChange: 0, needed 0 (nothing to show)"
for order in booklet_first binding_first; do
    out=$(api pjl-base "$work/$order.pjl" pjl-change pjl-show pjl-update "@PJL SET DUPLEX = OFF" pjl-change pjl-show)
    expect_block "$out" "ExcGetCommandBase:" "@PJL SET APLPAGESIZE = A4
@PJL SET APLPAGELAYOUT = PORTRAIT
@PJL SET PAPER = A4
@PJL SET TRAY = ALL
@PJL SET DUPLEX = ON
$(if [ $order = booklet_first ]; then printf '%s\n%s' '@PJL SET BOOKLET = BOOKLETF' '@PJL SET BINDING = LEFT'
  else printf '%s\n%s' '@PJL SET BINDING = LEFT' '@PJL SET BOOKLET = BOOKLETF'; fi)
@PJL SET COPIES = 3"
    expect_line "$out" "ExcUpdateCommand(@PJL SET DUPLEX = OFF): 0, change text of 0 bytes waiting"
    expect_block "$(printf '%s\n' "$out" | sed -n '/^ExcUpdateCommand/,$p')" "ExcGetCommandBase:" "$(
        block "$out" "ExcGetCommandBase:" | sed 's/^@PJL SET DUPLEX = ON$/@PJL SET DUPLEX = OFF/')"
done

# Lists, option lists, printer values, stamps, the INI path, the device mode.
out=$(api pjl-base "$work/binding_first.pjl" pjl-values BINDING pjl-values COPIES pjl-values APLPAGELAYOUT filtered \
      pjl-values NUP filtered pjl-option TRAY pjl-value MEMORYSIZE pjl-value USERCODE pjl-wm 0 pjl-ini pjl-devmode)
expect_block "$out" "ExcGetCommandValue BINDING:" "LEFT<NUL>RIGHT<NUL>TOP<NUL>"
expect_block "$out" "ExcGetCommandValue COPIES:" "1<NUL>999<NUL>0<NUL>"
expect_block "$out" "ExcGetCommandValue APLPAGELAYOUT (filtered):" "PORTRAIT<NUL>LANDSCAPE<NUL>"
expect_line "$out" "ExcGetCommandValue NUP (filtered): 0, needed 0 (nothing to show)"
expect_block "$out" "ExcGetPrinterOption TRAY:" "ALL<NUL>TRAY1<NUL>MULTI<NUL>"
expect_block "$out" "ExcGetPrinterValue MEMORYSIZE:" "128"
expect_line "$out" "ExcGetPrinterValue USERCODE: 0, needed 0 (nothing to show)"
# The five text stamps a new printer starts with (saved by the printer
# interface), each the lines of its fields and a NUL, in stamp order, with
# the font the model INI names for them (Arial).
stamp_lines() {
    printf '%s\n' "@PJL SET WMKTEXT = \"$1\"" "@PJL SET WMKPAGES = ALL" "@PJL SET WMKORDER = PAPER " \
        "@PJL SET WMKPOSITION = CENTER" "@PJL SET WMKOPAQUE = OFF" "@PJL SET WMKDENSITY = 50" \
        "@PJL SET WMKEFFECT = NORMAL" "@PJL SET WMKANGLE = 0" "@PJL SET WMKFONT = \"Arial\"" \
        "@PJL SET WMKPOINT = 72" \
        "@PJL SET WMKSTYLE = REGULAR" "@PJL SET WMKRED = 0" "@PJL SET WMKGREEN = 0" "@PJL SET WMKBLUE = 0"
}
stamps="" bytes=1
for text in CONFIDENTIAL COPY DRAFT URGENT FINAL; do
    lines=$(stamp_lines "$text")
    # Each line with CR LF, the stamp's NUL; the list's last NUL above.
    bytes=$((bytes + $(printf '%s\n' "$lines" | wc -c) + $(printf '%s\n' "$lines" | wc -l) + 1))
    lines=$(printf '%s\n' "$lines" | sed 's/ $//')
    if [ -z "$stamps" ]; then stamps=$lines; else stamps="$stamps
<NUL>$lines"; fi
done
expect_line "$out" "ExcGetWaterMarkList: 0, $bytes bytes"
expect_block "$out" "ExcGetWaterMarkList:" "$stamps
<NUL>"
expect_block "$out" "ExcGetIniFileName:" 'C:\_quma\QM52T417.ini'
expect_line "$out" "ExcGetDriverDevmode(flags 1, no buffer): 1, needed 1172"

# Capabilities as a program asks them: the count first, then the entries.
out=$(api caps 2 caps 3 caps 13 caps 12 caps 17)
expect_block "$out" "QUMADrvGetCaps(2): 3, last error -1" "7 1 4"
expect_block "$out" "QUMADrvGetCaps(3): 3, last error -1" '"Auto Select" "Tray 1" "Bypass Tray"'
expect_block "$out" "QUMADrvGetCaps(13): 283117680, last error -1" "{2160, 4320}"
# The twenty papers, the custom size and the ten user sizes a new printer
# starts with (A4 portrait each).
expect_block "$out" "QUMADrvGetCaps(12): 31, last error -1" "2970x4200 2100x2970 1480x2100 1050x1480 2570x3640 1820x2570 2159x2794 2159x3556 2794x4318 1397x2159 1842x2667 2159x3302 2096x3302 2032x3302 1460x2150 1048x2413 984x1905 1100x2200 1620x2290 1140x1620 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970 2100x2970"
expect_line "$out" "QUMADrvGetCaps(17): 999, last error -1"

# Moved to a third value: with a sample job stored for the printer, one copy
# becomes two.
ini=$(find "$root" -ipath '*/_quma/qm52t417.ini' | head -n 1)
# PrnMethod=2 in the printer's own section, in place of the value stored there.
if [ -n "$ini" ]; then
    awk 'index($0, "[") == 1 { if (ours && !done) { printf "PrnMethod=2\r\n"; done = 1 }
                               ours = (index($0, "[QUMA Sample]") == 1) }
         ours && index($0, "PrnMethod=") == 1 { next }
         { print }
         END { if (ours && !done) printf "PrnMethod=2\r\n" }' "$ini" > "$ini.new" && mv "$ini.new" "$ini"
else
    echo "no settings INI"; fail=1
fi
out=$(api pjl-base "$work/binding_first.pjl" pjl-update "@PJL SET COPIES = 1" pjl-change pjl-show)
expect_block "$out" "ExcGetCommandChange:" "@PJL SET COPIES = 2"
block "$out" "ExcGetCommandBase:" | grep -qxF "@PJL SET COPIES = 2" || { echo "the base keeps one copy"; fail=1; }

# The device mode through both interfaces, named after the printer: the
# current settings, the Ex form's merge of a changed device mode (a user
# paper kept, the paper-size
# field cleared: its value stays the current settings' Letter, the new
# printer's paper on this US machine; no form describes it, so the form name
# is empty) and of none, the quality-data calls,
# the 8-bit layout.
out=$(api devmode 4 devmode-ex 8 copies=2 paper-length=2000 paper-width=1500 devmode-ex 8 none \
      quality save quality restore pjl-devmode)
expect_line "$out" "QUMADrvGetDevmode(4): 1236, last error -1"
expect_line "$out" "QUMADrvGetDevmodeEx(8): 1236, last error -1"
expect_line "$out" "    device QUMA Sample, size 220 + 1016 private bytes, fields 0x00007F0D"
# Both device modes handed out name the printer.
[ "$(printf '%s\n' "$out" | grep -c '^    device QUMA Sample, size 220 + 1016 ')" = 2 ] ||
    { echo "a device mode handed out without the printer's name"; fail=1; }
expect_line "$out" '    orientation 1, paper size 1 (2000 x 1500), copies 2, form ""'
expect_line "$out" "QUMADrvGetDevmodeEx(8, no device mode): -1, last error -1"
expect_line "$out" "QUMADrvSaveQualityData: 1"
expect_line "$out" "QUMADrvRestoreQualityData: 1"
expect_line "$out" "ExcGetDriverDevmode(flags 1, 1172 bytes): 0"
expect_line "$out" "    device QUMA Sample, size 156 + 1016 private bytes, fields 0x00007F03"
[ "$(printf '%s\n' "$out" | grep -c '^    private part signature "QUMA"$')" = 3 ] || { echo "a device mode without signature"; fail=1; }

[ $fail -eq 0 ] || printf '%s\n' "$out"
exit $fail
