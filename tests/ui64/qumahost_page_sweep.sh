#!/bin/sh
# The page sweep: every page and dialog a user reaches, walked entry by entry
# and switch by switch as a user does, session after session on one machine
# (the device sheet confirmed once, every option installed). The cases come from the pages themselves:
# each list's entries as `show` lists them, each check box and radio button
# of the page's template, its Defaults button. One session a case: the page
# is opened and listed (what the next session shows of the case before),
# the entry is picked or the switch clicked, the page listed again (what it
# shows at OK) and confirmed; then a job is printed with the settings.
# - next: a session shows the page as the one before left it at OK;
# - job: each list's entry the page shows at OK whose choice has a printer
#   command in the description file has that command's lines in the job
#   (the lines read from the sample's files by tests/support/page_jobs.awk);
# - lost: the job sets every variable the fresh machine's job sets that the
#   description file sends under no condition;
# - kept: a case that changed what the page shows changed the device mode or
#   the job (nothing a user picks is dropped silently);
# - defaults: the page's Defaults button brings back what the page showed on
#   the fresh machine, and the job printed then is the fresh machine's job.
# The chains walk the papers of the basic page's list from a session with
# duplex (or a booklet) and four pages per sheet set, each paper in a session
# of its own and back to the first paper in the next, with the same checks.
# Disagreements whose faults are known are listed in $known below: each is
# said as KNOWN and does not fail the sweep; a known row that no case meets
# is said as well, so that a mended fault's row is taken out.
# Arguments: the qumahost program, a work folder (emptied first) and the part
# to walk: presets, basic (the basic page but its paper and print size
# lists), papers (those two lists), pages, dialogs, device, chains, or small
# (the basic page but its print size list, on the model QUMA_MODEL names).
. "$(dirname "$0")/../support/host_script.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
part=${3:-}
fail=0

# Known disagreements: PART|PAGE|CASE|CHECK|the fault. PAGE, CASE and CHECK
# are shell patterns matched against the walk's page name, the case's step
# and the check (next, job, kept, defaults, defaults-job, session).
known='chains|*-chain|pick 2017 #*|next|on a paper that blocks duplex, the duplex list shows no selection in the session that picks the paper and "Off" in the next
device|options|press 2176|defaults|not a fault: the sweep'"'"'s machine has every option unit installed, and Defaults on Printer Options takes them off (with their trays), as a new printer has them
pages|edit|press 2093|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
pages|finishing|press 2107|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
dialogs|margins|pick 2647 #*|next|the font list offers faces whose names the ANSI font-name field of the device mode cannot hold; such a pick comes back as Arial
dialogs|custom-size|pick 2697 #*|job|the custom size'"'"'s tray reaches the source tray only when Custom Size is picked in the paper list, not when it is changed while Custom Size is the paper'

# The job lines of every list entry, from the sample's files (the model's
# description file in place of the sample's when QUMA_MODEL names one).
jobmap=$work/page_jobs.txt
awk -f "$src/tests/support/page_jobs.awk" "$src/models/sample/ui_strings.csv" "$src/common/data/enumerators.csv" \
    "${QUMA_MODEL:-$src/models/sample/QMSAMPLE.QPD}" "$src"/common/data/dialogs/*.dlg > "$jobmap" || { echo "page_jobs.awk failed"; exit 1; }
[ -s "$jobmap" ] || { echo "no list entry has a job line"; exit 1; }

# The machine: the device sheet confirmed once with every option of its
# options list installed (the duplex unit and the feeders: the duplex list
# and the trays 3 and 4 are walked too).
out=$("$host" sheet "$root" --device 'answer ok,page 1011,show,ok' 2>&1 < /dev/null) || { echo "device sheet failed: $out"; exit 1; }
steps=$(printf '%s\n' "$out" | awk '$1 == 2164 && / items \[/ { sub(/.* items \[/, ""); sub(/\] selection [0-9-]+$/, "")
    n = split($0, a, /", "/); for (i = 0; i < n; i++) printf ",pick 2164 #%d", i; exit }')
[ -n "$steps" ] || { echo "no options list: $out"; exit 1; }
"$host" sheet "$root" --device "page 1011$steps,ok" > /dev/null 2>&1 < /dev/null || { echo "installing the options failed"; exit 1; }
fresh=$work/fresh
cp -r "$root" "$fresh" || exit 1
# The variables that the fresh machine's job sets and the description file
# sends under no condition.
fresh_vars=$("$host" print "$root" "$work/job.prn" --blank > /dev/null 2>&1 < /dev/null &&
    "$host" job "$work/job.prn" < /dev/null | sed -n 's/.*@PJL SET \([A-Z0-9]*\) = .*/\1/p' |
    while read -r var; do grep -qx "always|$var" "$jobmap" && echo "$var"; done)
[ -n "$fresh_vars" ] || { echo "the fresh machine's job failed"; exit 1; }
met=$work/known_met.txt
: > "$met"

# report PAGE CASE CHECK TEXT: a disagreement, known or not.
report() {
    _key="$part|$1|$2|$3"
    _fault=$(printf '%s\n' "$known" | while IFS='|' read -r k_part k_page k_case k_check k_fault; do
        [ -n "$k_part" ] || continue
        # shellcheck disable=SC2254
        case $_key in $k_part\|$k_page\|$k_case\|$k_check) printf '%s\n' "$k_fault"; echo "$k_part|$k_page|$k_case|$k_check" >> "$met"; break ;; esac
    done)
    if [ -n "$_fault" ]; then
        echo "KNOWN ($_fault): $1, '$2', $3: $4"
    else
        echo "FAIL: $1, '$2', $3: $4"
        fail=1
    fi
}

# session MODE STEPS [cancelled]: one session, output in $out; answers 1
# when it was not confirmed (or, with "cancelled", failed) or left a step or
# a dialog waiting (a message box a step raised and nobody answered is the
# page's own refusal and passes).
session() {
    out=$("$host" sheet "$root" "--$1" "$2" 2>&1 < /dev/null) || return 1
    case ${3:-}$out in cancelled*|*'answer: IDOK'*|*'sheet result 1'*) ;; *) return 1 ;; esac
    ! printf '%s\n' "$out" | grep -v '^  message box' | grep -q 'not played\|waits for input\|waited for input'
}
# Lists whose selection is a cursor over records, not a setting: the
# installed options (a pick switches the option of its row, which the row's
# picture shows), the trays of the printer options, the chapter entries.
cursor_lists='2164 2166 2800'
# Cursor lists whose pick switches the row's setting: each row is picked
# twice, off and on again, so that the rows after it are walked as they are.
toggle_lists='2164'
# The fields of the record an Add button makes (the chapter dialog's pages,
# kind, tray and print), which no session keeps: the records do.
entry_fields='2776 2781 2771 2791'
# listing N: the controls the Nth show step of $out listed, one a line (the
# selection of a cursor list and the entry fields left out).
listing() {
    printf '%s\n' "$out" | awk -v n="$1" -v cursors=" $cursor_lists " -v fields=" $entry_fields " '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { k++; on = (k == n); next }
        /^    keyboard focus:/ || !/^ +[0-9]+ [A-Za-z]/ { on = 0 }
        on && !index(fields, " " $1 " ") { if (index(cursors, " " $1 " ")) sub(/ selection [0-9-]+$/, ""); print }'
}
# cursor_rows LISTING: the lines of the cursor lists in LISTING.
cursor_rows() { printf '%s\n' "$1" | awk -v cursors=" $cursor_lists " 'index(cursors, " " $1 " ")'; }
# devmode: the device mode the session left, without the change marks.
devmode() { printf '%s\n' "$out" | sed -n '/^device mode: /,$p' | sed 's/^\* /  /'; }
# job_lines: the job printed with the settings now stored ('' when it fails).
job_lines() {
    "$host" print "$root" "$work/job.prn" --blank > /dev/null 2>&1 < /dev/null && "$host" job "$work/job.prn" < /dev/null
}
# set_lines JOB: the job's @PJL SET lines, without the job name.
set_lines() { printf '%s\n' "$1" | grep -o '@PJL SET .*' | grep -v '^@PJL SET JOBNAME'; }
# diff_lines A B: the lines of A not in B and of B not in A, marked - and +.
diff_lines() {
    printf '%s\n' "$1" > "$work/a.txt"
    printf '%s\n' "$2" > "$work/b.txt"
    diff "$work/a.txt" "$work/b.txt" | grep '^[<>]' | sed 's/^</-/; s/^>/+/' | cut -c1-240
}
# job_misses LISTING JOB: for each list entry LISTING shows whose lines JOB
# lacks, "CONTROL "TEXT": the job has no LINE".
job_misses() {
    printf '%s\n' "$1" | awk '$3 == "shown" && $4 == "enabled" && ($2 == "COMBOBOX" || $2 == "SysListView32") {
        t = $0; sub(/^ *[0-9]+ [A-Za-z0-9]+ +shown  enabled  "/, "", t); sub(/" items \[.*/, "", t); row[$1] = t; order[++n] = $1 }
        END {
            # A print size other than the paper is the paper that prints.
            if ((2053 in row && row[2053] != "Same as Paper Size") || (2023 in row && row[2023] != "Same as Paper Size")) delete row[2017]
            for (i = 1; i <= n; i++) if (order[i] in row) print order[i] "|" row[order[i]]
        }' |
    while IFS='|' read -r ctl text; do
        grep -F "$page_id:$ctl|$text|" "$jobmap" | head -1 | cut -d'|' -f3 | tr '\t' '\n' | while IFS= read -r want; do
            [ -n "$want" ] || continue
            printf '%s\n' "$2" | grep -qF -- "$want" || echo "$ctl \"$text\": the job has no $want"
        done
    done
}

# cases_of LISTING TEMPLATE: the steps that walk a page, in the page's order:
# each check box clicked (so that the lists are walked with the switches
# turned the other way, as a lock's list with its lock on), each entry of
# every shown, enabled list with more than one entry (from the one after the
# selection round to the selection), each radio button of a group clicked
# and then the one that was set, each check box clicked back.
cases_of() {
    printf '%s\n' "$1" | awk -v tmpl="$2" -v toggles=" $toggle_lists " '
    BEGIN {
        while ((getline l < tmpl) > 0) {
            n = split(l, w, " ")
            if (w[1] != "control" || w[6] != "BUTTON") continue
            if (w[7] ~ /CHECKBOX/) kind[w[2]] = "check"
            else if (w[7] ~ /RADIOBUTTON/) { kind[w[2]] = "radio"; group[w[2]] = w[5] }
        }
    }
    $3 == "shown" && $4 == "enabled" {
        id = $1
        if ($2 == "COMBOBOX" || $2 == "LISTBOX" || $2 == "SysListView32") {
            items = $0; sub(/.* items \[/, "", items); sel = items
            if (sel ~ /\] selection [0-9-]+$/) sub(/.*\] selection /, "", sel); else sel = 0
            sub(/\] selection [0-9-]+$/, "", items); sub(/\]$/, "", items)
            n = split(items, a, /", "/)
            if (n < 2 || sel < 0) next
            if (index(toggles, " " id " ")) { for (i = 0; i < n; i++) { print "pick " id " #" i; print "pick " id " #" i }; next }
            for (i = 1; i <= n; i++) print "pick " id " #" (sel + i) % n
        } else if (kind[id] == "check") {
            print "click " id; checks[++nchecks] = id
        } else if (kind[id] == "radio") {
            if ($NF == 1) back[group[id]] = id
            else print "click " id
            last[group[id]] = id
            if (!(group[id] in order)) { order[group[id]] = ++groups; name[groups] = group[id] }
        }
    }
    END {
        for (g = 1; g <= groups; g++) if (name[g] in back) print "click " back[name[g]]
        for (i = 1; i <= nchecks; i++) print "click " checks[i]
    }'
}

# walk NAME MODE TEMPLATE OPEN CLOSE [CASES]: walks the page or dialog
# TEMPLATE of sheet MODE (prefs or device), reached by the steps OPEN and
# confirmed by CLOSE (its ok steps; cancel steps close it unconfirmed), from
# the fresh machine; CASES (one a line) in place of the page's own.
walk() {
    name=$1 mode=$2 page_id=$3 open=$4 close=$5
    cancel=$(printf '%s' "$close" | sed 's/ok/cancel/g')
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    if ! session "$mode" "$open,show,$cancel" cancelled; then report "$name" open session "the page did not open: $out"; return; fi
    base=$(listing 1)
    [ -n "$base" ] || { report "$name" open session "no listing: $out"; return; }
    base_job=$(job_lines) || { report "$name" open session "print failed"; return; }
    prev=$base prev_dm='' prev_job=$(set_lines "$base_job")
    cases=${6:-$(cases_of "$base" "$src/common/data/dialogs/$page_id.dlg")}
    defaults=$(printf '%s\n' "$base" | awk '{ t = $0; gsub(/&/, "", t) } $2 == "BUTTON" && $3 == "shown" && $4 == "enabled" && t ~ /"Defaults"/ { print $1; exit }')
    [ -z "$defaults" ] || cases=$(printf '%s\npress %s' "$cases" "$defaults")
    count=0 moved=''
    while IFS= read -r step; do
        [ -n "$step" ] || continue
        count=$((count + 1))
        # A step that opens a dialog (a paper or job type that asks for its
        # details) takes the dialog as it opens, confirmed; the first try may
        # have stored the pick, so the next-session check waits a case.
        asked=''
        if ! session "$mode" "$open,show,$step,show,$close" &&
            ! { asked=$(printf '%s\n' "$out" | sed -n 's/^  dialog \([0-9]*\) waits for input.*/\1/p' | head -1)
                [ -n "$asked" ] && session "$mode" "$open,show,dialog $asked,$step,ok,show,$close"; }; then
            # A record an earlier case took away (an option that goes with
            # one switched off and on) is not there to pick.
            case $out in *"refused: \"$step\": #"*" is past the entries of "*)
                moved=1
                echo "$name: '$step': no such record now"
                continue ;;
            esac
            report "$name" "$step" session "not confirmed or left waiting: $(printf '%s\n' "$out" | grep 'script: \|message box\|waits\|waited\|not played' | tail -4)"
            continue
        fi
        before=$(listing 1) after=$(listing 2) dm=$(devmode)
        job=$(job_lines) || { report "$name" "$step" session "print failed"; continue; }
        sets=$(set_lines "$job")
        # After a pick in a cursor list a session opens on its first record:
        # then the records are compared, not the fields that follow the cursor.
        if [ -n "$moved" ]; then
            was=$(cursor_rows "$prev") now=$(cursor_rows "$before")
        else
            was=$prev now=$before
        fi
        [ -n "$asked" ] || [ "$now" = "$was" ] || report "$name" "$step" next "the session before showed at OK what this one does not: $(diff_lines "$was" "$now" | tr '\n' ' ')"
        moved=''
        for id in $cursor_lists; do case $step in "pick $id "*) moved=1 ;; esac; done
        # The device sheet's settings are the printer's, which the document
        # pages' lists and checks carry to the job.
        misses=''
        [ "$mode" = device ] || misses=$(job_misses "$after" "$job")
        while IFS= read -r miss; do
            [ -z "$miss" ] || report "$name" "$step" job "$miss"
        done <<MISSES
$misses
MISSES
        # lost: every variable of $fresh_vars, every job sets.
        lost=$(printf '%s\n' "$fresh_vars" | while read -r var; do
            printf '%s\n' "$sets" | grep -q "^@PJL SET $var = " || printf '%s ' "$var"
        done)
        [ -z "$lost" ] || report "$name" "$step" lost "the job sets no $lost"
        if [ "$mode" != device ] && [ "$after" != "$before" ] && [ "$dm" = "$prev_dm" ] && [ "$sets" = "$prev_job" ]; then
            report "$name" "$step" kept "the page changed and neither the device mode nor the job did: $(diff_lines "$before" "$after" | tr '\n' ' ')"
        fi
        case $step in "press $defaults")
            [ "$after" = "$base" ] || report "$name" "$step" defaults "the page is not the fresh one: $(diff_lines "$base" "$after" | tr '\n' ' ')"
            [ "$sets" = "$(set_lines "$base_job")" ] || report "$name" "$step" defaults-job "not the fresh job: $(diff_lines "$(set_lines "$base_job")" "$sets" | tr '\n' ' ')" ;;
        esac
        prev=$after prev_dm=$dm prev_job=$sets
    done <<EOF
$cases
EOF
    # The last case's page in a session of its own.
    if session "$mode" "$open,show,$cancel" cancelled; then
        [ -n "$moved" ] || [ "$(listing 1)" = "$prev" ] || report "$name" last next "the last session showed at OK what the next does not: $(diff_lines "$prev" "$(listing 1)" | tr '\n' ' ')"
    else
        report "$name" last session "the page did not open again"
    fi
    echo "$name: $count cases"
}

# page_cases MODE TEMPLATE OPEN: the cases of a page on the fresh machine.
page_cases() {
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    session "$1" "$3,show,cancel" cancelled && cases_of "$(listing 1)" "$src/common/data/dialogs/$2.dlg"
}

# chapter_cases: the chapter dialog's lists are the fields of the entry its
# Add button makes, so with chapters printed (one entry added first) each of
# their entries is added as an entry of its own (a page of its own each),
# then all are deleted.
chapter_cases() {
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    session prefs 'page 1005,dialog 1044,press 3940,show,cancel,cancel' cancelled || return
    _fields=$entry_fields entry_fields=''
    rows=$(listing 1)
    entry_fields=$_fields
    printf '%s\n' "$rows" | awk 'BEGIN { print "clear 2776,type 2776 2,press 2792,click 2726"; page = 2 }
    $3 == "shown" && $4 == "enabled" && $2 == "COMBOBOX" {
        items = $0; sub(/.* items \[/, "", items); sub(/\] selection [0-9-]+$/, "", items)
        n = split(items, a, /", "/)
        for (i = 0; i < n; i++) { page += 2; print "clear 2776,type 2776 " page ",pick " $1 " #" i ",press 2792" }
    }
    END { print "answer yes,press 2803" }'
}

# chain NAME SETUP: from the fresh machine, the
# basic page's SETUP steps in a session; then each paper of its list that
# changes what the duplex list offers (each paper picked in one session and
# the duplex list compared) in a session of its own, each followed by the
# paper the setup left, with the walk's checks.
chain() {
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    session prefs "page 1002,$2,page 1002,show,ok" || { report "$1" setup session "the setup was not confirmed: $out"; return; }
    setup=$(listing 1)
    first=$(printf '%s\n' "$setup" | awk '$1 == 2017 { sub(/.*selection /, ""); print; exit }')
    count=$(printf '%s\n' "$setup" | awk '$1 == 2017 { sub(/.* items \[/, ""); sub(/\] selection [0-9]+$/, ""); print split($0, a, /", "/); exit }')
    steps=page\ 1002 i=0
    while [ "$i" -lt "$count" ]; do steps="$steps,pick 2017 #$i,show"; i=$((i + 1)); done
    session prefs "$steps,cancel" cancelled || { report "$1" papers session "the papers were not listed: $out"; return; }
    duplex=$(printf '%s\n' "$setup" | grep '^ *2060 ')
    cases='' i=0
    while [ "$i" -lt "$count" ]; do
        [ "$(listing $((i + 1)) | grep '^ *2060 ')" = "$duplex" ] || cases="$cases
pick 2017 #$i
pick 2017 #$first"
        i=$((i + 1))
    done
    [ -n "$cases" ] || { report "$1" papers session "no paper changes the duplex list"; return; }
    fresh_saved=$fresh
    cp -r "$root" "$work/chain_start" && fresh=$work/chain_start
    walk "$1" prefs 1002 'page 1002' ok "$cases"
    fresh=$fresh_saved
    rm -rf "$work/chain_start"
}

case $part in
presets) walk presets prefs 1001 'page 1001' ok ;;
basic) walk basic prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep -v '^pick 20\(17\|53\) ')" ;;
papers) walk papers prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep '^pick 20\(17\|53\) ')" ;;
pages)
    walk edit prefs 1003 'page 1003' ok
    walk finishing prefs 1004 'page 1004' ok
    walk others prefs 1005 'page 1005' ok
    walk quality prefs 1006 'page 1006' ok
    walk initial prefs 1010 'page 1010' ok
    walk utility prefs 4023 'page 4023' ok ;;
dialogs)
    walk chapters prefs 1044 'page 1005,dialog 1044,press 3940' 'ok,ok' "$(chapter_cases)"
    walk margins prefs 1024 'page 1004,dialog 1024,press 2991' 'ok,ok'
    walk custom-size prefs 1041 'page 1002,pick 2017 Custom Size,dialog 1041,press 3261' 'ok,ok'
    walk job-type prefs 1019 'page 1010,dialog 1019,press 3291' 'ok,ok'
    walk user-quality prefs 1021 'page 1006,press 2136,page 1021' 'ok,ok'
    walk user-balance prefs 1038 'page 1006,press 2136,page 1038' 'ok,ok'
    walk user-others prefs 1029 'page 1006,press 2136,page 1029' 'ok,ok' ;;
device)
    walk options device 1011 'answer ok,page 1011' ok
    walk advanced device 4019 'answer ok,page 4019' ok
    walk locks device 4031 'answer ok,page 4019,dialog 4031,press 3981' 'ok,ok'
    walk lock-summary device 4032 'answer ok,page 4019,dialog 4031,press 3981,dialog 4032,press 3157' 'ok,ok,ok' ;;
chains)
    chain duplex-chain 'pick 2060 Long edge (left),page 1003,pick 2083 #3'
    chain booklet-chain 'pick 2060 Booklet bound on the left' ;;
small)
    # The tests' second model, installed in place of the sample's (QUMA_MODEL
    # names its description file): the basic page with its paper list (the
    # print size list, the same papers again, left to the sample's parts).
    [ -n "${QUMA_MODEL-}" ] || { echo "the part small walks the model QUMA_MODEL names: set it"; exit 2; }
    walk basic prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep -v '^pick 2053 ')" ;;
*) echo "usage: $0 QUMAHOST WORK presets|basic|papers|pages|dialogs|device|chains|small"; exit 2 ;;
esac

# Known rows of this part that no case met: their faults are mended.
printf '%s\n' "$known" | while IFS='|' read -r k_part k_page k_case k_check k_fault; do
    [ "$k_part" = "$part" ] || continue
    grep -qxF "$k_part|$k_page|$k_case|$k_check" "$met" || echo "NOTE: no case meets the known row '$k_page|$k_case|$k_check' ($k_fault): take it out"
done
exit $fail
