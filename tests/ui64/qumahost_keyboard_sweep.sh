#!/bin/sh
# The keyboard sweep: every page and dialog a user reaches, played by keys
# alone, on a machine with every printer option installed. The pages are
# those each sheet lists; the dialogs those its pages' buttons open, and the
# dialogs their buttons open in turn (each push button pressed once, a
# greyed one after a pick or click of the unit that enables it, the dialog
# each opens read from what the sheet says); a nested sheet's pages are
# those Ctrl+Tab walks, and their buttons pressed too. A unit that greys
# controls is walked again in each state a list or switch of its sheet
# enables them in (a job type, the authentication switches); a dialog that
# OK or Apply answers with (a secret typed a second time, a confirmation)
# is a unit too. Every dialog template of the sample is walked or named in
# $unwalked with the reason. On each:
# - tab: from the first tab stop, Tab reaches every shown, enabled control
#   that takes the focus (a radio group once), in the order the page lists
#   them (its reading order), and comes back (a page hands the focus to the
#   frame after its last control); Shift+Tab walks the same way back;
# - radio: the arrows walk each radio group round, held within it, the
#   button with the focus ticked;
# - mnemonic: Alt with a label's letter gives the focus to the control the
#   label stands before, with a check box's or radio button's letter ticks
#   it, with a button's letter opens what the button opens; the letters of
#   a page or dialog are unique (a page's leave A to the frame's Apply);
# - on each dialog, from the fresh machine, one setting changed by a key
#   first (a list's next entry, a check box's Space, a group's Down, a digit
#   into an edit):
#   escape: Esc closes it and the sheet's OK stores nothing of it: the next
#   session shows the dialog as the fresh machine does, and the job is the
#   fresh one;
#   enter: Enter presses OK: the next session shows the dialog as the key
#   left it, and the same change by mouse (a pick, a click) and OK leaves
#   the same device mode and the same job. An alert that answers Enter
#   (a field OK needs is empty) keeps the dialog open: said, not a fault.
#   A dialog OK answers with: Esc closes it and leaves its parent open;
#   Enter closes it and its parent, and the mouse's OK gives the same job.
# Disagreements whose reasons are known are listed in $known: said as
# KNOWN; a known row no case meets is said too.
# Arguments: the qumahost program, a work folder (emptied first) and, to
# walk only some, their template ids (one argument, blank between).
. "$(dirname "$0")/../support/host_script.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
fail=0

# UNIT|CHECK|reason, UNIT and CHECK shell patterns.
known='1032|enter|not a fault: the save dialog proposes a fresh name each time it opens; what Enter saved is a preset of the typed name
1007|enter|not a fault: the maintenance dialog has no OK; its name edit is taken by its Save button, and Enter closes it as Close does, keeping the presets
1024|tab|not a fault: the margin fields the dialog shrinks to a point are listed as shown but leave the tab order, as they are not seen
4011|enter|not a fault: the add-profile dialog adds a profile by its Add button and opens empty for the next one each time; Enter closes it as OK does
4022*|enter|the same by mouse: a user name typed in the authentication dialog of the device sheet is handed to the job-control component, not kept in the printer'"'"'s settings for the next session'
met=$work/known_met.txt
: > "$met"

report() {
    _fault=$(printf '%s\n' "$known" | while IFS='|' read -r k_unit k_check k_why; do
        [ -n "$k_unit" ] || continue
        # shellcheck disable=SC2254
        case "$1|$2" in $k_unit\|$k_check) printf '%s\n' "$k_why"; echo "$k_unit|$k_check" >> "$met"; break ;; esac
    done)
    if [ -n "$_fault" ]; then
        echo "KNOWN ($_fault): $1, $2: $3"
    else
        echo "FAIL: $1, $2: $3"
        echo 1 > "$work/failed"
    fi
}

# session MODE STEPS: one session on $root (device sessions answer the
# opening box first); output in $out. Answers 1 when a step was refused.
session() {
    _pre=''
    [ "$1" = device ] && _pre='answer ok,'
    out=$("$host" sheet "$root" "--$1" "$_pre$2" 2>&1 < /dev/null)
    ! printf '%s\n' "$out" | grep -q '^  refused: \|bad sheet'
}
# from_fresh: $root made the fresh machine again.
from_fresh() { rm -rf "$root" && cp -r "$fresh" "$root" || exit 1; }
# cancels OPEN: a Cancel for each press of OPEN (each opened a dialog or a
# nested sheet), each after a comma.
cancels() { printf '%s\n' "$1" | tr ',' '\n' | awk '/^press / { printf ",cancel" }'; }
# listing N: the controls the Nth show step of $out listed, one a line.
listing() {
    printf '%s\n' "$out" | awk -v n="$1" '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { k++; on = (k == n); next }
        # the further lines of a multi-line text
        /^          / { next }
        !/^ +[0-9]+ [A-Za-z]/ || /^    keyboard focus:/ { on = 0 }
        on { print }'
}
# listed N: the template the Nth show step listed.
listed() { printf '%s\n' "$out" | awk -v n="$1" '/^  page [0-9]+ ".*": [0-9]+ controls$/ && ++k == n { print $2; exit }'; }
# focus_of N: the control with the focus at the Nth show step ('' for none of it).
focus_of() {
    printf '%s\n' "$out" | awk -v n="$1" '
        /^  page [0-9]+ ".*": [0-9]+ controls$/ { k++; next }
        /^  / && !/^   / { if (k == n) exit }
        k == n && /^    keyboard focus: / { print $3; exit }'
}
# styles TEMPLATE: "ID CLASS STYLE" of each control of a template (labels
# without an id as 65535).
styles() {
    awk '$1 == "control" { print $2, $6, $7 }
         $1 == "label" { id = 65535; for (i = 4; i <= NF; i++) if ($i ~ /^id=[0-9]+$/) { id = substr($i, 4) } print id, $2, $3 }' \
        "$src/common/data/dialogs/$1.dlg" 2>/dev/null
}
# annotate LISTING TEMPLATE: each listed control as "ID CLASS SHOWN ENABLED
# KIND GROUP SELECTION ITEMS MNEMONIC", KIND one of tab (a tab stop), radio,
# check, push, label, other; GROUP the radio group's first id; ITEMS the
# entries counted; MNEMONIC the letter its text marks (upper case, - none).
annotate() {
    styles "$2" > "$work/styles${lane-}.txt"
    printf '%s\n' "$1" | awk -v sfile="$work/styles${lane-}.txt" '
        BEGIN { while ((getline l < sfile) > 0) { split(l, w, " "); cls[w[1]] = w[2]; st[w[1]] = w[3] } }
        {
            id = $1; c = $2; s = (id in st) ? st[id] : ""
            text = $0; sub(/^ *[0-9]+ [A-Za-z0-9]+ +[a-z]+ +[a-z]+ +"/, "", text); sub(/" (items|selection) .*/, "", text); sub(/"$/, "", text)
            m = "-"; t = text
            while ((p = index(t, "&")) > 0) { x = substr(t, p + 1, 1); if (x == "&") { t = substr(t, p + 2); continue } m = toupper(x); break }
            sel = "-"; if ($0 ~ / selection -?[0-9]+$/) { sel = $NF }
            items = 0; if ($0 ~ / items \[/) { i = $0; sub(/.* items \[/, "", i); sub(/\]( selection -?[0-9]+)?$/, "", i); items = split(i, a, /", "/) }
            if (c == "STATIC") kind = (s ~ /SS_LEFT/ || s == "" ) && text != "" ? "label" : "other"
            else if (c == "BUTTON" && s ~ /RADIOBUTTON/) kind = "radio"
            else if (c == "BUTTON" && s ~ /CHECKBOX/) kind = "check"
            else if (c == "BUTTON" && s ~ /GROUPBOX/) kind = "other"
            else if (c == "BUTTON" && (s ~ /WS_TABSTOP/ || s == "")) kind = "push"
            else if (s ~ /WS_TABSTOP/) kind = "tab"
            else kind = "other"
            if (s ~ /WS_GROUP/ || kind != "radio") group = id
            if (kind == "radio" && prev != "radio") group = id
            prev = kind
            print id, c, $3, $4, kind, (kind == "radio" ? group : "-"), sel, items, m
        }'
}
# stops ANNOTATED: the tab stops in tab order, a radio group by its ticked
# button (its first shown, enabled one when none is ticked).
stops() {
    printf '%s\n' "$1" | awk '$3 == "shown" && $4 == "enabled" {
        if ($5 == "radio") {
            if (!($6 in seen)) { seen[$6] = ++n; at[n] = $1 }
            if ($7 == 1) at[seen[$6]] = $1
        } else if ($5 == "tab" || $5 == "push" || $5 == "check") at[++n] = $1
    } END { for (i = 1; i <= n; i++) print at[i] }'
}

# job_sets: the SET lines of the job printed with the settings now stored.
job_sets() {
    "$host" print "$root" "$work/job${lane-}.prn" --blank > /dev/null 2>&1 < /dev/null &&
        "$host" job "$work/job${lane-}.prn" < /dev/null | grep -o '@PJL SET .*' | grep -v '^@PJL SET JOBNAME'
}
# devmode: the device mode the session left, without the change marks.
devmode() { printf '%s\n' "$out" | sed -n '/device mode/,$p' | sed '1d; s/^\* /  /'; }

# The machine: every option of the printer options' list installed, so that
# the pages offer what each option brings (the overlay stamps of the hard
# disk among them).
out=$("$host" sheet "$root" --device 'answer ok,page 1011,show,ok' 2>&1 < /dev/null) || { echo "device sheet failed: $out"; exit 1; }
steps=$(printf '%s\n' "$out" | awk '$1 == 2164 && / items \[/ { sub(/.* items \[/, ""); sub(/\] selection [0-9-]+$/, "")
    n = split($0, a, /", "/); for (i = 0; i < n; i++) printf ",pick 2164 #%d", i; exit }')
[ -n "$steps" ] || { echo "no options list: $out"; exit 1; }
"$host" sheet "$root" --device "answer ok,page 1011$steps,ok" > /dev/null 2>&1 < /dev/null || { echo "installing the options failed"; exit 1; }

fresh=$work/fresh
cp -r "$root" "$fresh" || exit 1
fresh_job=$(job_sets) || { echo "the fresh job failed"; exit 1; }

# ------------------------------------------------------------------ the units
# units.txt: NAME|MODE|TEMPLATE|OPEN|KIND|CLOSE, KIND page or dialog; OPEN
# the steps that bring it up (a dialog's with its dialog step), CLOSE the
# steps after its own close that confirm the sheet.
units=$work/units.txt
: > "$units"
for mode in prefs device; do
    session "$mode" 'cancel' || true
    pages=$(printf '%s\n' "$out" | sed -n 's/^pages: //p' | grep -o '[0-9][0-9]* "' | tr -d ' "')
    [ -n "$pages" ] || { echo "the $mode sheet lists no pages: $out"; exit 1; }
    for p in $pages; do echo "$p|$mode|$p|page $p|page|ok" >> "$units"; done
done

# opened MODE TEMPLATE OPEN CLOSE DEPTH [BUTTONS]: presses each push button
# of the unit OPEN brings up (its listing first; only BUTTONS when given)
# and adds the dialogs and nested sheets they open; DEPTH 1 looks into
# those dialogs too. A button the unit shows greyed is pressed after the
# first step of the unit's own that enables it (enabling, below).
opened() {
    session "$1" "$3,show,cancel" || true
    base=$(listing 1)
    [ -n "$base" ] || { report "$2" open "nothing listed: $(printf '%s\n' "$out" | grep 'refused\|waits' | head -2)"; return; }
    ann_o=$(annotate "$base" "$2")
    if [ -n "${6-}" ]; then
        buttons=$6
    else
        buttons=$(printf '%s\n' "$ann_o" | awk '$5 == "push" && $3 == "shown" && $4 == "enabled" && $1 > 9 && $1 != 65535 { print $1 }')
        greyed=$(printf '%s\n' "$ann_o" | awk '$5 == "push" && $3 == "shown" && $4 == "disabled" && $1 > 9 && $1 != 65535 { print $1 }')
        [ -z "$greyed" ] || enabling "$@" > "$work/enabled${lane-}.txt"
    fi
    while [ -n "$buttons" ]; do
        steps=$3
        for b in $buttons; do steps="$steps,press $b,show"; done
        session "$1" "$steps,cancel" || true
        # "BUTTON KIND TEMPLATE" for each press played: dialog (it waited),
        # auto (it took the steps after the press), nested (a sheet), file,
        # or none.
        printf '%s\n' "$out" | awk -v unit="$2" '
            function done_() { if (b != "") print b, kind, what; b = "" }
            /^  script: press / { done_(); b = $3; kind = "none"; what = "-"; next }
            /^  script: / { if (b != "" && $2 != "show") done_(); next }
            b != "" && /^  dialog [0-9]+ waits for input/ && kind != "file" { kind = "dialog"; what = $2 }
            b != "" && /^  page shown: / && kind == "none" { kind = "nested"; what = $3 }
            b != "" && /^  page [0-9]+ ".*": [0-9]+ controls$/ && $2 != unit && kind == "none" { kind = "auto"; what = $2 }
            # A refused step ends the session: a press a file dialog took
            # the steps from, or one a dialog open took (not played).
            /^  refused: / { if (b != "" && /file dialog/) { kind = "file"; done_() } b = ""; exit }
            END { done_() }' > "$work/pressed.txt"
        last=''
        while read -r b kind what; do
            last=$b
            case $kind in
            dialog) printf '%s\n' "$what|$1|$what|$3,dialog $what,press $b|dialog|$4" >> "$units"
                    [ "$5" = 1 ] && echo "$what|$1|$what|$3,dialog $what,press $b|ok,$4" >> "$work/inner.txt" ;;
            auto) printf '%s\n' "$what|$1|$what|$3,press $b|dialog|$4" >> "$units"
                  [ "$5" = 1 ] && echo "$what|$1|$what|$3,press $b|ok,$4" >> "$work/inner.txt" ;;
            nested) echo "$1|$what|$3,press $b" >> "$work/nested.txt" ;;
            esac
        done < "$work/pressed.txt"
        # A press that an auto dialog or a file dialog took the steps from
        # ends the session: the buttons after it in a session of their own.
        buttons=$(printf '%s\n' "$buttons" | awk -v last="$last" 'f { print } $1 == last { f = 1 }')
        [ -n "$last" ] || buttons=''
    done
    [ -z "${6-}" ] && [ -n "${greyed-}" ] || return 0
    greyed=''
    while read -r b step; do
        [ -n "$step" ] || continue
        opened "$1" "$2" "$3,$step" "$4" "$5" "$b"
    done <<ENABLED
$(cat "$work/enabled${lane-}.txt")
ENABLED
}

# enabling MODE TEMPLATE OPEN ...: for each button of $greyed, "BUTTON STEP"
# with the first step found that enables it: a click on a check box or a
# radio button of the unit not ticked, or a pick of another entry of one of
# its lists (each list's entries in one session, shown after each pick).
enabling() {
    printf '%s\n' "$ann_o" | awk '$3 == "shown" && $4 == "enabled" {
        if (($5 == "check") || ($5 == "radio" && $7 != 1)) print "click " $1
        else if (($2 == "COMBOBOX" || $2 == "LISTBOX") && $8 > 1) { l = "pick " $1 " #0"; for (i = 1; i < $8; i++) l = l "|pick " $1 " #" i; print l }
    }' | while read -r tries; do
        steps=$3
        oldifs=$IFS IFS='|'
        for t in $tries; do steps="$steps,$t,show"; done
        IFS=$oldifs
        session "$1" "$steps,cancel" || true
        k=0 oldifs=$IFS IFS='|'
        for t in $tries; do
            k=$((k + 1))
            IFS=$oldifs
            for b in $greyed; do
                listing "$k" | awk -v b="$b" '$1 == b && $3 == "shown" && $4 == "enabled" { f = 1 } END { exit !f }' && echo "$b $t"
            done
            IFS='|'
        done
        IFS=$oldifs
    done | awk '!seen[$1]++'
}
: > "$work/inner.txt"
: > "$work/nested.txt"
while IFS='|' read -r name mode tmpl open kind close; do
    [ -n "$name" ] || continue
    opened "$mode" "$tmpl" "$open" "$close" 1
done <<EOF
$(cat "$units")
EOF
while IFS='|' read -r name mode tmpl open close; do
    [ -n "$name" ] || continue
    opened "$mode" "$tmpl" "$open" "$close" 0
done <<EOF
$(cat "$work/inner.txt")
EOF
# A nested sheet's pages: Ctrl+Tab from the page it opens on, round.
while IFS='|' read -r mode first open; do
    steps="$open,page $first" at=$first
    while :; do
        session "$mode" "$steps,show,cancel,cancel" || true
        f=$(focus_of 1)
        [ -n "$f" ] || f=$(stops "$(annotate "$(listing 1)" "$at")" | head -1)
        grep -q "^$at|" "$units" || echo "$at|$mode|$at|$steps|nested|ok,ok" >> "$units"
        steps="$steps,key $f ctrl+tab"
        session "$mode" "$steps,cancel,cancel" || true
        at=$(printf '%s\n' "$out" | sed -n 's/^  page shown: \([0-9]*\) .*/\1/p' | tail -1)
        [ -n "$at" ] && [ "$at" != "$first" ] && ! grep -q "^$at|" "$units" || break
        steps="$open,page $at"
    done
done < "$work/nested.txt"
# The nested sheets' pages open dialogs too.
seen_inner=$(grep -c . "$work/inner.txt")
while IFS='|' read -r name mode tmpl open kind close; do
    [ -n "$name" ] || continue
    opened "$mode" "$tmpl" "$open" "$close" 1
done <<EOF
$(grep '|nested|' "$units")
EOF
while IFS='|' read -r name mode tmpl open close; do
    [ -n "$name" ] || continue
    opened "$mode" "$tmpl" "$open" "$close" 0
done <<EOF
$(tail -n +$((seen_inner + 1)) "$work/inner.txt")
EOF
# The service settings: the service gesture (Ctrl+Shift and a right double
# click) on the version dialog's name, in the printing preferences.
grep '^4027|prefs|' "$units" | head -1 | while IFS='|' read -r name mode tmpl open kind close; do
    echo "1065|prefs|1065|$open,dialog 1065,rclick 3085 ctrl+shift+double|dialog|ok,$close" >> "$units"
done
# Each dialog once, by the first way found.
awk -F'|' '!seen[$3]++' "$units" > "$work/u.txt" && mv "$work/u.txt" "$units"

# States: a unit that shows controls greyed on the fresh machine is walked
# again in each state a step on a page of its sheet enables some of them in.
# Each row of $states names a unit, a page and either a list ("pick LIST":
# each entry picked, and each entry that enables another set of the greyed
# controls gives a unit of its own, TEMPLATE+LIST.ENTRY, opened after that
# pick) or steps (a unit TEMPLATE+IDS opened after them, which must enable
# something). Trying every list and switch of every page so costs minutes;
# these are the ones whose steps enable what a fresh machine greys: the job
# type (1019 asks for each type's data), the colour mode (the stamp's
# colour), the authentication and secure-mode switches (the network key,
# the authentication password typed twice).
# TEMPLATE|PAGE|STEPS
states='1019|1002|pick 2041
1023|1002|pick 2043
4019|4019|click 2985,click 2986
4022|4019|click 2985'
: > "$work/states.txt"
printf '%s\n' "$states" | while IFS='|' read -r s_tmpl s_page s_steps; do
    grep "^$s_tmpl|" "$units" | head -1 | while IFS='|' read -r name mode tmpl open kind close; do
        session "$mode" "$open,show,cancel" || true
        greyed=$(listing 1 | awk '$3 == "shown" && $4 == "disabled" && $2 != "STATIC" && $1 > 9 && $1 != 65535 { print $1 }')
        back=$(cancels "$open")
        # the open route after the page's steps (a page unit's is the page)
        after=$open
        [ "$kind" != page ] || after=''
        case $s_steps in
        pick\ *)
            s_list=${s_steps#pick }
            [ -n "$greyed" ] || { report "$name" state "no control of it is greyed on the fresh machine: take its row out"; continue; }
            session "$mode" "page $s_page,show,cancel" || true
            n=$(listing 1 | awk -v l="$s_list" '$1 == l && / items \[/ { i = $0; sub(/.* items \[/, "", i); sub(/\]( selection -?[0-9]+)?$/, "", i); print split(i, a, /", "/) }')
            [ -n "$n" ] || { report "$name" state "page $s_page lists no entries in $s_list"; continue; } ;;
        *) n=1 ;;
        esac
        e=0
        while [ "$e" -lt "$n" ]; do
            case $s_steps in
            pick\ *)
                # The pick alone first: its alert (a job type that asks for
                # its data) answered OK, as a user who goes on does; a pick
                # that opens the unit itself opens it in the unit's route.
                session "$mode" "page $s_page,answer ok,pick $s_list #$e,show,cancel" || true
                ask=$(printf '%s\n' "$out" | awk '/^  script: pick / { on = 1; next } /^  script: / { on = 0 } on && /^  message box / { print "answer ok,"; exit }')
                if printf '%s\n' "$out" | grep -q "^  dialog $tmpl waits for input"; then
                    route="page $s_page,dialog $tmpl,${ask}pick $s_list #$e" r_back=",cancel"
                else
                    route="page $s_page,${ask}pick $s_list #$e${after:+,$after}" r_back=$back
                fi
                v=$name+$s_list.$e ;;
            *) route="page $s_page,$s_steps${after:+,$after}" r_back=$back
               v=$name+$(printf '%s' "$s_steps" | tr -cs '0-9' '+' | sed 's/^+//; s/+$//') ;;
            esac
            session "$mode" "$route,show$r_back,cancel" || true
            if [ "$(listed 1)" = "$tmpl" ]; then
                on=$(listing 1 | awk -v g=" $(echo $greyed) " '$3 == "shown" && $4 == "enabled" && index(g, " " $1 " ") { printf "%s ", $1 }')
                case $s_steps in
                pick\ *) [ -z "$on" ] || echo "$on|$v|$mode|$tmpl|$route|$kind|$close" ;;
                # steps that enable nothing the unit shows may still change
                # what its OK does (the authentication's password typed
                # twice)
                *) echo "-|$v|$mode|$tmpl|$route|$kind|$close" ;;
                esac
            else
                report "$v" state "'$route' does not bring it up"
            fi
            e=$((e + 1))
        done | awk -F'|' '!seen[$1]++' | cut -d'|' -f2- >> "$work/states.txt"
    done
done
cat "$work/states.txt" >> "$units"

# Answers: a dialog that OK answers with a dialog of its own (a secret typed
# a second time, a confirmation): every edit of each dialog found takes a
# digit, then OK; a dialog that waits after it is a unit of kind
# answer/PARENT, opened by the same steps. Its Cancel leaves its parent
# open when the parent's listing follows.
: > "$work/answers.txt"
while IFS='|' read -r name mode tmpl open kind close; do
    case $kind in dialog) by=ok ;; page) by=apply ;; *) continue ;; esac
    # an OK or Apply may store: each unit from the fresh machine
    from_fresh
    session "$mode" "$open,show,cancel" || true
    types=$(listing 1 | awk '$2 == "EDIT" && $3 == "shown" && $4 == "enabled" && $1 > 9 && $1 != 65535 { printf ",type %s 1", $1 }')
    [ -n "$types" ] || continue
    back=$(cancels "$open")
    session "$mode" "$open$types,$by,show$back,cancel" || true
    d=$(printf '%s\n' "$out" | awk -v by="$by" '$0 == "  script: " by { on = 1; next } /^  script: / { on = 0 } on && /^  dialog [0-9]+ waits for input/ { print $2; exit }')
    [ -n "$d" ] && [ "$d" != "$tmpl" ] || continue
    grep -q "^$d|" "$units" "$work/answers.txt" && continue
    echo "$d|$mode|$d|$open$types,dialog $d,$by|answer/$tmpl|$close" >> "$work/answers.txt"
done <<EOF
$(cat "$units")
EOF
cat "$work/answers.txt" >> "$units"
awk -F'|' -v only=" ${3:-} " 'only == "  " || index(only, " " $3 " ")' "$units" > "$work/u.txt" && mv "$work/u.txt" "$units"
echo "units: $(awk -F'|' '{ printf "%s%s(%s)", (NR > 1 ? " " : ""), $1, $5 }' "$units")"

# ------------------------------------------------------------------ the walks
# walk NAME MODE TEMPLATE OPEN KIND CANCEL: the tab, radio and mnemonic checks in
# one cancelled session.
walk() {
    from_fresh
    session "$2" "$4,show,$6" || true
    base=$(listing 1)
    [ -n "$base" ] && [ "$(listed 1)" = "$3" ] || { report "$1" open "not listed: $(printf '%s\n' "$out" | grep 'refused\|waits' | head -2)"; return; }
    ann=$(annotate "$base" "$3")
    order=$(stops "$ann")
    n=$(printf '%s\n' "$order" | grep -c .)
    [ "$n" -gt 0 ] || { echo "$1: no tab stop"; return; }
    first=$(printf '%s\n' "$order" | head -1)
    last=$(printf '%s\n' "$order" | tail -1)
    [ "$5" != dialog ] || [ "$(focus_of 1)" = "$first" ] || [ "$(printf '%s\n' "$ann" | awk -v f="$(focus_of 1)" '$1 == f { print $6 }')" = "$(printf '%s\n' "$ann" | awk -v f="$first" '$1 == f { print $6 }')" ] ||
        report "$1" tab "opens with the focus on $(focus_of 1), not its first tab stop $first"
    # (the session above may have stored: a refused Apply)
    from_fresh
    # The steps and, for each show, what it must say: "N|WANT|CHECK" with
    # WANT an id, "group:G" (a button of group G), "out" (off the page) or
    # "dialog:D".
    steps=$4,show k=1
    : > "$work/want${lane-}.txt"
    prev=''
    for id in $order; do
        [ -z "$prev" ] || { k=$((k + 1)); steps="$steps,key $prev tab,show"; echo "$k|$id|tab from $prev" >> "$work/want${lane-}.txt"; }
        prev=$id
    done
    k=$((k + 1)); steps="$steps,key $last tab,show"
    if [ "$5" != dialog ]; then echo "$k|out|tab from $last" >> "$work/want${lane-}.txt"; else echo "$k|$first|tab from $last" >> "$work/want${lane-}.txt"; fi
    back=$(printf '%s\n' "$order" | awk '{ a[NR] = $1 } END { for (i = NR; i >= 1; i--) print a[i] }')
    prev=''
    for id in $back; do
        [ -z "$prev" ] || { k=$((k + 1)); steps="$steps,key $prev shift+tab,show"; echo "$k|$id|shift+tab from $prev" >> "$work/want${lane-}.txt"; }
        prev=$id
    done
    k=$((k + 1)); steps="$steps,key $first shift+tab,show"
    if [ "$5" != dialog ]; then echo "$k|out|shift+tab from $first" >> "$work/want${lane-}.txt"; else echo "$k|$last|shift+tab from $first" >> "$work/want${lane-}.txt"; fi
    # radio: each group of two or more shown, enabled buttons, Down round
    # from the ticked one, then Up once.
    groups=$(printf '%s\n' "$ann" | awk '$5 == "radio" && $3 == "shown" && $4 == "enabled" { m[$6] = m[$6] " " $1; if ($7 == 1) t[$6] = $1; c[$6]++; if (!($6 in o)) { o[$6] = ++n; g[n] = $6 } }
        END { for (i = 1; i <= n; i++) if (c[g[i]] > 1) { x = t[g[i]]; if (x == "") x = "-"; print x m[g[i]] } }')
    while read -r ticked members; do
        [ -n "$members" ] || continue
        [ "$ticked" != - ] || ticked=${members%% *}
        at=$ticked
        ring=$(printf '%s\n' $members | awk -v t="$ticked" '{ a[NR] = $1; if ($1 == t) at = NR } END { for (i = 1; i <= NR; i++) print a[(at + i - 1) % NR + 1] }')
        for id in $ring; do
            k=$((k + 1)); steps="$steps,key $at down,show"; echo "$k|$id|down from $at (radio)" >> "$work/want${lane-}.txt"; at=$id
        done
        upto=$(printf '%s\n' $members | awk -v t="$at" '{ a[NR] = $1; if ($1 == t) at = NR } END { print a[(at + NR - 2) % NR + 1] }')
        k=$((k + 1)); steps="$steps,key $at up,show"; echo "$k|$upto|up from $at (radio)" >> "$work/want${lane-}.txt"
    done <<GROUPS
$groups
GROUPS
    # mnemonic: the letters unique; each pressed from a tab stop of its own.
    dup=$(printf '%s\n' "$ann" | awk -v page="$([ "$5" = dialog ] || echo page)" '$3 == "shown" && $9 != "-" { if (page == "page" && $9 == "A") print "A (the frame'"'"'s Apply) on " $1; else if ($9 in s) print $9 " on " s[$9] " and " $1; else s[$9] = $1 }')
    [ -z "$dup" ] || report "$1" mnemonic "a letter marks two controls: $(printf '%s\n' "$dup" | tr '\n' ' ')"
    printf '%s\n' "$ann" | awk -v page="$([ "$5" = dialog ] || echo page)" '
        { n++; id[n] = $1; kind[n] = $5; shown[n] = ($3 == "shown" && $4 == "enabled"); m[n] = $9 }
        END {
            for (i = 1; i <= n; i++) {
                if (!shown[i] || m[i] == "-" || (page == "page" && m[i] == "A")) continue
                if (kind[i] == "label") {
                    for (j = i + 1; j <= n && kind[j] != "label"; j++) if (kind[j] != "other") break
                    if (j > n || kind[j] == "label" || !shown[j]) continue
                    print m[i], id[j], "focus"
                } else if (kind[i] == "check" || kind[i] == "radio") print m[i], id[i], kind[i]
                else if (kind[i] == "push") print m[i], id[i], "push"
            }
        }' > "$work/letters${lane-}.txt"
    while read -r letter target what; do
        from=$last
        [ "$from" != "$target" ] || from=$first
        case $what in
        focus|check|radio)
            k=$((k + 1)); steps="$steps,key $from alt+$letter,show"; echo "$k|$target|alt+$letter ($what) from $from" >> "$work/want${lane-}.txt"
            [ "$what" = focus ] || { [ "$what" = radio ] && tick=1 || tick=toggle; echo "$k|tick:$target:$tick|alt+$letter ticks" >> "$work/want${lane-}.txt"; }
            # a check box turned back, so that what it enables stays so
            [ "$what" != check ] || steps="$steps,key $target alt+$letter" ;;
        push)
            # A button that opens a dialog (found above) opens it by its letter.
            d=$(awk -F'|' -v o="$4" -v b="$target" '$5 != "page" && index($4, o ",") == 1 && $4 ~ ("press " b "$") && $4 !~ /press [0-9]+,.*press/ { print $3; exit }' "$units")
            [ -n "$d" ] || d=$(grep -F "$4,press $target|" "$units" | head -1 | cut -d'|' -f3)
            if [ -n "$d" ] && grep -qF "|$4,dialog $d,press $target|" "$units"; then
                k=$((k + 1)); steps="$steps,key $from alt+$letter,show"; echo "$k|dialog:$d|alt+$letter (button $target) from $from" >> "$work/want${lane-}.txt"
            fi ;;
        esac
    done < "$work/letters${lane-}.txt"
    session "$2" "$steps,$6" || true
    printf '%s\n' "$out" > "$work/walk-$1.txt"
    if printf '%s\n' "$out" | grep -q '^  refused: '; then
        report "$1" session "$(printf '%s\n' "$out" | grep '^  refused: \|bad sheet' | head -1)"
        return
    fi
    # The checks, show by show.
    prev_list=$base
    while IFS='|' read -r at want what; do
        f=$(focus_of "$at") lt=$(listed "$at")
        case $want in
        out) [ -z "$f" ] && [ "$lt" = "$3" ] || report "$1" tab "$what: the focus is on $f, not off the page" ;;
        dialog:*) printf '%s\n' "$out" | grep -q "^  dialog ${want#dialog:} waits for input" || report "$1" mnemonic "$what opened no dialog ${want#dialog:}" ;;
        tick:*)
            t=${want#tick:}; t=${t%%:*} how=${want##*:}
            now=$(listing "$at" | awk -v t="$t" '$1 == t { print $NF }')
            was=$(listing $((at - 1)) | awk -v t="$t" '$1 == t { print $NF }')
            if [ "$how" = 1 ]; then [ "$now" = 1 ] || report "$1" mnemonic "$what $t: not ticked"
            else [ "$now" != "$was" ] || report "$1" mnemonic "$what $t: not turned"; fi ;;
        *)
            case $what in
            *radio*) case $what in *'(radio)') [ "$f" = "$want" ] || report "$1" radio "$what: the focus is on ${f:-none}, not $want"
                     [ "$(listing "$at" | awk -v t="$want" '$1 == t { print $NF }')" = 1 ] || report "$1" radio "$what: $want has the focus but is not ticked" ;;
                     *) [ "$f" = "$want" ] || report "$1" mnemonic "$what: the focus is on ${f:-none}, not $want" ;; esac ;;
            alt*) [ "$f" = "$want" ] || report "$1" mnemonic "$what: the focus is on ${f:-none}, not $want" ;;
            *) if [ "$f" != "$want" ]; then
                   # A radio group is one stop, whichever button has the
                   # focus; Shift+Tab from a ticked button after the group's
                   # first stops at the first, which holds the group's
                   # WS_TABSTOP.
                   from=${what##* }
                   g=$(printf '%s\n' "$ann" | awk -v i="$want" '$1 == i { print $6 }')
                   gf=$(printf '%s\n' "$ann" | awk -v i="$f" '$1 == i { print $6 }')
                   gb=$(printf '%s\n' "$ann" | awk -v i="$from" '$1 == i { print $6 }')
                   [ "$gf" != - ] && [ -n "$gf" ] && { [ "$g" = "$gf" ] || case $what in shift*) [ "$gb" = "$gf" ] ;; *) false ;; esac; } ||
                       report "$1" tab "$what: the focus is on ${f:-none} ($lt), not $want"
               fi ;;
            esac ;;
        esac
    done < "$work/want${lane-}.txt"
    echo "$1: $n tab stops, $(printf '%s\n' "$groups" | grep -c .) radio groups, $(grep -c . "$work/letters${lane-}.txt") letters"
}

# change ANNOTATED: "KEYSTEP|MOUSESTEP" that changes one setting of a
# dialog: the first tab stop a key changes (MOUSESTEP empty where the mouse
# way is the same typing).
change() {
    printf '%s\n' "$1" | awk '$3 == "shown" && $4 == "enabled" {
        if ($2 == "COMBOBOX" && $8 > 1) { s = $7 + 1; k = "down"; if (s >= $8) { s = $7 - 1; k = "up" } print "key " $1 " " k "|pick " $1 " #" s; done = 1; exit }
        if ($5 == "check") { print "key " $1 " space|click " $1; done = 1; exit }
        if ($5 == "radio") { if (!($6 in first)) first[$6] = $1; if ($7 == 1) { r[$6] = $1; order[++n] = $6 } else if ($6 in r && !($6 in after)) after[$6] = $1 }
        if ($2 == "EDIT" && $5 == "tab" && edit == "") edit = "key " $1 " 1|"
    } END {
        if (done) exit
        # a group: Down from the ticked button to the next, round
        for (i = 1; i <= n; i++) { g = order[i]; x = (g in after) ? after[g] : first[g]; if (x != r[g]) { print "key " r[g] " down|click " x; exit } }
        if (edit != "") print edit
    }'
}

# keys NAME MODE TEMPLATE OPEN CLOSE: Esc and Enter after a change by key,
# against the fresh machine and the same change by mouse.
keys() {
    cancel=cancel,$(printf '%s' "$5" | sed 's/ok/cancel/g')
    from_fresh
    session "$2" "$4,show,$cancel" || true
    printf '%s\n' "$out" > "$work/keys-$1.txt"
    base=$(listing 1)
    [ "$(listed 1)" = "$3" ] || return
    ann=$(annotate "$base" "$3")
    focus=$(stops "$ann" | head -1)
    c=$(change "$ann")
    bykey=${c%%|*} bymouse=${c#*|} then=$4
    [ -z "$bykey" ] || then="$4,$bykey"
    # escape
    session "$2" "$then,show,key $focus escape,show,$5" ||
        { report "$1" escape "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    [ "$(listed 2)" != "$3" ] || report "$1" escape "the dialog stayed open"
    session "$2" "$4,show,$cancel" || true
    [ "$(listing 1)" = "$base" ] || report "$1" escape "the next session shows the dialog otherwise than the fresh machine: $(printf '%s\n%s\n' "$base" "$(listing 1)" | sort | uniq -u | head -4 | tr '\n' ' ')"
    job=$(job_sets)
    # A unit opened in a state of its own: against the job its Cancel
    # leaves, with nothing changed.
    want=$fresh_job
    case $1 in *+*)
        from_fresh
        session "$2" "$4,cancel,$5" || true
        want=$(job_sets)
        from_fresh
        session "$2" "$then,show,key $focus escape,show,$5" || true ;;
    esac
    [ "$job" = "$want" ] || report "$1" escape "the job is not the one Cancel leaves: $(printf '%s\n%s\n' "$want" "$job" | sort | uniq -u | tr '\n' ' ')"
    # enter
    from_fresh
    session "$2" "$then,show,key $focus return,show,$5" ||
        { report "$1" enter "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    changed=$(listing 1)
    # The next session opens a unit of a state of its own as its template's
    # first unit is opened: the state is what was stored (a switch's click
    # played again would turn it back).
    again=$4
    case $1 in *+*) again=$(awk -F'|' -v t="$3" '$1 == t { print $4; exit }' "$units") ;; esac
    [ -n "$again" ] || again=$4
    # An alert or a confirmation (a message box, a dialog of its own) that
    # answers Enter: said; nobody answered it, so nothing is checked after.
    box=$(printf '%s\n' "$out" | sed -n '/script: key [0-9]* return/,$p' | grep -m1 '^  message box\|^  dialog [0-9]* waits for input' | sed 's/ (caption.*//; s/: it waited.*//')
    if [ -n "$box" ]; then
        echo "$1: Enter after '$bykey' answered by ${box#  }"
        return
    fi
    [ "$(listed 2)" != "$3" ] || { report "$1" enter "the dialog stayed open without an alert"; return; }
    dm=$(devmode)
    session "$2" "$again,show,$cancel" || true
    [ "$(listing 1)" = "$changed" ] || report "$1" enter "the next session shows otherwise than '$bykey' left: $(printf '%s\n%s\n' "$changed" "$(listing 1)" | sort | uniq -u | head -4 | tr '\n' ' ')"
    job=$(job_sets)
    [ "$changed" != "$base" ] || echo "$1: '$bykey' changed nothing shown"
    # the same change by mouse
    [ -n "$bymouse" ] || { echo "$1: Esc and Enter after '$bykey'"; return; }
    from_fresh
    session "$2" "$4,$bymouse,ok,$5" || { report "$1" mouse "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    [ "$(devmode)" = "$dm" ] || report "$1" mouse "'$bymouse' and OK left another device mode than '$bykey' and Enter: $(printf '%s\n%s\n' "$dm" "$(devmode)" | sort | uniq -u | head -4 | tr '\n' ' ')"
    [ "$(job_sets)" = "$job" ] || report "$1" mouse "'$bymouse' and OK gave another job than '$bykey' and Enter"
    echo "$1: Esc and Enter after '$bykey', the mouse's '$bymouse' alike"
}

# is_page TEMPLATE: answers 0 when the template is a page of a sheet.
is_page() { awk -F'|' -v t="$1" '$3 == t && $5 == "page" { f = 1 } END { exit !f }' "$units"; }

# answer NAME MODE TEMPLATE OPEN CLOSE PARENT: a dialog its parent's OK (or
# a page's Apply) answers with. After a change by key: Esc closes it and its
# parent stays open, as its Cancel leaves it; Enter presses its OK, after
# which its parent is gone too, and the same change by mouse and OK gives
# the same job.
answer() {
    back=$(printf '%s' "$5" | sed 's/ok/cancel/g')
    is_page "$6" || back="cancel,$back"
    from_fresh
    session "$2" "$4,show,cancel,$back" || true
    [ "$(listed 1)" = "$3" ] || { report "$1" open "not listed: $(printf '%s\n' "$out" | grep 'refused\|waits' | head -2)"; return; }
    ann=$(annotate "$(listing 1)" "$3")
    focus=$(stops "$ann" | head -1)
    c=$(change "$ann")
    bykey=${c%%|*} bymouse=${c#*|} then=$4
    [ -z "$bykey" ] || then="$4,$bykey"
    [ -n "$bymouse" ] || bymouse=$bykey
    # OK by mouse: its default button (Yes where it has no OK)
    okb=$(styles "$3" | awk '$3 ~ /BS_DEFPUSHBUTTON/ { print $1; exit }')
    case ${okb:-1} in 1) okb=ok ;; *) okb="press $okb" ;; esac
    from_fresh
    session "$2" "$then,key $focus escape,show,$back" || { report "$1" escape "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    [ "$(listed 1)" = "$6" ] || report "$1" escape "Esc left ${6}'s place to $(listed 1)"
    # the sheet cancelled after its Esc: nothing stored, the next session
    # shows the parent as the fresh machine does and the job is the fresh one
    popen=$(awk -F'|' -v t="$6" '$1 == t { print $4; exit }' "$units")
    session "$2" "$popen,show,$back" || true
    now=$(listing 1)
    job=$(job_sets)
    from_fresh
    session "$2" "$popen,show,$back" || true
    [ "$now" = "$(listing 1)" ] || report "$1" escape "after Esc and the sheet's Cancel the next session shows $6 otherwise than the fresh machine: $(printf '%s\n%s\n' "$now" "$(listing 1)" | sort | uniq -u | head -4 | tr '\n' ' ')"
    [ "$job" = "$fresh_job" ] || report "$1" escape "after Esc and the sheet's Cancel the job is not the fresh one: $(printf '%s\n%s\n' "$fresh_job" "$job" | sort | uniq -u | tr '\n' ' ')"
    from_fresh
    session "$2" "$then,key $focus return,show,$5" || { report "$1" enter "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    # it closed, and its parent with it (a page stays: Apply keeps the sheet)
    case $(listed 1) in "$3") report "$1" enter "Enter left it open" ;; "$6") is_page "$6" || report "$1" enter "Enter left $6 open" ;; esac
    job=$(job_sets)
    from_fresh
    session "$2" "$4${bymouse:+,$bymouse},$okb,$5" || { report "$1" mouse "$(printf '%s\n' "$out" | grep '^  refused\|bad sheet' | head -1)"; return; }
    [ "$(job_sets)" = "$job" ] || report "$1" mouse "'${bymouse:-OK}' and OK gave another job than '${bykey:-}' and Enter"
    echo "$1: Esc back to $6, Enter after '$bykey' and the mouse alike"
}

# Two lanes, each on a machine root of its own, the units dealt out.
for lane in 1 2; do
    ( root=$work/lane$lane
      awk -v l="$lane" 'NR % 2 == l % 2' "$units" | while IFS='|' read -r name mode tmpl open kind close; do
          cancel=$(printf '%s' "$close" | sed 's/ok/cancel/g')
          case $kind in
          dialog) cancel="cancel,$cancel" ;;
          # its Cancel leaves its parent open
          answer/*) cancel="cancel,$cancel"
                    is_page "${kind#answer/}" || cancel="cancel,$cancel" ;;
          esac
          case $kind in
          answer/*) walk "$name" "$mode" "$tmpl" "$open" dialog "$cancel"
                    answer "$name" "$mode" "$tmpl" "$open" "$close" "${kind#answer/}" ;;
          *) walk "$name" "$mode" "$tmpl" "$open" "$kind" "$cancel"
             [ "$kind" != dialog ] || keys "$name" "$mode" "$tmpl" "$open" "$close" ;;
          esac
      done ) > "$work/lane$lane.log" 2>&1 &
done
wait
cat "$work/lane1.log" "$work/lane2.log"

# Every dialog template of the sample walked, or named here with the reason
# the sweep cannot reach it: TEMPLATES|reason, or MODEL:TEMPLATES|reason for
# the model whose description file is named so (QUMA_MODEL) alone.
unwalked='4001 4002 4003 4007 4008 4009 4015|a file dialog: the system'"'"'s own dialog round the driver'"'"'s template; the sheets answer it by file steps and its keys are the system'"'"'s
4006|the wait dialog shown while the printer is queried: it takes no input
4029|the disk limit the service settings'"'"' OK asks for once their disk function is on: the sample'"'"'s service list 2817 offers no function
1015 1025 1030 1031 1033 1042 1043 4004 4012 4014 4024 4034|no control, rule or action of the sample opens it
QMSMALL.QPD:1038 4010 4011|the monochrome model shows no colour balance page and no colour matching'
for f in "$src"/common/data/dialogs/*.dlg; do
    t=$(basename "$f" .dlg)
    [ -z "${3:-}" ] || case " $3 " in *" $t "*) ;; *) continue ;; esac
    walked=$(awk -F'|' -v t="$t" '$3 == t { f = 1 } END { print f + 0 }' "$units")
    why=$(printf '%s\n' "$unwalked" | awk -F'|' -v t="$t" -v m="$(basename "${QUMA_MODEL-}")" '{
        k = $1; if (k ~ /:/) { if (substr(k, 1, index(k, ":") - 1) != m) next; k = substr(k, index(k, ":") + 1) }
        if (index(" " k " ", " " t " ")) { print $2; exit } }')
    if [ "$walked" = 1 ] && [ -n "$why" ]; then echo "NOTE: $t is walked: take it out of the unwalked rows ($why)"
    elif [ "$walked" = 0 ] && [ -z "$why" ]; then report "$t" reach "no way the sweep knows opens it, and no reason is given"
    elif [ "$walked" = 0 ]; then echo "not walked: $t ($why)"; fi
done

[ ! -s "$work/failed" ] || fail=1
printf '%s\n' "$known" | while IFS='|' read -r k_unit k_check k_why; do
    [ -n "$k_unit" ] || continue
    # (a row of a unit this model does not have says nothing)
    awk -F'|' -v t="${k_unit%%[!0-9]*}" '$3 == t { f = 1 } END { exit !f }' "$units" || continue
    grep -qxF "$k_unit|$k_check" "$met" || echo "NOTE: no case meets the known row '$k_unit|$k_check' ($k_why): take it out"
done
exit $fail
