#!/bin/sh
# The presets and the copies as a user has them through qumahost sheet,
# checked in the device mode each sheet leaves: on the presets page only a
# pick in the preset list applies a preset, every setting it holds (the
# source tray, media type and output tray too, but a locked one), and the
# paper, copies and orientation changed after it are kept; a change of the
# copies alone drops the selected preset; after a preset is saved and then
# changed on other pages, the lists show none selected and a pick of it
# brings it back, its colour, trays and media through to the job; the
# copies field never hands on 0 or an empty field.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
. "$(dirname "$0")/../support/sheet_checks.sh"
fail=0

# listed SCRIPT-NAME LINE: a line of a show step in $out.
listed() {
    printf '%s\n' "$out" | grep -qF -- "$2" || { echo "$1: no '$2' in: $out"; fail=1; }
}

# The standard preset's paper, as a pick of it alone gives it.
sheet --doc 'page 1001,pick 2001 #0,ok' || exit 1
standard_paper=$(field "$out" dmPaperSize)
[ "$(field "$out" qdmPresetNo)" = 0 ] || { echo "a pick of the standard preset did not select it: $out"; fail=1; }

# A pick in the preset list applies the preset, its source tray too, over
# the tray and paper picked before it.
if sheet --doc 'page 1001,pick 2007 Tray 1,pick 2017 A5,pick 2001 #0,show,ok'; then
    expect 'pick after changes' dmPaperSize "$standard_paper" qdmPresetNo 0
    listed 'pick after changes' ' 2007 COMBOBOX   shown  enabled  "Auto Select"'
fi

# Changes after the pick are the user's: kept, and the preset dropped.
if sheet --doc 'page 1001,pick 2001 #0,pick 2017 A5,clear 2029,type 2029 5,click 2027,show,ok'; then
    expect 'changes after a pick' dmPaperSize 11 dmCopies 5 dmOrientation 2 qdmPresetNo -1
    listed 'changes after a pick' ' 2017 COMBOBOX   shown  enabled  "A5"'
    listed 'changes after a pick' ' 2029 EDIT       shown  enabled  "5"'
    listed 'changes after a pick' ' 2001 LISTBOX    shown  enabled  "" items ["PresetList0"] selection -1'
fi

# Presets store the copies: a change of them alone (the spin, which
# applies nothing) drops the preset; the basic page's list shows none.
if sheet --doc 'page 1001,pick 2001 #0,scroll 2030 SB_LINEUP,page 1002,show,ok'; then
    expect 'copies alone' dmCopies 2 qdmPresetNo -1
    listed 'copies alone' ' 2036 COMBOBOX   shown  enabled  "" items ["Standard"] selection -1'
fi

# A preset saved, then changed on other pages: the basic page's list shows
# no preset, and a pick of it restores its paper (Letter, the new printer's
# on this machine) and pages per sheet.
# Visiting every page without a change keeps it selected.
save='page 1001,press 2003,press 11111,clear 2452,type 2452 Report,ok'
change='page 1002,pick 2017 A3,page 1003,pick 2083 #1,page 1002'
if sheet --doc "$save,$change,show,ok"; then
    expect 'changes after the save' dmPaperSize 8 qdmNUPType 1 qdmPresetNo -1
    listed 'changes after the save' ' 2036 COMBOBOX   shown  enabled  "" items ["Standard", "Report"] selection -1'
fi
# A change on the edit page drops the preset: its list and the name edits
# of the edit and finishing pages are empty.
if sheet --doc 'page 1003,pick 2083 #1,show,page 1004,show,ok'; then
    listed 'n-up changed' ' 2078 COMBOBOX   shown  enabled  "" items ["Standard", "Report"] selection -1'
    listed 'n-up changed' ' 2389 EDIT       shown  enabled  ""'
    listed 'n-up changed' ' 2390 EDIT       shown  enabled  ""'
fi
visit='page 1003,page 1004,page 1005,page 1006,page 1010,page 4023,page 1001'
if sheet --doc "page 1001,pick 2001 #1,$change,pick 2036 Report,show,$visit,show,ok"; then
    expect 'Report picked again' dmPaperSize 1 qdmNUPType 0 qdmPresetNo 1
    listed 'Report picked again' ' 2036 COMBOBOX   shown  enabled  "Report" items ["Standard", "Report"] selection 1'
    listed 'Report picked again' ' 2001 LISTBOX    shown  enabled  "" items ["PresetList0", "PresetList1"] selection 1'
fi
# A query of the printer that fails (the sample printer does not answer)
# changes nothing of the preset: it stays selected.
if sheet --doc 'page 1001,pick 2001 #1,page 1010,answer ok,press 2112,ok'; then
    expect 'failed printer query' qdmPresetNo 1
fi

# A preset brings back its colour: saved with Colour and A3, then picked in
# the basic page's preset list from Black and white and Letter, the page
# shows Colour again and the job prints in colour.
save='page 1002,pick 2062 Colour,pick 2017 A3,page 1001,press 2003,press 11111,clear 2452,type 2452 Colour A3,ok'
if prefs "$save,ok" && prefs 'page 1002,pick 2062 Black and white,pick 2017 Letter,ok' &&
    prefs 'page 1002,pick 2036 Colour A3,show,ok'; then
    expect 'colour preset picked' dmColor 2 dmPaperSize 8
    listed 'colour preset picked' ' 2062 COMBOBOX   shown  enabled  "Colour"'
    "$host" print "$root" "$work/colour.job" --pages 1 > /dev/null &&
        "$host" job "$work/colour.job" | grep -qF '@PJL SET COLORMODE = COLOR' ||
        { echo "colour preset picked: the job has no COLORMODE = COLOR"; fail=1; }
fi

# A preset brings back its source tray, media type and output tray: saved
# with Tray 1, Thick paper and the face-up tray, then picked in the basic
# page's preset list from Auto Select, Plain paper and the standard tray,
# the page shows the preset's, the job sends them (their commands in the
# sample's description file) and the next session shows them. With the
# source tray locked at Auto Select, the pick brings back the media and the
# output tray and the tray stays as locked.
trays='page 1001,pick 2017 Letter,pick 2007 Tray 1,pick 2009 Thick paper,pick 2011 Face-up tray'
plain='page 1001,pick 2007 Auto Select,pick 2009 Plain paper,pick 2011 Standard tray,ok'
lock_tray='page 4019,dialog 4031,press 3981,click 3141,answer ok,ok,ok'
tray_lists() {
    listed "$1" " 2007 COMBOBOX   shown  $2 \"$3\""
    listed "$1" ' 2009 COMBOBOX   shown  enabled  "Thick paper"'
    listed "$1" ' 2011 COMBOBOX   shown  enabled  "Face-up tray"'
}
tray_job() {
    "$host" print "$root" "$work/$2.job" --pages 1 > /dev/null && "$host" job "$work/$2.job" > "$work/$2.txt" ||
        { echo "$1: no job"; fail=1; return; }
    for line in "@PJL SET MEDIASOURCE = $3" '@PJL SET MEDIATYPE = THICK' '@PJL SET OUTBIN = FACEUP'; do
        grep -qF "$line" "$work/$2.txt" || { echo "$1: the job has no $line"; fail=1; }
    done
}
if prefs "$trays,press 2003,press 11111,clear 2452,type 2452 Trays,ok,ok" && slot=$(field "$out" qdmPresetNo) &&
    prefs "$plain" && prefs "page 1001,pick 2001 #$slot,show,ok"; then
    expect 'trays preset picked' qdmPresetNo "$slot"
    tray_lists 'trays preset picked' 'enabled ' 'Tray 1'
    tray_job 'trays preset picked' trays TRAY1
    prefs 'page 1001,show,ok' && tray_lists 'trays preset, next session' 'enabled ' 'Tray 1'
fi
if prefs "$plain"; then
    if ! "$host" sheet "$root" --device "$lock_tray" > "$work/lock.txt" 2>&1; then
        echo "the tray lock was not set: $(cat "$work/lock.txt")"; fail=1
    elif prefs "page 1001,pick 2001 #$slot,show,ok"; then
        tray_lists 'trays preset picked, tray locked' disabled 'Auto Select'
        tray_job 'trays preset picked, tray locked' locked AUTO
    fi
fi

# A new printer's settings and its standard preset hold the paper and unit
# of the machine's locale (a country code starting with 1, 2 or 5: Letter
# and 0.01 inch; any other: A4 and 0.1 mm), each on a machine of its own
# (Mexico's locale, 2058, one the stand-in's locale table lacks):
# the basic page selects the standard preset over that paper, a pick of the
# preset changes nothing the sheet leaves, and a job prints that paper.
# country|locale id|paper listed|dmPaperSize|qdmDspUnit|job header line
locale_cases='1|1033|Letter|1|1|@PJL SET PAPER = LETTER
44|2057|A4|9|0|@PJL SET PAPER = A4
52|2058|Letter|1|1|@PJL SET PAPER = LETTER'
devmode_lines() { printf '%s\n' "$1" | grep -E '^[* ] +[0-9]+ +[A-Za-z]'; }
printf '%s\n' "$locale_cases" | {
    while IFS='|' read -r country lcid paper code unit header; do
        root=$work/country$country
        mkdir -p "$root" && printf '[machine]\nCountry=%s\nLCID=%s\n' "$country" "$lcid" > "$root/profile.ini"
        "$host" install "$root" > /dev/null || { echo "install for country $country failed"; fail=1; continue; }
        sheet --doc 'page 1002,show,ok' || continue
        expect "country $country" dmPaperSize "$code" qdmPresetNo 0 qdmDspUnit "$unit"
        listed "country $country" ' 2036 COMBOBOX   shown  enabled  "Standard" items ["Standard"] selection 0'
        listed "country $country" " 2017 COMBOBOX   shown  enabled  \"$paper\""
        fresh=$(devmode_lines "$out")
        if sheet --doc 'page 1001,pick 2001 #0,page 1002,show,ok'; then
            listed "country $country, preset picked" " 2017 COMBOBOX   shown  enabled  \"$paper\""
            [ "$(devmode_lines "$out")" = "$fresh" ] ||
                { echo "country $country: the preset's pick changed the settings: $out"; fail=1; }
        fi
        "$host" print "$root" "$work/country$country.job" --pages 1 > /dev/null &&
            "$host" job "$work/country$country.job" | grep -qF "$header" ||
            { echo "country $country: the job has no '$header'"; fail=1; }
    done
    exit $fail
} || fail=1

# The copies field: 0 or an empty field never leaves the sheet; the field
# goes back to the last good number when the focus leaves, and OK with the
# field still focused keeps that number.
# script|copies|the field once the focus left ("" when it keeps the focus)
copies_cases='clear 2029,type 2029 7,focus 2017,clear 2029,type 2029 0,focus 2017,show|7|"7"
clear 2029,type 2029 7,focus 2017,clear 2029,focus 2017,show|7|"7"
clear 2029,type 2029 0,focus 2017,show|1|"1"
clear 2029,type 2029 3,focus 2017,clear 2029,type 2029 0|3|
clear 2029|1|
clear 2029,type 2029 999|999|'
printf '%s\n' "$copies_cases" | {
    while IFS='|' read -r script copies shown; do
        sheet --doc "page 1001,$script,ok" || continue
        expect "$script" dmCopies "$copies"
        [ -z "$shown" ] || listed "$script" " 2029 EDIT       shown  enabled  $shown"
    done
    exit $fail
} || fail=1
exit $fail
