#!/bin/sh
# qumahost model --check on each model the tests keep, against the list of
# findings accepted for it: a finding not on the list (a new fault) fails, and
# so does an accepted finding the check no longer makes (take it off the
# list). Each accepted finding is listed with the check's output, so that
# what is accepted stays in sight.
# Each model's own choices are what the host's model change and the presets
# page offer: the change the model verb shows, and the Landscape button.
# Arguments: the qumahost program, a work folder (emptied first), then pairs
# of a description file and its list of accepted findings (one a line, "KEY
# | REASON"; '#' lines and blank lines skipped), one pair per model.
. "$(dirname "$0")/../support/host_script.sh"
shift 2
fail=0
qpd=$root/C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD
while [ $# -ge 2 ]; do
    model=$1 accepted=$2
    shift 2
    cp "$model" "$qpd" || { echo "cannot install $model"; fail=1; continue; }
    out=$("$host" model "$root" --check 2>&1); rc=$?
    [ $rc -le 1 ] && printf '%s\n' "$out" | grep -q '^data file' || { echo "$model: the check failed (exit $rc): $out"; fail=1; continue; }
    printf '%s\n' "$out" | sed -n '/^data file/d; / finding/d; /^no findings/d; s/\( line [0-9]*\)\{0,1\}: .*//p' | sort -u > "$work/found.txt"
    sed -n '/^#/d; /^ *$/d; s/ *|.*//p' "$accepted" | sort -u > "$work/accepted.txt"
    echo "$model: $(wc -l < "$work/found.txt") findings, $(wc -l < "$work/accepted.txt") accepted in $accepted"
    new=$(comm -23 "$work/found.txt" "$work/accepted.txt")
    gone=$(comm -13 "$work/found.txt" "$work/accepted.txt")
    if [ -n "$new" ]; then
        echo "new findings (mend them, or accept them with a reason in $accepted):"
        printf '%s\n' "$new" | while read -r key; do printf '%s\n' "$out" | grep -F -- "$key" | head -1; done
        fail=1
    fi
    if [ -n "$gone" ]; then
        echo "accepted but no longer found (take them off $accepted):"
        printf '  %s\n' "$gone"
        fail=1
    fi
    grep -v '^#' "$accepted" | grep -v '^ *$' | sed 's/^/  accepted: /'
    # The model verb's change is one the model offers: its choice is a
    # choice of its feature in the description file (a line of its own or
    # an entry of the feature's ID list).
    out=$("$host" model "$root" 2>&1) || { echo "$model: the model verb failed: $out"; fail=1; continue; }
    change=$(printf '%s\n' "$out" | sed -n 's/^change: \([A-Za-z0-9_]*\) = \([A-Za-z0-9_]*\).*/\1 \2/p')
    [ -n "$change" ] || { echo "$model: the model verb shows no change: $out"; fail=1; continue; }
    feature=${change% *} choice=${change#* }
    tr -d '\r' < "$model" | awk -v f="*QPD_$feature" -v c="$choice" '
        /^\*/ { inlist = index($0, f ": IDList") == 1 }
        index($0, f " " c ":") == 1 { found = 1 }
        inlist && index(" " $0 " ", " " c " ") { found = 1 }
        inlist && index($0, "{ " c " ") { found = 1 }
        END { exit !found }' ||
        { echo "$model: the model verb changes $feature to $choice, which the model does not offer"; fail=1; }
    # The presets page's orientation buttons: Landscape is enabled only on a
    # model that offers it (a button the model lacks is greyed, not offered
    # and its click dropped).
    out=$("$host" sheet "$root" --prefs 'answer ok,page 1001,show,cancel' 2>&1 < /dev/null)
    landscape=$(printf '%s\n' "$out" | sed -n 's/^ *2027 BUTTON  *shown  *\([a-z]*\) .*/\1/p')
    want=disabled
    tr -d '\r' < "$model" | grep -q '^\*QPD_Orientation IDC_PRESET_RADIO_LANDSCAPE:' && want=enabled
    [ "$landscape" = "$want" ] || { echo "$model: the Landscape button is '$landscape', not $want: $out"; fail=1; }
done
[ $# -eq 0 ] || { echo "a description file without its list of accepted findings: $1"; fail=1; }
exit $fail
