#!/bin/sh
# The job type sweep: every job type the basic page's list offers (the hard
# disk installed, so that the list offers them all), each with the data its
# job type settings (1019) take, typed by a user in the printing preferences
# (passwords confirmed in their re-entry dialog): the job carries the job
# type's line and a line for each text typed that has a command, and none
# of the other texts' lines; the next session shows the job type and the
# texts again and prints the same job, also when spooled with the stored
# preferences as they are; no file of the machine holds a password in
# clear. A second user of the machine gets none of it: his
# preferences, his program's device mode and his sheet stay at a normal job
# with no data, and the first user's next job is still hers. Then every
# value of the job type's field a program can set, with all the texts set:
# the value handed back, and the job's lines as the description file gives
# them for that value.
# Expected lines come from the sample's description file (each list
# entry's command by page_jobs.awk, each edit's by job_type_edits.awk).
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
fail=0
say() { echo "$*"; fail=1; }
has() { printf '%s\n' "$header" | grep -qF -- "$1"; }
qpd=${QUMA_MODEL:-$src/models/sample/QMSAMPLE.QPD}

jobmap=$work/page_jobs.txt
awk -f "$src/tests/support/page_jobs.awk" "$src/models/sample/ui_strings.csv" "$src/common/data/enumerators.csv" \
    "$qpd" "$src"/common/data/dialogs/*.dlg > "$jobmap" || { echo "page_jobs.awk failed"; exit 1; }
edits=$work/edits.txt
awk -f "$src/tests/support/job_type_edits.awk" "$qpd" "$src/common/data/dialogs/1019.dlg" > "$edits" ||
    { echo "job_type_edits.awk failed"; exit 1; }
[ -s "$edits" ] || { echo "the job type settings have no edit"; exit 1; }
# The data commands: a job line that begins with one of these carries a text.
cut -d'|' -f1 "$edits" > "$work/edit_ids.txt"
prefixes=$(awk -F'|' '$4 != "" && !seen[$4]++ { print $4 }' "$edits")

as_user() { printf 'UserName=%s\r\n' "$2" > "$1/profile.ini"; }
# job ROOT [ARGS]: prints on ROOT and leaves the header in $header.
job() {
    _root=$1; shift
    header=
    "$host" print "$_root" "$_root.job" "$@" > /dev/null 2>&1 < /dev/null || { say "print on $_root failed"; return 1; }
    header=$("$host" job "$_root.job" 2>&1)
}
# data_lines_ok LABEL WANT: the header has each line of WANT (one a line)
# and no other line of a data command.
data_lines_ok() {
    _want=$2
    printf '%s\n' "$_want" | while IFS= read -r _l; do
        [ -z "$_l" ] || has "$_l" || echo "$1: the job has no $_l"
    done | grep . && fail=1
    printf '%s\n' "$prefixes" | while IFS= read -r _p; do
        printf '%s\n' "$header" | grep -oF -- "$_p" > /dev/null || continue
        for _line in $(printf '%s\n' "$header" | grep -o -- "$(printf '%s' "$_p" | sed 's/[][\.*^$]/\\&/g')[^\\]*" | tr ' ' '\001'); do
            _line=$(printf '%s' "$_line" | tr '\001' ' ')'\r\n'
            printf '%s\n' "$_want" | grep -qxF -- "$_line" || echo "$1: the job holds $_line"
        done
    done | grep . && fail=1
    return 0
}

# The machine: every option of the printer options' list installed.
out=$("$host" sheet "$root" --device 'answer ok,page 1011,show,ok' 2>&1 < /dev/null) || { echo "device sheet failed: $out"; exit 1; }
steps=$(printf '%s\n' "$out" | awk '$1 == 2164 && / items \[/ { sub(/.* items \[/, ""); sub(/\] selection [0-9-]+$/, "")
    n = split($0, a, /", "/); for (i = 0; i < n; i++) printf ",pick 2164 #%d", i; exit }')
[ -n "$steps" ] || { echo "no options list: $out"; exit 1; }
"$host" sheet "$root" --device "page 1011$steps,ok" > /dev/null 2>&1 < /dev/null || { echo "installing the options failed"; exit 1; }
as_user "$root" alice

# The job types as the basic page lists them.
out=$("$host" sheet "$root" --prefs 'page 1002,show,cancel' 2>&1 < /dev/null)
types=$(printf '%s\n' "$out" | awk '$1 == 2041 && / items \[/ { sub(/.* items \[\"/, ""); sub(/\"\] selection [0-9-]+$/, "")
    n = split($0, a, /", "/); for (i = 1; i <= n; i++) print a[i]; exit }')
count=$(printf '%s\n' "$types" | grep -c .)
[ "$count" -ge 2 ] || { echo "the job type list offers $count entries: $out"; exit 1; }

printf '%s\n' "$types" > "$work/types.txt"
# The way to the job type settings (a pick that asks for the data opens
# them from its question, any other from the initial settings' button),
# and the edits each job type enables there, all in one session.
script="page 1002"
i=0
while IFS= read -r type; do
    i=$((i + 1))
    script="$script,pick 2041 $type,page 1010,dialog 1019,press 3291,show,cancel,page 1002"
done < "$work/types.txt"
out=$("$host" sheet "$root" --prefs "$script,cancel" 2>&1 < /dev/null)
asks=$(printf '%s\n' "$out" | awk '/script: pick 2041 / { sub(/.*script: pick 2041 /, ""); t = $0 }
    /message box .*: Cancel \(not scripted/ { print t }')
i=0
while IFS= read -r type; do
    i=$((i + 1))
    if printf '%s\n' "$asks" | grep -qxF -- "$type"; then
        open="answer ok,dialog 1019,pick 2041 $type"
        one=$("$host" sheet "$root" --prefs "page 1002,$open,show,cancel,cancel" 2>&1 < /dev/null)
    else
        open="pick 2041 $type,page 1010,dialog 1019,press 3291"
        one=$(printf '%s\n' "$out" | awk -v t="$type" '/script: pick 2041 / { sub(/.*script: pick 2041 /, ""); on = ($0 == t); next } on')
    fi
    printf '%s\n' "$one" | grep -q 'page 1019 "' || open=
    shown=$(printf '%s\n' "$one" | awk '$2 == "EDIT" && $4 == "enabled" { print $1 }' | grep -xF -f "$work/edit_ids.txt" | tr '\n' ' ')
    eval "open_$i=\$open shown_$i=\$shown"
done < "$work/types.txt"

# Every edit of the dialog serves some job type.
i=0
while [ "$i" -lt "$count" ]; do i=$((i + 1)); eval "printf '%s\n' \$shown_$i"; done | tr ' ' '\n' | grep . | sort -u > "$work/served.txt"
sort -u "$work/edit_ids.txt" | comm -23 - "$work/served.txt" | grep . && say "these edits serve no job type"
# One user and two, a job type at a time, on its own copy of the machine;
# the odd and the even entries side by side. Each walk says only faults.
walk_types() {  # PARITY
    i=0
    while IFS= read -r type; do
        i=$((i + 1))
        [ $((i % 2)) -eq "$1" ] || continue
        typeline=$(awk -F'|' -v t="$type" '$1 == "1002:2041" && $2 == t { print $3 }' "$jobmap")
        [ -n "$typeline" ] || { say "$type: the description file gives it no job line"; continue; }
        m=$work/m$i
        rm -rf "$m" && cp -r "$root" "$m" || { echo "$type: cannot copy the machine"; continue; }
        eval "open=\$open_$i shown=\$shown_$i"
        [ -n "$open" ] || { say "$type: the job type settings did not open"; continue; }
        # A text for each edit the job type takes; passwords of digits.
        script="page 1002,$open"
        confirm=
        want=$typeline
        secrets=
        for ctl in $shown; do
            row=$(grep "^$ctl|" "$edits")
            [ -n "$row" ] || { say "$type: edit $ctl is not among the dialog's edits"; continue; }
            kind=$(printf '%s' "$row" | cut -d'|' -f3)
            if [ "$kind" = secret ]; then
                value=8${i}6${i}4
                secrets="$secrets $value"
                confirm=",dialog 4005,ok,type 2527 $value,ok"
            elif [ "$ctl" = 2241 ]; then value=U${i}X
            else value=N${ctl}T$i
            fi
            script="$script,clear $ctl,type $ctl $value"
            prefix=$(printf '%s' "$row" | cut -d'|' -f4)
            suffix=$(printf '%s' "$row" | cut -d'|' -f5)
            [ -z "$prefix" ] || want=$(printf '%s\n%s' "$want" "$prefix$value$suffix")
            eval "value_$ctl=\$value"
        done
        [ -n "$confirm" ] && script="$script$confirm,ok" || script="$script,ok,ok"
        out=$("$host" sheet "$m" --prefs "$script" 2>&1 < /dev/null)
        printf '%s\n' "$out" | grep -q '^answer: IDOK' || { say "$type: the sheet was not confirmed: $(printf '%s\n' "$out" | grep 'message box\|qumahost:')"; continue; }
        # No box but the one the pick asks and the script answers.
        boxes=$(printf '%s\n' "$out" | grep 'message box')
        case $open in answer*) boxes=$(printf '%s\n' "$boxes" | sed 1d) ;; esac
        [ -z "$boxes" ] || say "$type: $boxes"
        job "$m" || continue
        data_lines_ok "$type" "$want"
        for s in $secrets; do
            clear=$(grep -rla --exclude='*.dll' --exclude='*.DLL' --exclude='*.so' -- "$s" "$m" 2>/dev/null)
            [ -z "$clear" ] || say "$type: password $s stored in clear: $clear"
        done
        # The next session: the job type and the texts shown again; its OK
        # asks nothing and the job is the same.
        out=$("$host" sheet "$m" --prefs "page 1002,show,page 1010,dialog 1019,press 3291,show,cancel,ok" 2>&1 < /dev/null)
        printf '%s\n' "$out" | grep -qF "2041 COMBOBOX   shown  enabled  \"$type\"" || say "$type: the next session shows $(printf '%s\n' "$out" | grep ' 2041 ')"
        printf '%s\n' "$out" | grep -q 'message box' && say "$type: next session: $(printf '%s\n' "$out" | grep 'message box')"
        for ctl in $shown; do
            eval "value=\$value_$ctl"
            kind=$(grep "^$ctl|" "$edits" | cut -d'|' -f3)
            [ "$kind" = secret ] && value=$(printf '%s' "$value" | tr '0-9' '*')
            printf '%s\n' "$out" | grep -qF "$ctl EDIT       shown  enabled  \"$value\"" ||
                say "$type: the next session's edit $ctl: $(printf '%s\n' "$out" | grep " $ctl EDIT")"
        done
        job "$m" && data_lines_ok "$type, next session" "$want"
        # Spooled with the stored preferences as they are (no merge on the
        # way): the document start puts the sealed passwords back.
        job "$m" --preferences && data_lines_ok "$type, the stored preferences" "$want"

        # A second user: his preferences, his program's device mode and his
        # sheet know nothing of it; hers are kept.
        as_user "$m" bob
        fresh=$(awk -F'|' '$1 == "1002:2041" && $2 == "'"$(head -n 1 "$work/types.txt")"'" { print $3 }' "$jobmap")
        job "$m" && data_lines_ok "$type, bob's preferences" "$fresh"
        "$host" devmode "$m" --out "$m.bob.dm" > /dev/null 2>&1 < /dev/null || say "$type: bob's device mode failed"
        job "$m" --devmode "$m.bob.dm" && data_lines_ok "$type, bob's program" "$fresh"
        out=$("$host" sheet "$m" --prefs "page 1002,show,page 1010,dialog 1019,press 3291,show,cancel,cancel" 2>&1 < /dev/null)
        printf '%s\n' "$out" | grep -qF "2041 COMBOBOX   shown  enabled  \"$(head -n 1 "$work/types.txt")\"" ||
            say "$type: bob's sheet shows $(printf '%s\n' "$out" | grep ' 2041 ')"
        printf '%s\n' "$out" | awk -F'|' 'NR == FNR { ours[$1] = 1; next } $2 == "EDIT" && ($1 in ours) && $5 != "\"\""' "$edits" - |
            grep . && say "$type: bob's job type settings hold texts"
        as_user "$m" alice
        job "$m" && data_lines_ok "$type, alice after bob" "$want"
    done < "$work/types.txt"
}
walk_types 1 > "$work/walk1.txt" 2>&1 &
walk_types 0 > "$work/walk0.txt" 2>&1
wait
cat "$work/walk1.txt" "$work/walk0.txt"
[ -s "$work/walk1.txt" ] || [ -s "$work/walk0.txt" ] && fail=1

# A program: each value of the job type's field from below the first to
# past the last the description file names, with every text set.
values=$(awk -F, '$5 ~ /^IDS_JOBTYPE_/ { print $6 }' "$src/common/data/enumerators.csv" | sort -n)
last=$(printf '%s\n' "$values" | tail -n 1)
v=0
while [ "$v" -le $((last + 2)) ]; do
    name=$(awk -F, -v v="$v" '$5 ~ /^IDS_JOBTYPE_/ && $6 == v { print $5 }' "$src/common/data/enumerators.csv")
    out=$("$host" devmode "$root" --set qdmPrnMethod=$v --set qdmUserID=PROG$v --set qdmJOBPassword=55$v \
        --set qdmOwnerName=OWNER$v --set qdmDocumentName=DOC$v --set qdmStoredPassword=66$v --out "$work/prog.dm" 2>&1 < /dev/null)
    got=$(printf '%s\n' "$out" | awk '{ for (k = 1; k < NF; k++) if ($k == "qdmPrnMethod") { print $(k + 1); exit } }')
    if [ -z "$name" ]; then
        # Not a job type: the device mode keeps one the description file names.
        gotname=$(awk -F, -v v="$got" '$5 ~ /^IDS_JOBTYPE_/ && $6 == v { print $5 }' "$src/common/data/enumerators.csv")
        [ -n "$gotname" ] || say "program, job type $v: handed back as $got"
        name=$gotname
    else
        [ "$got" = "$v" ] || { say "program, job type $v ($name): handed back as $got"; name=; }
    fi
    v=$((v + 1))
    [ -n "$name" ] || continue
    v0=$((v - 1))
    cmd=$(tr -d '\r' < "$qpd" | awk -v n="$name" '$1 == "*QPD_qdmPrnMethod" && $2 == n":" { s = $3; gsub(/"/, "", s); print s }')
    want="@PJL SET JOBTYPE = $cmd\\r\\n"
    # The user ID, the owner, the document name and the stored password
    # go with every job; the job password with locked print only.
    for row in "qdmUserID|PROG$v0" "qdmOwnerName|OWNER$v0" "qdmDocumentName|DOC$v0" "qdmStoredPassword|66$v0"; do
        f=${row%%|*}
        line=$(awk -F'|' -v f="$f" '$2 == f && $4 != "" { print $4; exit }' "$edits")
        want=$(printf '%s\n%s' "$want" "$line${row#*|}\"\\r\\n")
    done
    if [ "$name" = IDS_JOBTYPE_LOCKED ]; then want=$(printf '%s\n%s' "$want" "@PJL SET JOBPASSWORD = \"55$v0\"\\r\\n"); fi
    job "$root" --devmode "$work/prog.dm" && data_lines_ok "program, job type $v0 ($name)" "$want"
done
exit $fail
