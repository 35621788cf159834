#!/bin/sh
# Stamps as a user keeps them: a preset saved with a stamp brings back that
# stamp by its name after an earlier stamp was deleted (the entries move up
# a place), and prints none once its stamp is gone; a stamp dialog's OK
# without a name, or a text stamp's without its text, is refused with a
# message and adds nothing; a stamp edited with OK comes back as the user
# left it in the next session's Edit, whether the stamps are on or off
# (off, the job still prints no stamp), and one edited then cancelled
# keeps what it had.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# listed WHAT LINE: a line of the output in $out.
listed() {
    printf '%s\n' "$out" | grep -qF -- "$2" || { echo "$1: no '$2' in: $out"; fail=1; }
}

add='dialog 1022,press 2091,type 2310'
sheet --doc "page 1003,$add Alpha,type 2312 AAA,ok,$add Beta,type 2312 BBB,ok,$add Gamma,type 2312 GGG,ok,pick 2089 Beta,click 2088,page 1001,press 2003,press 11111,clear 2452,type 2452 Marked,ok,ok" ||
    exit 1
expect 'preset saved' qdmFuncSelectWaterMark 1 qdmWmID 6

# Alpha deleted: Beta moves to entry 5, where the preset finds it by name.
sheet --doc 'page 1003,pick 2089 Alpha,answer ok,press 2406,ok' || exit 1
if sheet --doc 'page 1002,pick 2036 Standard,pick 2036 Marked,page 1003,show,ok'; then
    expect 'after an earlier stamp was deleted' qdmFuncSelectWaterMark 1 qdmWmID 5
    listed 'after an earlier stamp was deleted' ' 2089 COMBOBOX   shown  enabled  "Beta" items ["Confidential", "Copy", "Draft", "Urgent", "Final", "Beta", "Gamma"] selection 5'
fi

# Beta deleted: no entry holds the preset's stamp, which is switched off.
sheet --doc 'page 1003,pick 2089 Beta,answer ok,press 2406,ok' || exit 1
if sheet --doc 'page 1002,pick 2036 Standard,page 1003,click 2088,page 1002,pick 2036 Marked,ok'; then
    expect 'after its stamp was deleted' qdmFuncSelectWaterMark 0 qdmWmID 0
fi

# OK refused: each case a dialog, what the user typed and the message; the
# dialog stays open and the stamp list keeps its six entries.
count() { grep -i '^StampCount=' "$root/C/_quma/"*.ini | head -n 1 | cut -d= -f2 | tr -d '\r'; }
before=$(count)
while IFS='|' read -r what script message; do
    out=$("$host" sheet "$root" --doc "page 1003,$script,answer ok,ok,show,cancel" 2>&1)
    listed "$what" "message box \"$message\""
    printf '%s\n' "$out" | sed -n '/message box "'"$message"'"/,$p' | grep -q '^  page 10[0-9][0-9] "' ||
        { echo "$what: the dialog did not stay open: $out"; fail=1; }
done <<'CASES'
text stamp without a name|dialog 1022,press 2091,type 2312 XXX|Enter a name for the stamp.
text stamp without its text|dialog 1022,press 2091,type 2310 Delta|Enter the text the stamp prints.
image stamp without a name|dialog 1023,press 2092|Enter a name for the stamp.
CASES
[ "$(count)" = "$before" ] || { echo "a refused stamp was kept: StampCount $(count), was $before"; fail=1; }

# The first stamp, "Confidential" in Arial, edited on a fresh machine's
# preferences: the font list's next family (Courier New) taken by keys or
# by mouse, with the stamps off or on, or picked and cancelled. The next
# session's Edit shows the stamp's name, text and the font its dialog was
# left with; the job prints the stamp only while the stamps are on.
# Cases: what|first session|font shown next|job lines|texts no job line holds
fresh=$work/fresh
install_root "$fresh" || exit 1
"$host" sheet "$fresh" --prefs cancel > /dev/null 2>&1 || { echo "the fresh machine's first session failed"; exit 1; }
edit='page 1003,dialog 1022,press 2090'
while IFS='|' read -r what script font want absent; do
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    prefs "$script" < /dev/null || continue
    out=$("$host" sheet "$root" --prefs "$edit,show,cancel,cancel" 2>&1 < /dev/null)
    for line in ' 2310 EDIT       shown  enabled  "Confidential"' ' 2312 EDIT       shown  enabled  "CONFIDENTIAL"' \
        " 2314 COMBOBOX   shown  enabled  \"$font\""; do
        listed "$what: the next session's Edit" "$line"
    done
    "$host" print "$root" "$work/job.prn" --blank > /dev/null 2>&1 < /dev/null || { echo "$what: print failed"; fail=1; continue; }
    header=$("$host" job "$work/job.prn") || { fail=1; continue; }
    set_lines_ok "$what" "$want" "$absent" || fail=1
done <<CASES
off, by keys|$edit,key 2314 down,show,key 2314 return,ok|Courier New||WMK
off, by mouse|$edit,pick 2314 #1,ok,ok|Courier New||WMK
on, by keys|page 1003,click 2088,dialog 1022,press 2090,key 2314 down,show,key 2314 return,ok|Courier New|WMK = ON;WMKTEXT = "CONFIDENTIAL";WMKFONT = "Courier New"|
on, by mouse|page 1003,click 2088,dialog 1022,press 2090,pick 2314 #1,ok,ok|Courier New|WMK = ON;WMKTEXT = "CONFIDENTIAL";WMKFONT = "Courier New"|
off, cancelled|$edit,pick 2314 #1,cancel,ok|Arial||WMK
CASES
exit $fail
