#!/bin/sh
# Restore files as a user meets them through qumahost sheet: one from
# elsewhere with values the driver refuses from programs, one cut short or
# holding NUL bytes, a save under a name the file system refuses. Each is
# checked before it reaches the device mode or said to the user, and
# nothing the user had is lost.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

docs='C:\Users\User\Documents'
"$host" export "$root" "$docs" > /dev/null || { echo "export failed"; exit 1; }
exported="$root/C/Users/User/Documents/QUMA Sample.rst"
settings="$root/C/_quma/QM52T417.ini"
unusable='cannot be used: it does not exist or does not fit this printer driver.'

# says WHAT TEXT: the last sheet's output shows TEXT.
says() {
    printf '%s\n' "$out" | grep -qF -- "$2" || { echo "$1: no '$2' in: $out"; fail=1; }
}
# The preset entries of the settings INI, one "key=value" a line.
entries() { grep '^Count=\|^PresetList' "$settings"; }

# 1. Values a program would have refused: a paper past every code and
# orientation past 16 bits (each cut to 16 bits is a paper of no kind and
# portrait), copies below 1. The preset made of them keeps the user's paper
# and orientation and takes one copy, and the file is written back with
# those, never with the values cut.
sed 's/^dmPaperSize=.*/dmPaperSize=99999/; s/^dmCopies=.*/dmCopies=-5/; s/^dmOrientation=.*/dmOrientation=4294967297/' \
    "$exported" > "$root/C/odd.rst"
if sheet --doc 'page 1001,pick 2017 A5,click 2027,dialog 1007,press 2002,press 2142,file C:\odd.rst,press 8,ok'; then
    expect 'imported odd values' dmPaperSize 11 dmOrientation 2 dmCopies 1
fi
for line in dmPaperSize=11 dmOrientation=2 dmCopies=1; do
    head -n 20 "$root/C/odd.rst" | tr -d '\r' | grep -qx "$line" || { echo "the file was written back without $line"; fail=1; }
done
if sheet --doc 'page 1001,pick 2001 #1,ok'; then
    [ "$(field "$out" dmPaperSize)" -gt 0 ] && [ "$(field "$out" dmCopies)" -ge 1 ] ||
        { echo "the odd preset hands out paper $(field "$out" dmPaperSize), copies $(field "$out" dmCopies)"; fail=1; }
fi

# 2. A file cut to half its length, and one with a run of NUL bytes, is
# refused as a file that does not fit: nothing listed, the file untouched.
size=$(wc -c < "$exported")
head -c $((size / 2)) "$exported" > "$root/C/half.rst"
{ head -c 9000 "$exported"; head -c 400 /dev/zero; tail -c +9401 "$exported"; } > "$root/C/zeros.rst"
for name in half zeros; do
    cp "$root/C/$name.rst" "$work/$name.copy"
    before=$(entries)
    sheet --doc "page 1001,dialog 1007,press 2002,press 2142,answer ok,file C:\\$name.rst,file cancel,press 8,ok"
    says "$name file" "The settings file C:\\$name.rst $unusable"
    [ "$(entries)" = "$before" ] || { echo "$name file: the list changed: $(entries)"; fail=1; }
    cmp -s "$root/C/$name.rst" "$work/$name.copy" || { echo "$name file: it was rewritten"; fail=1; }
done

# 7. A name the file system refuses ("a:b") in the settings save: the
# system's text is shown and nothing is written.
before=$(cd "$root/C/Users/User/Documents" && ls)
if sheet --doc "page 4023,press 2903,answer ok,file $docs\\a:b,ok"; then
    says 'a:b' 'message box "The filename, directory name, or volume label syntax is incorrect.'
fi
[ "$(cd "$root/C/Users/User/Documents" && ls)" = "$before" ] || { echo "a:b: something was written"; fail=1; }

exit $fail
