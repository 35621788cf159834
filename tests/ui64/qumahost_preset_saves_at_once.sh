#!/bin/sh
# Preset saves of several printing-preferences sessions at the same moment,
# as two users of one machine or two programs' preference dialogs meet
# them, a few rounds, each on a fresh machine: every saved preset is listed
# once, under its own name, with a file of its own that holds its paper;
# each session hands back its own paper and preset, and the preferences
# stored are one session's whole (its paper with its preset).
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0
rounds=2

# name|paper picked|its dmPaperSize
sessions='Alpha|A3|8
Bravo|A5|11
Charlie|Legal|5'

# key NAME: the value of NAME= in the printer's section of the settings INI $ini.
key() { sed -n "s/^$1=//p" "$ini" | tr -d '\r' | head -n 1; }
# slot_of NAME: the preset slot listed under NAME ("" when none).
slot_of() {
    sed -n "s/^PresetList\([0-9]*\)Name=$1\r*\$/\1/p" "$ini" | head -n 1
}

round=1
while [ $round -le $rounds ]; do
    root=$work/round$round
    "$host" install "$root" > /dev/null || { echo "round $round: install failed"; exit 1; }
    while IFS='|' read -r name paper code; do
        "$host" sheet "$root" --prefs \
            "page 1001,pick 2017 $paper,press 2003,press 11111,clear 2452,type 2452 $name,ok,ok" \
            > "$root.$name.out" 2>&1 &
    done <<EOF
$sessions
EOF
    wait
    ini=$(grep -l '^PresetList0Name=' "$root"/C/_quma/*.ini | head -n 1)
    [ "$(key Count)" = 4 ] || { echo "round $round: Count is '$(key Count)', not 4"; fail=1; }
    files=''
    pairs=''
    printf '%s\n' "$sessions" | {
        while IFS='|' read -r name paper code; do
            out=$(cat "$root.$name.out")
            printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "round $round: $name was not confirmed: $out"; fail=1; continue; }
            [ "$(sed -n "/^PresetList[0-9]*Name=$name\r*\$/p" "$ini" | wc -l)" = 1 ] ||
                { echo "round $round: $name is not listed once"; fail=1; continue; }
            slot=$(slot_of "$name")
            file=$(key "PresetList$slot")
            case " $files " in *" $file "*) echo "round $round: $name shares its file $file"; fail=1 ;; esac
            files="$files $file"
            host_file=$root/C/$(printf '%s' "$file" | sed 's/^C:\\//; s/\\/\//g')
            [ "$(sed -n 's/^dmPaperSize=//p' "$host_file" | tr -d '\r' | head -n 1)" = "$code" ] ||
                { echo "round $round: the file of $name ($file) does not hold its paper $code"; fail=1; }
            expect "round $round, $name's session" dmPaperSize "$code" qdmPresetNo "$slot"
        done
        exit $fail
    } || fail=1
    # The preferences stored, as the next preferences session starts from
    # them: the paper and preset of one session.
    out=$("$host" sheet "$root" --prefs ok 2>&1)
    stored="$(field "$out" dmPaperSize)|$(field "$out" qdmPresetNo)"
    match=0
    while IFS='|' read -r name paper code; do
        [ "$stored" = "$code|$(slot_of "$name")" ] && match=1
    done <<EOF
$sessions
EOF
    [ $match = 1 ] || { echo "round $round: the stored preferences (paper|preset $stored) are no session's"; fail=1; }
    round=$((round + 1))
done
exit $fail
