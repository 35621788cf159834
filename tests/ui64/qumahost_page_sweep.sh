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
# The finishing part picks each finishing choice against each paper (and
# a few media, n-up and duplex entries) in both orders (below, "finishing").
# Disagreements whose faults are known are listed in $known below: each is
# said as KNOWN and does not fail the sweep; a known row that no case meets
# is said as well, so that a mended fault's row is taken out.
# Arguments: the qumahost program, a work folder (emptied first) and the part
# to walk: presets, basic (the basic page but its paper and print size
# lists), papers (those two lists), pages, dialogs, device, chains,
# finishing, or one of the parts small... (below) on the model QUMA_MODEL
# names.
. "$(dirname "$0")/../support/host_script.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
part=${3:-}
fail=0

# Known disagreements: PART|PAGE|CASE|CHECK|the fault. PAGE, CASE and CHECK
# are shell patterns matched against the walk's page name, the case's step
# and the check (next, job, kept, defaults, defaults-job, session, lacks).
known='chains|*-chain|pick 2017 #*|next|on a paper that blocks duplex, the duplex list shows no selection in the session that picks the paper and "Off" in the next
device|options|press 2176|defaults|not a fault: the sweep'"'"'s machine has every option unit installed, and Defaults on Printer Options takes them off (with their trays), as a new printer has them
pages|edit|press 2093|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
pages|finishing|press 2107|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
dialogs|margins|pick 2647 #*|next|the font list offers faces whose names the ANSI font-name field of the device mode cannot hold; such a pick comes back as Arial
dialogs|custom-size|pick 2697 #*|job|the custom size'"'"'s tray reaches the source tray only when Custom Size is picked in the paper list, not when it is changed while Custom Size is the paper
small-pages|edit|press 2093|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
small-pages|finishing|press 2107|defaults|Defaults marks the settings as changed from the preset (qdmPresetNo -1), so the saved-settings list shows none, though they equal the Standard preset
small-dialogs|margins|pick 2647 #*|next|the font list offers faces whose names the ANSI font-name field of the device mode cannot hold; such a pick comes back as Arial
small-dialogs|custom-size|pick 2697 #*|job|the custom size'"'"'s tray reaches the source tray only when Custom Size is picked in the paper list, not when it is changed while Custom Size is the paper
small-quality|user-quality|open|lacks|the user quality set'"'"'s first page is titled "Colour" on a printer without colour, where it holds only the set'"'"'s name (the page title is the same on every model)
finishing|finishing|pick 2060 Booklet * then pick 2017 *|next|on a paper that blocks duplex, the duplex list shows no selection in the session that picks the paper and "Off" in the next'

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
# trays_named LISTING: the trays (Tray N, Bypass, Large Capacity, Manual
# feed) that the shown controls of LISTING name, in their texts or entries,
# one a line.
trays_named() {
    printf '%s\n' "$1" | awk '$3 == "shown" { print }' | grep -o 'Tray [0-9][0-9]*\|Bypass\|Large Capacity\|Manual feed' | sort -u
}
# lacked LISTING: on the second model's parts only, the trays LISTING names
# that the model's source tray list does not offer ($model_trays), the texts
# naming a large paper or the finisher the model lacks ($lacked_words) and,
# on a model whose colour list offers black and white alone ($mono), the
# shown, enabled buttons and list entries that name colour.
lacked() {
    [ -n "${model_trays-}" ] || return 0
    trays_named "$1" | while IFS= read -r t; do
        printf '%s\n' "$model_trays" | grep -qxF "$t" || printf '%s\n' "$t"
    done
    [ -z "${mono-}" ] || printf '%s\n' "$1" | awk '$3 == "shown" && $4 == "enabled" && $2 != "STATIC" && $2 != "EDIT"' |
        sed 's/&//g' | grep -o '"[^"]*\([Cc]olou*r\|[Cc]yan\)[^"]*"' | sort -u
    # The large papers and the finisher a model lacks ($lacked_words), in
    # the texts and entries of the shown controls.
    [ -z "${lacked_words-}" ] || printf '%s\n' "$1" | awk '$3 == "shown"' | sed 's/&//g' |
        grep -o "\"[^\"]*\\($lacked_words\\)[^\"]*\"" | sort -u
}
# devmode: the device mode the session left, without the change marks.
devmode() { printf '%s\n' "$out" | sed -n '/^device mode: /,$p' | sed 's/^\* /  /'; }
# job_lines: the job printed with the settings now stored ('' when it fails;
# a lane of its own prints into a file of its own).
job_lines() {
    "$host" print "$root" "$work/job${lane-}.prn" --blank > /dev/null 2>&1 < /dev/null && "$host" job "$work/job${lane-}.prn" < /dev/null
}
# set_lines JOB: the job's @PJL SET lines, without the job name.
set_lines() { printf '%s\n' "$1" | grep -o '@PJL SET .*' | grep -v '^@PJL SET JOBNAME'; }
# diff_lines A B: the lines of A not in B and of B not in A, marked - and +.
diff_lines() {
    printf '%s\n' "$1" > "$work/a${lane-}.txt"
    printf '%s\n' "$2" > "$work/b${lane-}.txt"
    diff "$work/a${lane-}.txt" "$work/b${lane-}.txt" | grep '^[<>]' | sed 's/^</-/; s/^>/+/' | cut -c1-240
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
    # A tray the model lacks that the page names (the second model's parts).
    said=$(lacked "$base"
        [ -z "${mono-}" ] || printf '%s\n' "$out" | grep -o "^  page $page_id \"[^\"]*[Cc]olou*r[^\"]*\"" | sed 's/^  page [0-9]* /the page /')
    [ -z "$said" ] || report "$name" open lacks "names what the model lacks: $(printf '%s\n' "$said" | tr '\n' ' ')"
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
        new=$(lacked "$after" | while IFS= read -r t; do printf '%s\n' "$said" | grep -qxF "$t" || printf '%s\n' "$t"; done)
        [ -z "$new" ] || { report "$name" "$step" lacks "names what the model lacks: $(printf '%s\n' "$new" | tr '\n' ' ')"; said=$(printf '%s\n%s' "$said" "$new"); }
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

# ---------------------------------------------------------------- finishing
# The finishing part: each choice of the finishing page (each staple and
# punch position, the fold switch, each fold and output tray) and each
# booklet of the basic page's duplex list, picked against each paper of the
# paper list and against the media, n-up and duplex entries that change
# what the finishing page offers, in both orders. A choice is "held" when
# the page still shows it after the two picks (a list's selection or text, a
# switch turned) on a shown, enabled control; a pair is "apart" when one of
# the two is not held, or the second is not offered once the first is
# picked (each choice's pages listed once after it is picked alone). Message
# boxes get the answer closing them gives.
# - order: a pair the rules keep apart in one order is kept apart in the
#   other (the probes: every pair in both orders, in one session a choice,
#   each pair followed by the finishing page's Defaults and the first
#   entries picked back; the session ends with the pages as the fresh
#   machine shows them);
# - probe, next, job: for each list or switch of the choices, order and
#   outcome, the first pair of that outcome (in each of the two lanes the
#   choices are dealt to) in a session of its own confirmed with OK: the pair is held
#   or apart as in the probe, the next session shows the pages as the
#   session left them at OK, and the job has the lines of each list entry
#   the pages show (the staple and punch pictures: the job's STAPLE or PUNCH
#   line is the fresh job's exactly when the picture is the fresh one).

fin_show='page 1002
show
page 1003
show
page 1004
show'
fin_ids=' 2017 2060 2064 2083 2100 2102 2703 2106 2710 '
# fin_name PAGE|CTL|KIND|VALUE: a choice as its step names it.
fin_name() { fin_step "$1" | tail -1; }
# fin_step PAGE|CTL|KIND|VALUE: the steps that pick a choice.
fin_step() {
    printf '%s\n' "$1" | awk -F'|' '{ print "page " $1
        if ($3 == "check") print "click " $2; else if ($3 == "list") print "pick " $2 " #" $4; else print "pick " $2 " " $4 }'
}
# fin_listing FROM TO: the lines the shows FROM to TO of $out listed, the
# labels, the preset lists and the name fields left out (they name no
# preset after any pick, and the job name none after the Defaults).
fin_listing() {
    printf '%s\n' "$out" | awk -v from="$1" -v to="$2" '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { k++; on = (k >= from && k <= to); next }
        /^    keyboard focus:/ || !/^ +[0-9]+ [A-Za-z]/ { on = 0 }
        on && $1 != 65535 && $1 != 2390 && $1 != 2095 && $1 != 2036 && $1 != 2078 && $1 != 2388 && $1 != 2389 { print }'
}
# The awk functions that judge a choice PAGE|CTL|KIND|VALUE against the
# lines of a listing held in an array by control id (base: the fresh one).
fin_awk='
function ctl_text(l,   t) { t = l; sub(/^ *[0-9]+ [A-Za-z0-9]+ +[a-z]+ +[a-z]+ +"/, "", t); sub(/" items \[.*/, "", t); sub(/" selection [0-9-]+$/, "", t); return t }
function usable(l,   w) { split(l, w, " "); return l != "" && w[3] == "shown" && w[4] == "enabled" }
function held(list, c,   k, l, sel, t) {
    split(c, k, "|"); l = list[k[2]]
    if (!usable(l)) return 0
    sel = l; sub(/.* selection /, "", sel)
    if (k[3] == "list") return sel == k[4]
    if (k[3] == "check") { t = base[k[2]]; sub(/.* selection /, "", t); return sel != t }
    return tolower(ctl_text(l)) == tolower(k[4])
}
function step(c,   k) {
    split(c, k, "|")
    return "page " k[1] "\n" (k[3] == "check" ? "click " k[2] : k[3] == "list" ? "pick " k[2] " #" k[4] : "pick " k[2] " " k[4]) "\n"
}
# The steps that take the choices back: the finishing page'"'"'s Defaults,
# then the fresh entry of the paper, duplex, media and n-up lists that a
# choice of A or B is in, and of the source tray list (a paper may take a
# tray of its own).
function restore(a, b,   r, k, i, id, ids, n, ord) {
    r = "page 1004\npress 2107\n"; ids = ""
    split(a, k, "|"); ids = ids " " k[2]; split(b, k, "|"); ids = ids " " k[2]
    n = split("2017 2060 2064 2083 2007", ord, " ")
    for (i = 1; i <= n; i++) { id = ord[i]; if ((id == 2007 || index(ids " ", " " id " ")) && (id in base))
        r = r "page " (id == 2083 ? 1003 : 1002) "\npick " id " " ctl_text(base[id]) "\n" }
    return r
}
function offered(list, c,   k, l, s, n, e, i) {
    split(c, k, "|"); l = list[k[2]]
    if (!usable(l)) return 0
    if (k[3] == "check") return 1
    s = l; sub(/.* items \[/, "", s); sub(/\]( selection [0-9-]+)?$/, "", s); sub(/^"/, "", s); sub(/"$/, "", s)
    n = split(s, e, /", "/)
    if (k[3] == "list") return k[4] < n
    for (i = 1; i <= n; i++) if (tolower(e[i]) == tolower(k[4])) return 1
    return 0
}'
# fin_job_misses JOB: for each list entry the pages of $out show whose
# lines (page_jobs.awk) the job file JOB lacks, "CONTROL "TEXT": the job has
# no LINE" (as job_misses, the three pages at once).
fin_job_misses() {
    printf '%s\n' "$out" | awk -v jobmap="$jobmap" -v job="$1" '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { page = $2; on = 1; next }
        /^    keyboard focus:/ || !/^ +[0-9]+ [A-Za-z]/ { on = 0; next }
        on && $3 == "shown" && $4 == "enabled" && ($2 == "COMBOBOX" || $2 == "SysListView32") {
            t = $0; sub(/^ *[0-9]+ [A-Za-z0-9]+ +shown  enabled  "/, "", t); sub(/" items \[.*/, "", t); row[page ":" $1] = t }
        END {
            # A print size other than the paper is the paper that prints.
            if ((row["1002:2053"] != "" && row["1002:2053"] != "Same as Paper Size")) delete row["1002:2017"]
            while ((getline l < job) > 0) text = text l "\n"
            while ((getline l < jobmap) > 0) {
                split(l, f, "|"); if (!(f[1] in row) || row[f[1]] != f[2] || done[f[1]]++) continue
                n = split(f[3], want, "\t")
                for (i = 1; i <= n; i++) if (want[i] != "" && !index(text, want[i])) { c = f[1]; sub(/.*:/, "", c); print c " \"" f[2] "\": the job has no " want[i] }
            }
        }'
}

fin_part() {
    session prefs "page 1002,show,page 1003,show,page 1004,show,cancel" cancelled ||
        { report finishing open session "the pages did not open: $out"; return; }
    fin_base=$(fin_listing 1 3) fin_page=$(fin_listing 3 3)
    printf '%s\n' "$fin_base" > "$work/fin_base.txt"
    base_job=$(job_lines) || { report finishing open session "print failed"; return; }
    # The finishing choices: every entry of the staple, punch, fold and
    # output tray lists but the one shown, the fold switch, and the duplex
    # list's entries whose job line is a booklet's.
    entries='function entries(   s) { s = $0; sub(/.* items \[/, "", s); sub(/\] selection [0-9-]+$/, "", s); sub(/^"/, "", s); sub(/"$/, "", s); return split(s, e, /", "/) }
        { sel = $0; sub(/.* selection /, "", sel) }'
    choices=$(printf '%s\n' "$fin_base" | awk -v booklets="$(grep '^1002:2060|' "$jobmap" | grep BOOKLET | cut -d'|' -f2 | tr '\n' '|')" "$entries"'
        $1 == 2100 || $1 == 2102 { n = entries(); for (i = 0; i < n; i++) if (i != sel) print "1004|" $1 "|list|" i }
        $1 == 2703 || $1 == 2106 { n = entries(); for (i = 1; i <= n; i++) if (i - 1 != sel) print "1004|" $1 "|combo|" e[i] }
        $1 == 2710 { print "1004|2710|check|" }
        $1 == 2060 { n = entries(); for (i = 1; i <= n; i++) if (index("|" booklets, "|" e[i] "|")) print "1002|2060|combo|" e[i] }')
    # The partners: every paper but the one shown; the media, n-up and
    # duplex entries (booklets aside) that change the finishing page when
    # picked alone, and the first and last entry of each of those lists.
    papers=$(printf '%s\n' "$fin_base" | awk "$entries"'$1 == 2017 { n = entries(); for (i = 1; i <= n; i++) if (i - 1 != sel) print "1002|2017|combo|" e[i] }')
    others=$(printf '%s\n' "$fin_base" | awk -v booklets="$(printf '%s\n' "$choices" | grep '^1002|2060|' | cut -d'|' -f4 | tr '\n' '|')" "$entries"'
        $1 == 2064 || $1 == 2083 || $1 == 2060 { n = entries(); for (i = 1; i <= n; i++) if (i - 1 != sel && !index("|" booklets, "|" e[i] "|")) print ($1 == 2083 ? 1003 : 1002) "|" $1 "|combo|" e[i] }')
    printf '%s\n' "$others" | awk -v basefile="$work/fin_base.txt" "$fin_awk"'
        BEGIN { while ((getline l < basefile) > 0) { split(l, w, " "); base[w[1]] = l } }
        NF { printf "%spage 1004\nshow\n%s", step($0), restore($0, $0) } END { print "cancel" }' > "$work/others.txt"
    session prefs "@$work/others.txt" cancelled || { report finishing others session "the entries were not listed: $out"; return; }
    partners=$papers k=0
    while IFS= read -r o; do
        k=$((k + 1))
        [ "$(fin_listing "$k" "$k")" = "$fin_page" ] || partners="$partners
$o"
    done <<OTHERS
$others
OTHERS
    # and of each of those lists its first and last entry.
    partners=$(printf '%s\n%s\n' "$partners" "$(printf '%s\n' "$others" | awk -F'|' '!($2 in first) { first[$2] = $0; order[++n] = $2 } { last[$2] = $0 }
        END { for (i = 1; i <= n; i++) { print first[order[i]]; print last[order[i]] } }')" | awk 'NF && !seen[$0]++')
    printf '%s\n' "$choices" > "$work/choices.txt"
    printf '%s\n' "$partners" > "$work/partners.txt"
    # Each choice's and partner's pages once it is picked alone: "ITEM<TAB>LINE".
    cat "$work/choices.txt" "$work/partners.txt" > "$work/items.txt"
    awk -v basefile="$work/fin_base.txt" -v show="$fin_show" "$fin_awk"'
        BEGIN { while ((getline l < basefile) > 0) { split(l, w, " "); base[w[1]] = l } }
        NF { printf "%s%s\n%s", step($0), show, restore($0, $0) } END { print "cancel" }' "$work/items.txt" > "$work/alone.txt"
    session prefs "@$work/alone.txt" cancelled || { report finishing alone session "the choices were not listed: $(printf '%s\n' "$out" | grep 'refused' | tail -2)"; return; }
    printf '%s\n' "$out" | awk -v items="$work/items.txt" '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { if (k % 3 == 0) getline item < items; k++; on = 1; next }
        /^    keyboard focus:/ || !/^ +[0-9]+ [A-Za-z]/ { on = 0 }
        on { print item "\t" $0 }' > "$work/alone_states.txt"
    echo "finishing: $(wc -l < "$work/choices.txt") choices against $(wc -l < "$work/partners.txt") partners, both orders"
    # Two lanes, each on a machine root of its own, the choices dealt out.
    for lane in 1 2; do
        ( root=$work/lane$lane
          awk -v l="$lane" 'NR % 2 == l % 2' "$work/choices.txt" | while IFS= read -r c; do fin_choice "$c"; done ) > "$work/lane$lane.log" 2>&1 &
    done
    wait
    cat "$work/lane1.log" "$work/lane2.log"
    ! grep -q '^FAIL' "$work/lane1.log" "$work/lane2.log" || fail=1
}

# fin_choice PAGE|CTL|KIND|VALUE: the probes and the confirmed pairs of one
# finishing choice against every partner.
fin_choice() {
    c=$1
    # The pairs: those whose second is offered once the first is picked are
    # played (cases: "ORDER|CHOICE|PARTNER"); the others are apart at once
    # (judged: "ORDER|CHOICE|PARTNER|HELD-FIRST|HELD-SECOND|-|not offered").
    awk -F'\t' -v c="$c" -v partners="$work/partners.txt" -v basefile="$work/fin_base.txt" \
        -v cases="$work/cases$lane.txt" -v judged="$work/judged$lane.txt" -v steps="$work/probe$lane.txt" -v show="$fin_show" "$fin_awk"'
        BEGIN { while ((getline l < basefile) > 0) { split(l, w, " "); base[w[1]] = l } }
        { split($2, w, " "); state[$1, w[1]] = $2 }
        END {
            printf "" > cases; printf "" > judged
            while ((getline p < partners) > 0) {
                for (o = 1; o <= 2; o++) {
                    first = o == 1 ? c : p; second = o == 1 ? p : c; order = o == 1 ? "ab" : "ba"
                    delete s; split(first, k, "|")
                    for (key in state) { split(key, q, SUBSEP); if (q[1] == first) s[q[2]] = state[key] }
                    if (offered(s, second)) {
                        print order "|" c "|" p > cases
                        printf "%s%sshow\npage %s\nshow\n%s", step(first), step(second), k[1], restore(c, p) > steps
                    }
                    else print order "|" c "|" p "|" held(s, first) "|0|-|not offered" > judged
                }
            }
            print show "\ncancel" > steps
        }' "$work/alone_states.txt"
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    if ! session prefs "@$work/probe$lane.txt" cancelled; then
        report finishing "$(fin_name "$c")" session "the probe session failed: $(printf '%s\n' "$out" | grep 'script: \|refused\|waits\|waited\|not played' | tail -3)"
        return
    fi
    # The pairs played, two listings each; the last three: the pages after
    # the last restore.
    printf '%s\n' "$out" | awk -v cases="$work/cases$lane.txt" -v basefile="$work/fin_base.txt" "$fin_awk"'
        function record(   c, q, f, s) {
            if ((getline c < cases) <= 0) return
            split(c, q, "|"); f = q[2] "|" q[3] "|" q[4] "|" q[5]; s = q[6] "|" q[7] "|" q[8] "|" q[9]
            if (q[1] == "ba") { t = f; f = s; s = t }
            print c "|" held(pair, f) "|" held(pair, s) "|" alerts
            delete pair; alerts = ""
        }
        BEGIN { while ((getline l < basefile) > 0) { split(l, w, " "); base[w[1]] = l } }
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { k++; on = 1; next }
        /^  message box / { t = $0; sub(/^  message box /, "", t); sub(/ \(caption.*/, "", t); alerts = alerts t " " }
        /^    keyboard focus:/ || !/^ +[0-9]+ [A-Za-z]/ { if (on && k % 2 == 0) record(); on = 0; next }
        on { pair[$1] = $0 }' >> "$work/judged$lane.txt"
    total=$(grep -c . "$work/cases$lane.txt")
    [ "$(fin_listing $((total * 2 + 1)) $((total * 2 + 3)))" = "$fin_base" ] ||
        report finishing "$(fin_name "$c")" restore "after the pairs the Defaults button and the fresh entries did not bring the pages back: $(diff_lines "$fin_base" "$(fin_listing $((total * 2 + 1)) $((total * 2 + 3)))" | tr '\n' ' ')"
    # order: the pair kept apart in one order is kept apart in the other.
    awk -F'|' '{ key = $6 "|" $7 "|" $8 "|" $9; apart = !($10 && $11)
                 if ($1 == "ab") { ab[key] = apart; aba[key] = $12 $13 } else { ba[key] = apart; bab[key] = $12 $13 } }
               END { for (key in ab) if (ab[key] != ba[key]) print key "\t" (ab[key] ? "apart" : "held") " in the order choice, partner (" aba[key] "); " (ba[key] ? "apart" : "held") " in the order partner, choice (" bab[key] ")" }' "$work/judged$lane.txt" |
    sort | while IFS='	' read -r key text; do
        report finishing "$(fin_name "$c") with $(fin_name "$key")" order "$text"
    done
    # The confirmed pairs: for each list or switch of the choices (in each
    # lane), order and outcome, the first pair.
    touch "$work/seen$lane.txt"
    awk -F'|' -v seen="$work/seen$lane.txt" 'BEGIN { while ((getline l < seen) > 0) done[l] = 1 }
        !done[$3 "|" $1 "|" $10 "|" $11]++ { print; print $3 "|" $1 "|" $10 "|" $11 >> seen }' "$work/judged$lane.txt" > "$work/ok$lane.txt"
    while IFS='|' read -r order c1 c2 c3 c4 p1 p2 p3 p4 hf hs alerts; do
        p="$p1|$p2|$p3|$p4"
        if [ "$order" = ab ]; then first=$c second=$p; else first=$p second=$c; fi
        name="$(fin_name "$first") then $(fin_name "$second")"
        rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
        { fin_step "$first"; [ "$alerts" = '-|not offered' ] || fin_step "$second"; printf '%s\nok\n' "$fin_show"; } > "$work/ok_steps$lane.txt"
        if ! session prefs "@$work/ok_steps$lane.txt"; then
            report finishing "$name" session "not confirmed: $(printf '%s\n' "$out" | grep 'script: \|refused\|message box\|waits\|waited\|not played' | tail -4)"
            continue
        fi
        at_ok=$(fin_listing 1 3) ok_out=$out
        got=$(printf '%s\n' "$at_ok" | awk -v first="$first" -v second="$second" -v basefile="$work/fin_base.txt" "$fin_awk"'
            BEGIN { while ((getline l < basefile) > 0) { split(l, w, " "); base[w[1]] = l } }
            { list[$1] = $0 } END { print held(list, first) "|" (offered(list, second) ? held(list, second) : 0) }')
        [ "$got" = "$hf|$hs" ] || report finishing "$name" probe "held (first, second) $got at OK, in the probe $hf|$hs"
        session prefs "$(printf '%s' "$fin_show" | tr '\n' ','),cancel" cancelled || { report finishing "$name" next "the next session failed"; continue; }
        [ "$(fin_listing 1 3)" = "$at_ok" ] || report finishing "$name" next "the session before showed at OK what this one does not: $(diff_lines "$at_ok" "$(fin_listing 1 3)" | tr '\n' ' ')"
        job=$(job_lines) || { report finishing "$name" session "print failed"; continue; }
        out=$ok_out
        printf '%s\n' "$job" > "$work/job$lane.txt"
        misses=$(fin_job_misses "$work/job$lane.txt")
        for id in 2100 2102; do
            var='@PJL SET STAPLE'
            [ $id = 2100 ] || var=$(grep '^1004:2102|' "$jobmap" | head -1 | grep -o '@PJL SET [A-Z]*' | head -1)
            was=$(printf '%s\n' "$fin_base" | awk -v id=$id '$1 == id { sub(/.* selection /, ""); print }')
            now=$(printf '%s\n' "$at_ok" | awk -v id=$id '$1 == id { sub(/.* selection /, ""); print }')
            was_job=$(set_lines "$base_job" | grep "^$var = ") now_job=$(set_lines "$job" | grep "^$var = ")
            if [ "$was" = "$now" ] && [ "$was_job" != "$now_job" ]; then
                misses="$misses
$id #$now: the fresh picture, and the job has ${now_job:-no $var} in place of $was_job"
            elif [ "$was" != "$now" ] && [ "$was_job" = "$now_job" ]; then
                misses="$misses
$id #$now: not the fresh picture, and the job has the fresh ${now_job:-no $var}"
            fi
        done
        while IFS= read -r miss; do
            [ -z "$miss" ] || report finishing "$name" job "$miss"
        done <<MISSES
$misses
MISSES
    done < "$work/ok$lane.txt"
    echo "finishing: $(fin_name "$c"): $(grep -c . "$work/judged$lane.txt") pairs, $total played, $(grep -c . "$work/ok$lane.txt") confirmed"
}

# The pages of the document sheet but the presets and the basic page, their
# dialogs, and the device sheet's pages and dialogs.
pages() {
    walk edit prefs 1003 'page 1003' ok
    walk finishing prefs 1004 'page 1004' ok
    walk others prefs 1005 'page 1005' ok
    walk quality prefs 1006 'page 1006' ok
    walk initial prefs 1010 'page 1010' ok
    walk utility prefs 4023 'page 4023' ok
}
dialogs() {
    walk chapters prefs 1044 'page 1005,dialog 1044,press 3940' 'ok,ok' "$(chapter_cases)"
    walk margins prefs 1024 'page 1004,dialog 1024,press 2991' 'ok,ok'
    walk custom-size prefs 1041 'page 1002,pick 2017 Custom Size,dialog 1041,press 3261' 'ok,ok'
    walk job-type prefs 1019 'page 1010,dialog 1019,press 3291' 'ok,ok'
}
quality_dialogs() {
    walk user-quality prefs 1021 'page 1006,press 2136,page 1021' 'ok,ok'
    # A printer without colour has no colour balance page.
    if [ -z "${mono-}" ]; then
        walk user-balance prefs 1038 'page 1006,press 2136,page 1038' 'ok,ok'
    elif session prefs 'page 1006,press 2136,page 1038,cancel,cancel' cancelled; then
        report user-balance open lacks 'names what the model lacks: the page "Colour Balance"'
    fi
    walk user-others prefs 1029 'page 1006,press 2136,page 1029' 'ok,ok'
}
device_pages() {
    walk options device 1011 'answer ok,page 1011' ok
    walk advanced device 4019 'answer ok,page 4019' ok
}
lock_dialogs() {
    walk locks device 4031 'answer ok,page 4019,dialog 4031,press 3981' 'ok,ok'
    walk lock-summary device 4032 'answer ok,page 4019,dialog 4031,press 3981,dialog 4032,press 3157' 'ok,ok,ok'
}

case $part in
presets) walk presets prefs 1001 'page 1001' ok ;;
basic) walk basic prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep -v '^pick 20\(17\|53\) ')" ;;
papers) walk papers prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep '^pick 20\(17\|53\) ')" ;;
pages) pages ;;
dialogs) dialogs; quality_dialogs ;;
device) device_pages; lock_dialogs ;;
finishing) fin_part ;;
chains)
    chain duplex-chain 'pick 2060 Long edge (left),page 1003,pick 2083 #3'
    chain booklet-chain 'pick 2060 Booklet bound on the left' ;;
small|small-*)
    # The tests' second model, installed in place of the sample's (QUMA_MODEL
    # names its description file), walked as the sample's parts walk it, its
    # cases from its own pages, in parts of about a minute: small the basic
    # page but its paper and print size lists, small-papers those lists,
    # small-presets the presets page but its paper and print size lists,
    # small-preset-papers those, small-pages the other pages of the document
    # sheet, small-dialogs their dialogs but the user quality set's,
    # small-quality those, small-device the device sheet's pages and
    # small-locks its lock dialogs. A page naming a tray the model's source
    # tray list lacks, an A3, B4 or Tabloid paper its paper list lacks or a
    # finisher its output trays lack, or offering colour on a model that
    # prints none, is a disagreement (lacks). The chains walk the papers
    # that change the duplex list: a model without a duplex unit has none.
    [ -n "${QUMA_MODEL-}" ] || { echo "the part $part walks the model QUMA_MODEL names: set it"; exit 2; }
    # The trays the model offers: its source tray list on the basic page.
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    session prefs 'page 1002,show,cancel' cancelled || { echo "the basic page did not open: $out"; exit 1; }
    model_trays=$(trays_named "$(listing 1 | awk '$1 == 2007')")
    [ -n "$model_trays" ] || { echo "no source tray list: $out"; exit 1; }
    # A model that prints no colour: its colour list offers one entry.
    mono=$(listing 1 | awk '$1 == 2043 && / items \["[^"]*"\] selection/ { print "yes" }')
    # The large papers the basic page's paper list lacks, and the finisher
    # when the finishing page's output trays name none.
    lacked_words=$(for paper in A3 B4 Tabloid; do
        listing 1 | awk '$1 == 2017' | grep -qF "\"$paper" || printf '%s\\|' "$paper"
    done)
    session prefs 'page 1004,show,cancel' cancelled || { echo "the finishing page did not open: $out"; exit 1; }
    listing 1 | awk '$1 == 2106' | grep -q '[Ff]inisher' || lacked_words="$lacked_words[Ff]inisher\\|"
    lacked_words=${lacked_words%\\|}
    case $part in
    small) walk basic prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep -v '^pick 20\(17\|53\) ')" ;;
    small-papers) walk papers prefs 1002 'page 1002' ok "$(page_cases prefs 1002 'page 1002' | grep '^pick 20\(17\|53\) ')" ;;
    small-presets) walk presets prefs 1001 'page 1001' ok "$(page_cases prefs 1001 'page 1001' | grep -v '^pick 20\(17\|23\) ')" ;;
    small-preset-papers) walk preset-papers prefs 1001 'page 1001' ok "$(page_cases prefs 1001 'page 1001' | grep '^pick 20\(17\|23\) ')" ;;
    small-pages) pages ;;
    small-dialogs) dialogs ;;
    small-quality) quality_dialogs ;;
    small-device) device_pages ;;
    small-locks) lock_dialogs ;;
    *) echo "no part $part"; exit 2 ;;
    esac ;;
*) echo "usage: $0 QUMAHOST WORK presets|basic|papers|pages|dialogs|device|chains|finishing|small|small-papers|small-presets|small-preset-papers|small-pages|small-dialogs|small-quality|small-device|small-locks"; exit 2 ;;
esac

# Known rows of this part that no case met: their faults are mended.
printf '%s\n' "$known" | while IFS='|' read -r k_part k_page k_case k_check k_fault; do
    [ "$k_part" = "$part" ] || continue
    grep -qxF "$k_part|$k_page|$k_case|$k_check" "$met" || echo "NOTE: no case meets the known row '$k_page|$k_case|$k_check' ($k_fault): take it out"
done
exit $fail
