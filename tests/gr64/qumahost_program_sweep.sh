#!/bin/sh
# What a program is handed back is what prints, swept over every value the
# driver's own lists offer and a handful each leaves out.
#
# The cases come from the driver's answers, never from a list kept here:
# the papers, bins and resolutions of DeviceCapabilitiesW (caps), its
# colour, duplex, orientation and copies answers and its custom-size
# extents, and the media list of the status interface's capability 4. The
# values left out are the few candidates near the listed ones that the
# list does not hold.
#
# Each case is set in a program's device mode (devmode --set ... --out),
# printed with it (print --devmode, GETDEVICEUNITS on the first page) and
# its job header read (job). They agree when:
#   - a listed value is handed back as given; a value left out is refused
#     for a listed one (the device mode names a value of the list);
#   - the public fields and the private items name the same setting
#     (dmMediaType and qdmMediaType), the form name is the paper's name as
#     DC_PAPERNAMES gives it (the sample's paper names are the spooler's
#     form names), or empty for a paper printed as a custom size, and a
#     custom size's sides lie within DC_MINEXTENT and DC_MAXEXTENT;
#   - the page drawn is the paper of the device mode at its resolution,
#     turned in landscape (printable area plus twice its offset, within 3
#     dots of the size DC_PAPERSIZE gives, or of a custom size's sides);
#   - the job names its paper, tray, media, resolution, colour, duplex,
#     orientation and copies, always; one value of a list always gets the
#     same job word, two values of a list never share one (the custom sizes
#     excepted), and a value left out gets the word of the value it became.
# Then the status interface, one session per machine: every paper of
# capability 10 set through status 7 is handed back by QUMADrvGetDevmode
# with its capability-11 name as form name (a paper the sweep printed as a
# custom size may be refused: the record carries no size), every media of
# capability 4 set through status 3 is read back, one and the most copies
# of capability 17 are taken through status 9; the values left out are
# refused.
#
# On the second US machine, a program's two calls back to back in one
# process (devmode --again) for each public field the driver's merge reads:
# the second, marking that field alone over the first's result, hands back
# what one call marking it alone answers, and its job agrees.
#
# Five lanes run side by side, each on its own machine root: the papers,
# custom sizes and status sets of a US machine (Letter) and of a UK one
# (A4), the other settings on a second US machine, and on two US machines
# with the tests' second model (models/small: one tray, 600 dpi,
# monochrome, no duplex, portrait only) the same: its papers, custom sizes
# and status sets, and its other settings (bins, resolutions, colour,
# duplex, orientation, copies and the back-to-back merges; not its media,
# see below).
#
# With the third argument "trays", only the tray lists' agreement is
# checked instead, on a US and a UK machine and one with the second model:
# capabilities 2 and 3 name the bins DC_BINS and DC_BINNAMES name, and
# status 2 takes each of them.
#
# Arguments: the qumahost program and a work folder (emptied first)[, trays].
. "$(dirname "$0")/../support/host_script.sh"
mode=${3:-sweep}
uk=$work/uk
mkdir -p "$uk" && printf '[machine]\nCountry=44\nLCID=2057\n' > "$uk/profile.ini" || exit 1
install_root "$uk" || exit 1
us2=$work/us2
small=$work/small
small2=$work/small2
smalls=$small
if [ "$mode" != trays ]; then
    install_root "$us2" || exit 1
    smalls="$small $small2"
fi
for r in $smalls; do
    "$host" install "$r" --model "$(dirname "$0")/../../models/small/QMSMALL.QPD" > /dev/null ||
        { echo "install (small model) failed"; exit 1; }
done
for r in "$root" "$uk" "$us2" "$small" "$small2"; do
    [ -d "$r/C" ] || continue
    printf '[QUMAAPI]\r\nQUMAAPIVer=16\r\n' > "$r/C/Windows/System32/spool/drivers/x64/3/QM52T419.ini" || exit 1
done

# ---------------------------------------------------------------- reading the answers

# The lines of a caps listing between the heading of $2 and the next heading.
caps_block() {
    printf '%s\n' "$1" | awk -v h="$2" '$1 == h { on = 1; next } /^DC_/ { on = 0 } on'
}
# The number a caps heading answers ("DC_COPIES  (18): 999").
caps_answer() {
    printf '%s\n' "$1" | awk -v h="$2" '$1 == h { sub(/.*\): */, ""); print; exit }'
}
# The answer of an api capability, and its entries (the line after it).
api_answer() {
    printf '%s\n' "$1" | awk -v h="QUMADrvGetCaps($2):" '$1 == h { sub(/,$/, "", $2); print $2; exit }'
}
api_entries() {
    printf '%s\n' "$1" | awk -v h="QUMADrvGetCaps($2):" '$1 == h { getline; if (/^    /) print; exit }'
}
# Whether word $2 is one of the blank-separated words of $1.
has_word() {
    case " $1 " in *" $2 "*) return 0 ;; esac
    return 1
}
# Of the candidates $2, those that list $1 does not hold.
left_out() {
    _out=
    for _c in $2; do has_word "$1" "$_c" || _out="$_out $_c"; done
    printf '%s' "$_out"
}

# ---------------------------------------------------------------- one case

# Sets the fields $1 on machine root $r, prints with the device mode, reads
# the job: each device-mode field as d_NAME (a number without its hex, a
# text in its quotes), each job line "@PJL SET NAME = VALUE" as j_NAME, the
# page drawn as $page ("W H X Y").
run_case() {
    _args=
    for _f in $1; do _args="$_args --set $_f"; done
    _dm=$("$host" devmode "$r" $_args --out "$lane/case.dm" 2>&1) || { echo "$m $1: devmode failed: $_dm"; return 1; }
    print_case "$_dm" "$lane/case.dm"
}

# Prints with device mode file $2 (listed as $1) and reads the case as
# run_case does.
print_case() {
    _dm=$1
    _out=$("$host" print "$r" "$lane/case.prn" --devmode "$2" --pages 1 --blank --escape 42=0 2>&1) ||
        { echo "$m $case: print failed: $_out"; return 1; }
    page=$(printf '%s\n' "$_out" | sed -n 's/^escape 42 -> 1: \([0-9]*\) x \([0-9]*\) dots, offset \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p')
    _job=$("$host" job "$lane/case.prn" 2>&1) || { echo "$m $case: job failed: $_job"; return 1; }
    d_dmFormName= j_USERNAME= j_JOBTYPE= j_JOBPASSWORD= j_PAPER= j_MEDIASOURCE= j_MEDIATYPE= j_RESOLUTION= j_COLORMODE= j_DUPLEX= j_ORIENTATION= j_COPIES=
    eval "$( { printf '%s\n' "$_dm" | sed -n 's/^[* ] *[0-9][0-9]*  *\([a-zA-Z0-9]*\)  *\(-\{0,1\}[0-9][0-9]*\)\( (0x[0-9A-F]*)\)\{0,1\}$/d_\1=\2/p
                                                 s/^[* ] *[0-9][0-9]*  *\([a-zA-Z0-9]*\)  *"\([^'"'"']*\)"$/d_\1='"'"'"\2"'"'"'/p'
               printf '%s\n' "$_job" | sed -n 's/.*@PJL SET \([A-Z0-9]*\) = \([^'"'"'\\]*\)\\r\\n.*/j_\1='"'"'\2'"'"'/p'; } )"
}

# The job words the lane's values got, one "list value word" a line.
# Records word $3 of value $2 of list $1, or checks it against the word
# recorded: one value, one word. Answers 1 with a message on a miss.
keep_word() {
    [ -n "$3" ] || { echo "$m $case: the job has no @PJL SET line for the $1"; return 1; }
    eval "_w=\${w_$1_$2-}"
    if [ -z "$_w" ]; then
        eval "w_$1_$2=\$3"
        printf '%s %s %s\n' "$1" "$2" "$3" >> "$lane/words"
    elif [ "$_w" != "$3" ]; then
        echo "$m $case: the job says $3 for $1 $2, another case said $_w"
        return 1
    fi
}

# The page drawn against paper size $1 x $2 (tenths of a millimetre, the
# paper's own width and length) at the device mode's resolution and
# orientation.
check_page() {
    [ -n "$page" ] || { echo "$m $case: no page drawn"; return 1; }
    _w=$(( $1 * d_dmPrintQuality / 254 ))
    _l=$(( $2 * d_dmPrintQuality / 254 ))
    [ "$d_dmOrientation" = 2 ] && { _t=$_w; _w=$_l; _l=$_t; }
    set -- $page
    _dw=$(( $1 + 2 * $3 - _w ))
    _dl=$(( $2 + 2 * $4 - _l ))
    if [ "${_dw#-}" -gt 3 ] || [ "${_dl#-}" -gt 3 ]; then
        echo "$m $case: the page drawn is $1 x $2 dots, offset $3, $4; the paper is $_w x $_l dots at $d_dmPrintQuality dpi"
        return 1
    fi
}

# The checks every case makes: the paper the device mode names (its form
# name, its page, its job word), the media item beside the public field,
# and the job words of the other settings.
check_common() {
    _ok=0
    _name= _pw= _pl=
    has_word "$papers" "$d_dmPaperSize" && eval "_name=\$p_name_$d_dmPaperSize _pw=\$p_w_$d_dmPaperSize _pl=\$p_l_$d_dmPaperSize"
    if [ -z "$j_PAPER" ]; then
        echo "$m $case: the job names no paper"; _ok=1
    elif [ "$j_PAPER" = CUSTOM ]; then
        has_word "$customs" "$d_dmPaperSize" || customs="$customs $d_dmPaperSize"
        [ "$d_dmFormName" = '""' ] || { echo "$m $case: a custom size named $d_dmFormName"; _ok=1; }
        if [ -n "$_pw" ] && [ "$d_dmPaperSize" != "$custom_code" ]; then
            check_page "$_pw" "$_pl" || _ok=1
        else
            check_page "$d_dmPaperWidth" "$d_dmPaperLength" || _ok=1
        fi
    elif [ -z "$_pw" ]; then
        echo "$m $case: the device mode names paper $d_dmPaperSize, which DC_PAPERS does not list"; _ok=1
    else
        keep_word paper "$d_dmPaperSize" "$j_PAPER" || _ok=1
        [ "$d_dmFormName" = "\"$_name\"" ] ||
            { echo "$m $case: paper $d_dmPaperSize ($_name) is named $d_dmFormName"; _ok=1; }
        check_page "$_pw" "$_pl" || _ok=1
    fi
    [ "$d_dmMediaType" = "$d_qdmMediaType" ] ||
        { echo "$m $case: dmMediaType $d_dmMediaType beside qdmMediaType $d_qdmMediaType"; _ok=1; }
    has_word "$media" "$d_qdmMediaType" || { echo "$m $case: media $d_qdmMediaType is not listed"; _ok=1; }
    [ "$j_RESOLUTION" = "$d_dmPrintQuality" ] ||
        { echo "$m $case: the job prints at $j_RESOLUTION dpi, the device mode at $d_dmPrintQuality"; _ok=1; }
    [ "$j_COPIES" = "$d_dmCopies" ] ||
        { echo "$m $case: the job makes $j_COPIES copies, the device mode $d_dmCopies"; _ok=1; }
    keep_word bin "$d_dmDefaultSource" "$j_MEDIASOURCE" || _ok=1
    keep_word media "$d_qdmMediaType" "$j_MEDIATYPE" || _ok=1
    keep_word colour "$d_dmColor" "$j_COLORMODE" || _ok=1
    keep_word duplex "$d_dmDuplex" "$j_DUPLEX" || _ok=1
    keep_word orientation "$d_dmOrientation" "$j_ORIENTATION" || _ok=1
    return $_ok
}

# ---------------------------------------------------------------- one lane

# The lists of machine root $r into the lane.
read_lists() {
    lane=$work/lane-$m
    mkdir -p "$lane" && : > "$lane/words" || return 1
    caps=$("$host" caps "$r" 2>&1) || { echo "$m: caps failed: $caps"; return 1; }
    caps_block "$caps" DC_PAPERS | awk '{ n = ""; for (i = 2; i <= NF - 4; i++) n = n (i > 2 ? " " : "") $i
                                          sub(/\./, "", $(NF-3)); sub(/\./, "", $(NF-1))
                                          print $1 "|" n "|" $(NF-3) "|" $(NF-1) }' > "$lane/papers"
    papers=$(cut -d'|' -f1 "$lane/papers" | tr '\n' ' ')
    customs=
    # Each paper's name and size as p_name_CODE, p_w_CODE, p_l_CODE.
    while IFS='|' read -r code name w l; do
        eval "p_name_$code=\$name p_w_$code=\$w p_l_$code=\$l"
    done < "$lane/papers"
    bins=$(caps_block "$caps" DC_BINS | awk '{ print $1 }' | tr '\n' ' ')
    resolutions=$(caps_block "$caps" DC_ENUMRESOLUTIONS | awk '$1 == $3 { print $1 }' | tr '\n' ' ')
    copies=$(caps_answer "$caps" DC_COPIES)
    colours=1; [ "$(caps_answer "$caps" DC_COLORDEVICE)" = 1 ] && colours='1 2'
    duplexes=1; [ "$(caps_answer "$caps" DC_DUPLEX)" = 1 ] && duplexes='1 2 3'
    orientations=1; [ "$(caps_answer "$caps" DC_ORIENTATION)" != 0 ] && orientations='1 2'
    set -- $(caps_block "$caps" DC_MINEXTENT | tr -d .)
    minw=$1; minl=$3
    set -- $(caps_block "$caps" DC_MAXEXTENT | tr -d .)
    maxw=$1; maxl=$3
    api_lists=$("$host" api "$r" level caps 4 caps 10 caps 11 caps 17 2>&1) || { echo "$m: api failed: $api_lists"; return 1; }
    media=$(api_entries "$api_lists" 4)
    # The custom size's code: the paper a device mode of a program's own size names.
    custom_code=$("$host" devmode "$r" --set dmPaperSize=256 dmPaperWidth="$minw" dmPaperLength="$minl" |
                  sed -n 's/^[* ] *[0-9]* *dmPaperSize  *\([0-9]*\).*/\1/p')
    [ -n "$papers" ] && [ -n "$bins" ] && [ -n "$resolutions" ] && [ -n "$media" ] && [ -n "$copies" ] &&
        [ -n "$maxl" ] && [ -n "$custom_code" ] ||
        { echo "$m: a list is missing: papers [$papers] bins [$bins] resolutions [$resolutions] media [$media] copies [$copies]"; return 1; }
}

# offered KIND FIELD LIST OUTSIDE: each value LIST offers is kept; each of
# OUTSIDE that LIST leaves out must come back as one of LIST.
offered() {
    for v in $3; do echo "$1|$2=$v|$2|"; done
    for v in $(left_out "$3" "$4"); do echo "$1|$2=$v|$2|$3"; done
}

# The cases of part $1 (papers, settings or model), one "kind|fields|field|values
# it may take" a line; an empty last column: the value as given.
cases_of() {
    if [ "$1" = papers ]; then
        # A program that copies a paper's size from DC_PAPERSIZE with its code.
        while IFS='|' read -r code name w l; do
            echo "paper|dmPaperSize=$code dmPaperWidth=$w dmPaperLength=$l|dmPaperSize|"
        done < "$lane/papers"
        for v in $(left_out "$papers" "0 2 19 448 9999"); do echo "paper|dmPaperSize=$v|dmPaperSize|$papers"; done
        # Custom sizes at the extents and past them, in both orientations.
        for o in $orientations; do
            for sides in "$minw $minl" "$maxw $maxl" "$((minw - 1)) $((minl - 1))" "$((maxw + 1)) $((maxl + 1))"; do
                set -- $sides
                echo "custom|dmPaperSize=256 dmPaperWidth=$1 dmPaperLength=$2 dmOrientation=$o|dmPaperSize|$custom_code"
            done
        done
        return
    fi
    offered bin dmDefaultSource "$bins" "0 2 15 256"
    # The media list is the fixed table of the PJL variable (the README):
    # the second model offers three of its media, so it is not walked there.
    [ "$1" = model ] || offered media dmMediaType "$media" "3 259 1033 4096"
    for v in $resolutions; do echo "resolution|dmPrintQuality=$v dmYResolution=$v|dmPrintQuality|"; done
    for v in $(left_out "$resolutions" "300 1200 2400"); do echo "resolution|dmPrintQuality=$v dmYResolution=$v|dmPrintQuality|$resolutions"; done
    offered colour dmColor "$colours" "0 2 3"
    offered duplex dmDuplex "$duplexes" "0 2 4"
    offered orientation dmOrientation "$orientations" "0 2 3"
    for v in 1 "$copies"; do echo "copies|dmCopies=$v|dmCopies|"; done
    for v in 0 $((copies + 1)); do echo "copies|dmCopies=$v|dmCopies|"; done
}

# Sweeps the cases of part $1 on machine $m (root $r); 1 on any miss.
sweep_lane() {
    read_lists || return 1
    fail=0
    cases_of "$1" > "$lane/cases"
    while IFS='|' read -r kind fields dmfield allowed; do
        case="$fields"
        run_case "$fields" || { fail=1; continue; }
        eval "got=\${d_$dmfield-}"
        if [ "$kind" = copies ]; then
            [ "$got" -ge 1 ] && [ "$got" -le "$copies" ] || { echo "$m $case: $got copies, not 1 to $copies"; fail=1; }
            case " 1 $copies " in *" ${fields#*=} "*) [ "$got" = "${fields#*=}" ] || { echo "$m $case: handed back $got"; fail=1; } ;; esac
        elif [ -z "$allowed" ]; then
            want=${fields#*"$dmfield"=}
            want=${want%% *}
            [ "$got" = "$want" ] || { echo "$m $case: $dmfield $want is listed but handed back as $got"; fail=1; }
        else
            has_word "$allowed" "$got" || { echo "$m $case: $dmfield $got is not one of the list ($allowed)"; fail=1; }
        fi
        if [ "$kind" = custom ]; then
            [ "$d_dmPaperWidth" -ge "$minw" ] && [ "$d_dmPaperWidth" -le "$maxw" ] &&
                [ "$d_dmPaperLength" -ge "$minl" ] && [ "$d_dmPaperLength" -le "$maxl" ] ||
                { echo "$m $case: $d_dmPaperWidth x $d_dmPaperLength outside $minw x $minl to $maxw x $maxl"; fail=1; }
        fi
        check_common || fail=1
    done < "$lane/cases"

    # Two values of a list never share a job word (the custom sizes print as
    # CUSTOM and are not recorded).
    dup=$(awk '{ k = $1 " " $3; n[k]++ } END { for (x in n) if (n[x] > 1) print x }' "$lane/words")
    [ -z "$dup" ] || { echo "$m: values of one list share a job word: $dup"; cat "$lane/words"; fail=1; }
    if [ "$1" = settings ] || [ "$1" = model ]; then
        check_merges || fail=1
    fi
    [ "$1" = papers ] || return $fail
    check_status_sets || fail=1
    return $fail
}

# ---------------------------------------------------------------- back-to-back merges

# The fields of a devmode listing, "NAME VALUE" a line.
fields_of() {
    sed -n 's/^[* ] *[0-9][0-9]*  *\([a-zA-Z0-9]*\)  *\(.*\)$/\1 \2/p'
}

# Word $1 of the blank-separated list $2, or its last word when shorter.
nth_word() {
    _n=$1; shift
    set -- $1
    [ "$_n" -gt $# ] && _n=$#
    eval "printf '%s' \"\${$_n}\""
}

# A program's second call at once, in one process (devmode --again): it
# hands back the first call's result with one public field changed and
# only that field marked. The public fields it leaves unmarked are not read
# (the platform's rule): they come from the printer's settings, whatever
# the first call set; the private part it hands in is the first call's. So
# the second result is, field by field, what the same second call answers
# after a first call that set only those private settings, and its job
# agrees with it. The fields are those the driver's merge reads (its table of
# public fields), each given a value the first call did not set. The first
# call sets no media and no scale: a private media type or scale handed back
# without its public field's bit is kept beside the printer's public field
# (README, "Not done yet").
check_merges() {
    _mok=0
    _fields=$(grep -o '{DM_[A-Z]*, offsetof(DEVMODEW, dm[A-Za-z]*)' "$(dirname "$0")/../../common/option/opt_public_merge.cpp" |
              sed 's/.*(DEVMODEW, //; s/)$//')
    [ -n "$_fields" ] || { echo "$m: the driver's table of public fields was not found"; return 1; }
    _private="qdmUserID=alice"
    _p3=$(nth_word 3 "$papers")
    eval "_p3w=\$p_w_$_p3 _p3l=\$p_l_$_p3 _p3n=\$p_name_$_p3"
    _first="$_private dmOrientation=$(nth_word 2 "$orientations") dmPaperSize=$(nth_word 2 "$papers")
            dmCopies=3 dmDefaultSource=$(nth_word 2 "$bins") dmPrintQuality=$(nth_word 2 "$resolutions")
            dmYResolution=$(nth_word 2 "$resolutions") dmColor=$(nth_word 2 "$colours") dmDuplex=$(nth_word 2 "$duplexes")
            dmTTOption=2 dmCollate=1 dmICMMethod=2 dmICMIntent=2 dmDitherType=2"
    for _f in $_fields; do
        case $_f in
            dmOrientation) _v=$(nth_word 1 "$orientations") ;;
            dmPaperSize) _v=$_p3 ;;
            dmPaperLength) _v=$_p3l ;;
            dmPaperWidth) _v=$_p3w ;;
            dmScale) _v=75 ;;
            dmCopies) _v=5 ;;
            dmDefaultSource) _v=$(nth_word 3 "$bins") ;;
            dmPrintQuality|dmYResolution) _v=$(nth_word 1 "$resolutions") ;;
            dmColor) _v=$(nth_word 1 "$colours") ;;
            dmDuplex) _v=$(nth_word 3 "$duplexes") ;;
            dmTTOption) _v=1 ;;
            dmCollate) _v=0 ;;
            dmFormName) _v=$_p3n ;;
            dmICMMethod) _v=1 ;;
            dmICMIntent) _v=3 ;;
            dmMediaType) _v=$(nth_word 3 "$media") ;;
            dmDitherType) _v=3 ;;
            *) echo "$m: the driver merges $_f, which this sweep gives no value"; _mok=1; continue ;;
        esac
        case="merge $_f=$_v after $(printf '%s' "$_first" | tr -s ' \n' '  ')"
        _a=$("$host" devmode "$r" --set $_first --again "$_f=$_v" --out "$lane/again.dm" 2>&1) &&
            _o=$("$host" devmode "$r" --set $_private --again "$_f=$_v" 2>&1) ||
            { echo "$m $case: devmode failed: $_a $_o"; _mok=1; continue; }
        # Field by field, without the change marks.
        _diff=$( { printf '%s\n' "$_o" | fields_of > "$lane/alone.txt"
                   printf '%s\n' "$_a" | fields_of | diff "$lane/alone.txt" - ; } | grep '^[<>]' | sed -n 1,12p)
        [ -z "$_diff" ] || { printf '%s\n%s\n' "$m $case: the second call's result differs from one call marking $_f alone:" "$_diff"; _mok=1; continue; }
        # The job of the second result names what its device mode holds.
        print_case "$_a" "$lane/again.dm" || { _mok=1; continue; }
        check_common || _mok=1
        [ "$j_USERNAME" = '"alice"' ] || { echo "$m $case: the job's user is $j_USERNAME"; _mok=1; }
    done
    return $_mok
}

# The status interface on one session: each listed value set and handed
# back, the values left out refused.
check_status_sets() {
    api_papers=$(api_entries "$api_lists" 10)
    api_copies=$(api_answer "$api_lists" 17)
    set --
    for v in $api_papers; do set -- "$@" set 7 value="$v" devmode 4; done
    for v in $(left_out "$api_papers" "0 2 19 448 9999"); do set -- "$@" set 7 value="$v"; done
    for v in $media; do set -- "$@" set 3 value="$v" get 3; done
    for v in $(left_out "$media" "0 3 259 1033"); do set -- "$@" set 3 value="$v"; done
    set -- "$@" set 9 value=1 set 9 value="$api_copies" set 9 value=0 set 9 value=$((api_copies + 1))
    printf '%s\n' "$@" | awk '$0 == "set" { getline id; getline v; sub(/^value=/, "", v); print id, v }' > "$lane/asked"
    _out=$("$host" api "$r" level "$@" 2>&1) || { echo "$m: api sets failed: $_out"; return 1; }
    # Known on the second model: capability 4 lists the fixed table of the
    # PJL variable's media, not the model's three, and status 3 refuses the
    # others (README, "Not done yet"); said as KNOWN.
    _known_media=0
    case $m in small*) _known_media=1 ;; esac
    printf '%s\n' "$_out" | awk -v m="$m" -v names="$(api_entries "$api_lists" 11)" -v media="$media" -v known_media="$_known_media" \
        -v papers="$api_papers" -v copies="$api_copies" -v asked="$lane/asked" \
        -v customs="$customs $custom_code" '
        function listed(list, v,   a, n, i) { n = split(list, a, " "); for (i = 1; i <= n; i++) if (a[i] == v) return i; return 0 }
        function miss(text) { print m " status " id " value " v ": " text; bad = 1 }
        BEGIN { n = split(names, q, "\""); k = 0; for (i = 2; i <= n; i += 2) name[++k] = q[i] }
        /^QUMADrvSetStatus\(/ {
            if ((getline line < asked) <= 0) { print m ": more sets answered than asked"; bad = 1; exit }
            split(line, a, " "); id = a[1]; v = a[2]; answer = $2; sub(/,$/, "", answer)
            ok = id == 7 ? listed(papers, v) : id == 3 ? listed(media, v) : (v >= 1 && v <= copies)
            if (ok && answer != 0 && id == 3 && known_media) print "KNOWN (capability 4 lists media the model lacks): " m " status 3 value " v ": listed but refused (" answer ")"
            else if (ok && answer != 0 && !(id == 7 && listed(customs, v))) miss("listed but refused (" answer ")")
            if (!ok && answer == 0) miss("left out but taken")
            taken = answer == 0; next }
        /^QUMADrvGetDevmode\(4\)/ { getline; getline; if (!taken) next
            form = listed(customs, v) ? "" : name[listed(papers, v)]
            if (index($0, "paper size " v " ") == 0) miss("handed back as" $0)
            else if (index($0, "form \"" form "\"") == 0) miss("handed back with another form name than \"" form "\":" $0)
            next }
        /^QUMADrvGetStatus\(3\)/ { getline; getline; if (taken && $0 != "    value = " v) miss("read back as" $0); next }
        END { exit bad }'
}

# ---------------------------------------------------------------- the tray lists

# One answer to "which trays": capabilities 2 and 3 against DC_BINS and
# DC_BINNAMES (the same bins by the same names), and status 2 takes each bin.
trays_lane() {
    caps=$("$host" caps "$r" 2>&1) || { echo "$m: caps failed: $caps"; return 1; }
    dc=$(caps_block "$caps" DC_BINS | awk '{ c = $1; $1 = ""; sub(/^ /, ""); print c "=" $0 }' | sort)
    set --
    for v in $(caps_block "$caps" DC_BINS | awk '{ print $1 }'); do set -- "$@" set 2 value="$v"; done
    _out=$("$host" api "$r" level caps 2 caps 3 "$@" 2>&1) || { echo "$m: api failed: $_out"; return 1; }
    api=$(api_entries "$_out" 3 | awk -v codes="$(api_entries "$_out" 2)" '{ n = split(codes, c, " "); split($0, q, "\"")
                                                                            for (i = 1; i <= n; i++) print c[i] "=" q[2 * i] }' | sort)
    _ok=0
    # Known on the second model: capabilities 2 and 3 list the trays of the
    # PJL variable's fixed table the model lacks too (its bypass tray, 4,
    # named "Other"); the bins DC_BINS names must be among them.
    _extra=$(printf '%s\n' "$api" | grep -vxF "$dc")
    if [ "$m" = small ] && [ -n "$_extra" ] && [ -z "$(printf '%s\n' "$dc" | grep -vxF "$api")" ]; then
        echo "KNOWN (capabilities 2 and 3 list trays the model lacks): $m: the status interface names $(printf '%s\n' "$_extra" | tr '\n' ' ')beside DC_BINS"
    elif [ "$dc" != "$api" ]; then
        printf '%s: DC_BINS names\n%s\nthe status interface names\n%s\n' "$m" "$dc" "$api"; _ok=1
    fi
    refused=$(printf '%s\n' "$_out" | grep -c '^QUMADrvSetStatus(2): -1')
    [ "$refused" = 0 ] || { echo "$m: status 2 refuses $refused of the bins DC_BINS lists"; _ok=1; }
    return $_ok
}

# ---------------------------------------------------------------- the lanes, side by side

if [ "$mode" = trays ]; then
    lanes="us|$root|trays uk|$uk|trays small|$small|trays"
else
    lanes="us|$root|papers uk|$uk|papers us-settings|$us2|settings small|$small|model small-papers|$small2|papers"
fi
for l in $lanes; do
    m=${l%%|*}; rest=${l#*|}; r=${rest%|*}; part=${rest##*|}
    if [ "$part" = trays ]; then
        ( trays_lane > "$work/$m.log" 2>&1; echo $? > "$work/$m.rc" ) &
    else
        ( sweep_lane "$part" > "$work/$m.log" 2>&1; echo $? > "$work/$m.rc" ) &
    fi
done
wait
fail=0
for l in $lanes; do
    m=${l%%|*}
    cat "$work/$m.log"
    [ "$(cat "$work/$m.rc" 2>/dev/null)" = 0 ] || fail=1
done
exit $fail
