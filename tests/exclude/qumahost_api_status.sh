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

# Right-to-left 2 pages per sheet asked on A5: the rules lay it out one page
# per sheet, the set succeeds and reports its own status (14: byte 1, 0x04)
# as changed, and n-up stays switched on as the program asked.
out=$(api level set 7 value=11 set 14 value=3 switch=1 get 14)
set14=$(printf '%s\n' "$out" | grep -B1 -xF "QUMADrvSetStatus(14): 0, last error 0")
[ "$set14" = "changed statuses: 14
QUMADrvSetStatus(14): 0, last error 0" ] || { printf 'status 14 on A5:\n%s\n' "$out"; fail=1; }
expect_block "$out" "QUMADrvGetStatus(14): 32, last error 0" "type = 1
line = 0
version = 1
value = 1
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
exit $fail
