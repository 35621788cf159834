#!/bin/sh
# Status sets and queries as a program sees them: qumahost api on a freshly
# installed machine root at interface level 16, through the installed library.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
printf '[QUMAAPI]\r\nQUMAAPIVer=16\r\n' > "$root/C/Windows/System32/spool/drivers/x64/3/QM52T419.ini" || exit 1
fail=0

# The indented lines that follow the first output line starting with $2,
# without the indent, up to the next line that is not indented.
block() {
    printf '%s\n' "$1" | awk -v h="$2" '
        !on && index($0, h) == 1 { on = 1; next }
        on && /^    / { sub(/^    /, ""); print; next }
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

# A set read back; a query of a version newer than the row's; a status
# without query answers -1 and keeps the last error.
out=$(api level set 9 value=3 get 9 get 2 version=5 get 36)
expect_line "$out" "QUMADrvSetStatus(9): 0, last error 0"
expect_block "$out" "QUMADrvGetStatus(9): 32, last error 0" "version = 1
value = 3
switch = 0"
expect_line "$out" "QUMADrvGetStatus(2): -1, last error 6"
expect_line "$out" "QUMADrvGetStatus(36): -1, last error 6"

# Right-to-left 2 pages per sheet (type 2) asked on A5: the rules lay it
# out one page per sheet (type 0), the set succeeds without reporting its
# own status (one page is no neighbour of the type asked), and n-up stays
# switched on as the program asked.
out=$(api level set 7 value=11 set 14 value=2 switch=1 get 14)
set14=$(printf '%s\n' "$out" | grep -B1 -xF "QUMADrvSetStatus(14): 0, last error 0")
[ "$set14" = "changed statuses:
QUMADrvSetStatus(14): 0, last error 0" ] || { printf 'status 14 on A5:\n%s\n' "$out"; fail=1; }
expect_block "$out" "QUMADrvGetStatus(14): 32, last error 0" "type = 0
line = 0
version = 1
value = 0
switch = 1"

# The tray record: the paper (Letter, 1) and media (plain paper, 1) the
# model starts tray 1 with, and its size limits in the display unit, on
# this US machine 0.01 inch: the tray's inch limits in 1200-dpi dots
# (portrait length 16812 to 6600, width 10200 to 6600; landscape 10200 to
# 6600 both) over 12; a tray the printer lacks is refused with 7.
out=$(api level get 63 tray=1 get 63 tray=2)
expect_block "$out" "QUMADrvGetStatus(63): 56, last error 0" "tray = 1
paper = 1
orientation = 0
media = 1
lock = 0
portrait-length-max = 1401
portrait-length-min = 550
portrait-width-max = 850
portrait-width-min = 550
landscape-length-max = 850
landscape-length-min = 550
landscape-width-max = 850
landscape-width-min = 550
version = 1"
expect_line "$out" "QUMADrvGetStatus(63): -1, last error 7"

# Version 0 asks for the size of a version-1 record: the record keeps its bytes.
out=$(api level get 14 version=0)
expect_line "$out" "QUMADrvGetStatus(14): 32, last error 0"
expect_line "$out" "    version = 0"

# The all-capabilities record, each field as what it is: two i32 side by side
# at a multiple of 8 (capability 1 and the tray count; the largest user size
# as a pair of i32) are not a pointer, a pair of i16 shows both halves, and
# the buffers are pointers.
out=$(api level allcaps)
fields=$(printf '%s\n' "$out" | grep '^non-zero fields')
for f in "0:<pointer>" "8:1" "12:3" "16:<pointer>" "160:2160/4320" "164:640/1397" "1112:2160" "1116:4320" \
         "1120:640" "1124:1397" "1136:<pointer>"; do
    case " $fields " in
    *" $f "*) ;;
    *) echo "allcaps: missing field $f in: $fields"; fail=1 ;;
    esac
done
expect_line "$out" "QUMADrvGetCaps(free): 1"

# ---------------------------------------------------------------- every record field by name, to the job

# The colour and quality statuses are taken only while the interface's own
# quality list (160) is selected through status 262; that list is written
# from the user's first quality set, made here on the quality page as a
# user makes it.
"$host" sheet "$root" --doc 'page 1006,click 2133,pick 2134 #0,press 2136,ok,ok' > /dev/null 2>&1 ||
    { echo "no user quality set made"; exit 1; }

# status|fields set|fields of the query|lines the query answers (;-separated)
# Status 10 at version 2 reports the flag word of the fields version 2
# carries (0x1F9); status 8's user print size (448) needs version 2, its
# sides in the display unit of this US machine, 0.01 inch. Status 7's user
# paper (256) takes its sides in 0.1 mm on this machine too, as the device
# mode's paper width and length keep them (Letter: 2159 x 2794).
cases='262|print-macro=2 balance-macro=17 use-user-macro=0||print-macro = 2;balance-macro = 17;use-user-macro = 0
262|user-print-macro=160 use-user-macro=1||user-print-macro = 160;use-user-macro = 1
40|colour=5||colour = 5
41|colour=-3||colour = -3
43|red=3 green=-2 blue=1||red = 3;green = -2;blue = 1
10|version=2 type=0 flags=0x1 user-id=alice|version=2|type = 0;flags = 0x1F9;user-id = "alice"
8|version=2 paper=448 width=600 length=900|version=2|paper = 448;width = 600;length = 900
7|version=2 paper=256 width=2159 length=2794 orientation=1|version=2|paper = 256;width = 2159;length = 2794;orientation = 1'
set --
while IFS='|' read -r id fields query want; do
    # shellcheck disable=SC2086 # the fields are words
    set -- "$@" set "$id" $fields get "$id" $query
done <<EOF
$cases
EOF
dm=$work/api.dm
out=$("$host" api "$root" level "$@" devmode 4 --out "$dm" 2>&1) || { printf 'api walk failed:\n%s\n' "$out"; exit 1; }
n=0
while IFS='|' read -r id fields query want; do
    n=$((n + 1))
    # The n-th set and the lines after the n-th query.
    got=$(printf '%s\n' "$out" | awk -v n="$n" '/^QUMADrvSetStatus\(/ { if (++s == n) print }')
    [ "$got" = "QUMADrvSetStatus($id): 0, last error 0" ] || { echo "set $id $fields: $got"; fail=1; }
    got=$(printf '%s\n' "$out" | awk -v n="$n" '
        /^QUMADrvGetStatus\(/ { on = ++q == n; next }
        on && /^    / { sub(/^    /, ""); print; next }
        { on = 0 }')
    oldifs=$IFS
    IFS=';'
    for line in $want; do
        printf '%s\n' "$got" | grep -qxF -- "$line" ||
            { echo "status $id after $fields: no \"$line\" in:"; printf '%s\n' "$got"; fail=1; }
    done
    IFS=$oldifs
done <<EOF
$cases
EOF
# The device mode handed out lists every field and is the file print takes:
# the job carries the user, the user print size in 1200-dpi dots (6 and
# 9 inches: 7200 and 10800) and the colour values set above.
for line in "written to $dm (1236 bytes)" "  568   qdmBrightness                        5" \
            "  569   qdmContrast                          -3" "  597   qdmUserID                            \"alice\""; do
    expect_line "$out" "$line"
done
"$host" print "$root" "$work/api.prn" --devmode "$dm" > /dev/null 2>&1 || { echo "print --devmode $dm failed"; fail=1; }
header=$("$host" job "$work/api.prn" 2>&1)
set_lines_ok "the interface's device mode" \
    'USERNAME = "alice";PRINTCUSTOMWIDTH = 7200;PRINTCUSTOMLENGTH = 10800;BRIGHTNESS = 5;CONTRAST = -3' '' || fail=1

# Refusals: a field the status lacks, a number outside its field or none, a
# text longer than its field, a status, capability, stamp kind or flags that
# are no number, a file to write without a device mode handed out or without
# a name. Each exits non-zero with a message naming what was refused, and
# writes nothing.
rm -f "$work/none.dm"
refusals='set 40 brightness=5|status 40 has no field "brightness"
set 10 version=2 colour=1|status 10 has no field "colour"
set 40 colour=40000|status 40 field colour takes a number of -32768 to 32767, not "40000"
set 262 user-print-macro=-1|status 262 field user-print-macro takes a number of 0 to 4294967295, not "-1"
set 7 width=0x100000000|status 7 field width takes a number of 0 to 4294967295, not "0x100000000"
set 9 value=three|status 9 field value takes a number of 0 to 4294967295, not "three"
set 9 value=|status 9 field value takes a number of 0 to 4294967295, not ""
set 10 user-id=ninechars|status 10 field user-id holds at most 8 bytes, not 9
get abc|api get takes a status id (a number of 1 or more), not "abc"
caps 12x|api caps takes a capability id (a number of 0 to 4294967295), not "12x"
pjl-wm text|api pjl-wm takes KIND, a number, not "text"
devmode x4|api devmode takes FLAGS, a number, not "x4"
devmode-ex 8 copies=2x|device-mode field copies takes a number of -32768 to 32767, not "2x"
devmode 0 --out WORK/none.dm|api devmode handed out no device mode: nothing written to WORK/none.dm
devmode 4 --out|api devmode: --out needs a file'
while IFS='|' read -r args message; do
    args=$(printf '%s' "$args" | sed "s|WORK|$work|g")
    message=$(printf '%s' "$message" | sed "s|WORK|$work|g")
    # shellcheck disable=SC2086 # the arguments are words
    got=$("$host" api "$root" $args 2>&1) && { echo "api $args: exit 0"; fail=1; }
    printf '%s\n' "$got" | grep -qF "qumahost: $message" ||
        { echo "api $args: no \"$message\" in:"; printf '%s\n' "$got"; fail=1; }
done <<EOF
$refusals
EOF
[ ! -e "$work/none.dm" ] || { echo "a device mode file written for a failed call"; fail=1; }
exit $fail
