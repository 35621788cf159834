#!/bin/sh
# The paper a program asks for, followed from its device mode (devmode --set
# ... --out, print --devmode) to the job header and the page the driver
# draws (GETDEVICEUNITS, escape 42, at 600 dpi), on a US machine (Letter)
# and a UK one (A4).
# Sizes: a custom size is taken within the custom-size limits DC_MINEXTENT
# and DC_MAXEXTENT report (64.0 x 139.7 mm to 216.0 x 432.0 mm); the header
# names it in 1200-dpi dots, the largest even count that does not pass the
# size (64.0 mm 3022, 100 mm 4724, 150 mm 7086, 200 mm 9448, 216.0 mm 10204,
# 400 mm 18896, 432.0 mm 20408), always the paper's own width and length,
# also in landscape, where the page drawn is turned. The form name is the
# spooler's form of the paper, else the paper's own name (A6, 16K and the
# two 13-inch papers have no built-in form); a custom size has none. A
# user size (User Size 1 and 10, 210 x 297 mm: 9921 x 14031 dots at 1200
# dpi) is one size in the device mode, the job and the page drawn. The
# custom print size's code (448) is no paper: it falls back as any paper
# the list leaves out. A media type the model does not offer falls back to
# plain paper in the device mode's public field as in its private item.
# A form name marked alone (a second merge, +NAME) names the paper: the listed paper it names (case
# ignored) prints; a name no listed paper has changes nothing.
# A program's scale prints as the scale function's ratio (25 to 400 per
# cent), and the device mode handed back says the percentage that prints.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
us=$root
uk=$work/uk
mkdir -p "$uk" && printf '[machine]\nCountry=44\nLCID=2057\n' > "$uk/profile.ini" || exit 1
"$host" install "$uk" > /dev/null || { echo "install (UK) failed"; exit 1; }

# machine|device-mode fields set|lines the device mode must hold|header lines (after @PJL SET)|page (escape 42)
cases='us|dmPaperSize=256 dmPaperLength=2000 dmPaperWidth=500|dmPaperLength 2000;dmPaperWidth 640|PAPER = CUSTOM;CUSTOMWIDTH = 3022;CUSTOMLENGTH = 9448|1511 x 4724
us|dmPaperSize=256 dmPaperLength=2000 dmPaperWidth=3000|dmPaperWidth 2160|CUSTOMWIDTH = 10204;CUSTOMLENGTH = 9448|5102 x 4724
us|dmPaperSize=256 dmPaperLength=5000 dmPaperWidth=1000|dmPaperLength 4320|CUSTOMWIDTH = 4724;CUSTOMLENGTH = 20408|2362 x 10204
us|dmPaperSize=256 dmPaperLength=2000 dmPaperWidth=1500|dmPaperLength 2000;dmPaperWidth 1500;dmFormName ""|CUSTOMWIDTH = 7086;CUSTOMLENGTH = 9448|3543 x 4724
us|dmPaperSize=256 dmPaperLength=2000 dmPaperWidth=1500 dmOrientation=2|qdmPaperFreeSizeWidth 7086|ORIENTATION = LANDSCAPE;CUSTOMWIDTH = 7086;CUSTOMLENGTH = 9448|4724 x 3543
us|dmPaperSize=256 dmPaperLength=4000 dmPaperWidth=2000 dmOrientation=2|dmPaperLength 4000|CUSTOMWIDTH = 9448;CUSTOMLENGTH = 18896|9448 x 4724
us|dmCopies=1 +dmFormName=A5|dmPaperSize 11;dmFormName "A5"|PAPER = A5|3296 x 4760
uk|dmCopies=1 +dmFormName=legal|dmPaperSize 5;dmFormName "Legal"|PAPER = LEGAL|
us|dmCopies=1 +dmFormName=Nonesuch|dmPaperSize 1;dmFormName "Letter"|PAPER = LETTER|4900 x 6400
us|dmScale=10|dmScale 25|SCALETYPE = PAPERSCALE;PAPERSCALEW = 25;PAPERSCALEH = 25|
uk|dmScale=400|dmScale 400|SCALETYPE = PAPERSCALE;PAPERSCALEW = 400;PAPERSCALEH = 400|
us|dmScale=900|dmScale 400|PAPERSCALEW = 400;PAPERSCALEH = 400|
us|dmPaperSize=1 qdmOutPaperSize=11|qdmOutPaperSize 11|PAPER = A5;APLPAGESIZE = LETTER|
us|dmPaperSize=1 qdmOutPaperSize=20|qdmOutPaperSize 20|PAPER = COM10;APLPAGESIZE = LETTER|
uk|dmPaperSize=20|dmPaperSize 20;dmPaperWidth 1048;dmPaperLength 2413|PAPER = COM10|2275 x 5500
us|dmPaperSize=9 qdmOutPaperSize=1024|qdmOutPaperSize 1024|PAPER = A4|
us|dmPaperSize=8 qdmExtOutput2A4Fit=1|qdmFrontFunc 8;dmFormName "A3"|PAPER = LETTER;APLPAGESIZE = A3|
uk|dmPaperSize=8 qdmExtOutput2A4Fit=1|qdmExtOutput2A4Fit 1|PAPER = A4;APLPAGESIZE = A3|
uk|dmPaperSize=12 qdmExtOutput2A4Fit=0|qdmExtOutput2A4Fit 0|PAPER = JISB4|
us|dmPaperSize=19|dmPaperSize 1;dmFormName "Letter"|PAPER = LETTER|
us|dmPaperSize=9999|dmPaperSize 1|PAPER = LETTER|
uk|dmPaperSize=19|dmPaperSize 9;dmFormName "A4"|PAPER = A4|
us|dmPaperSize=448|dmPaperSize 1;dmFormName "Letter"|PAPER = LETTER|4900 x 6400
uk|dmPaperSize=448|dmPaperSize 9;dmFormName "A4"|PAPER = A4|
us|dmPaperSize=70|dmPaperSize 70;dmFormName "A6"|PAPER = A6|2280 x 3296
uk|dmPaperSize=93|dmPaperSize 93;dmFormName "16K"|PAPER = K16|
us|dmPaperSize=513|dmPaperSize 513;dmFormName "8 1/4 x 13 in"|PAPER = FOLIO|
uk|dmPaperSize=514|dmPaperSize 514;dmFormName "8 x 13 in"|PAPER = FGL|
us|dmPaperSize=384 dmPrintQuality=1200 dmYResolution=1200|qdmSrcPaperPrnWidthDot 9921;qdmSrcPaperPrnLengthDot 14031|PAPER = CUSTOM;CUSTOMWIDTH = 9921;CUSTOMLENGTH = 14031|9921 x 14031
uk|dmPaperSize=393 dmPrintQuality=1200 dmYResolution=1200|qdmSrcPaperPrnWidthDot 9921;qdmSrcPaperPrnLengthDot 14031|PAPER = CUSTOM;CUSTOMWIDTH = 9921;CUSTOMLENGTH = 14031|9921 x 14031
us|dmMediaType=257|dmMediaType 257;qdmMediaType 257|MEDIATYPE = THICK|
us|dmMediaType=3|dmMediaType 1;qdmMediaType 1|MEDIATYPE = PLAIN|
uk|dmMediaType=1033|dmMediaType 1;qdmMediaType 1|MEDIATYPE = PLAIN|'
fail=0

# A new Letter printer's own device mode names its paper and its geometry.
dm=$("$host" devmode "$us") || exit 1
for want in 'dmPaperSize +1' 'dmFormName +"Letter"' 'qdmSrcPaperLengthDot +6600' 'qdmSrcPaperWidthDot +5100'; do
    printf '%s\n' "$dm" | grep -Eq "^[* ] *[0-9]+ +$want( |\$)" ||
        { echo "a new Letter printer's device mode has no $want"; printf '%s\n' "$dm" | grep -E "dmPaperSize|dmFormName|SrcPaper"; fail=1; }
done

# One case; 1 with a message for each thing the device mode, the page or
# the job holds otherwise than the case wants.
check_case() {
    eval "r=\$$machine"
    set --
    for f in $fields; do
        case $f in
        +*) set -- "$@" --again "${f#+}" ;;  # a second merge marking only this field
        *) set -- "$@" --set "$f" ;;
        esac
    done
    dm=$("$host" devmode "$r" "$@" --out "$work/job.dm" 2>&1) || { echo "$fields: devmode failed: $dm"; return 1; }
    ok=0
    for want in $(printf '%s' "$want_dm" | tr ' ;' '=\n'); do
        name=${want%%=*}
        value=$(printf '%s' "${want#*=}" | tr '=' ' ')
        printf '%s\n' "$dm" | grep -Eq "^[* ] *[0-9]+ +$name +$value( |\$)" ||
            { echo "$machine $fields: the device mode has no $name $value"; printf '%s\n' "$dm" | grep -E " $name "; ok=1; }
    done
    out=$("$host" print "$r" "$work/job.prn" --devmode "$work/job.dm" --pages 1 --escape 42=0 2>&1) ||
        { echo "$fields: print failed: $out"; return 1; }
    if [ -n "$want_page" ] && ! printf '%s\n' "$out" | grep -qF "escape 42 -> 1: $want_page dots"; then
        echo "$machine $fields: the page is not $want_page"; printf '%s\n' "$out" | grep "escape 42"; ok=1
    fi
    header=$("$host" job "$work/job.prn") || return 1
    for line in $(printf '%s' "$want_job" | tr ' ;' '_\n'); do
        line=$(printf '%s' "$line" | tr '_' ' ')
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $line\\r" ||
            { echo "$machine $fields: the job has no @PJL SET $line"; printf '%s\n' "$header" | grep '@PJL SET'; ok=1; }
    done
    # With the print size the paper, the job names no page size.
    case "$want_job" in
    *APLPAGESIZE*) ;;
    *) if printf '%s\n' "$header" | grep -q APLPAGESIZE; then echo "$machine $fields: a page size in the job"; ok=1; fi ;;
    esac
    return $ok
}
while IFS='|' read -r machine fields want_dm want_job want_page; do
    check_case || fail=1
done <<CASES
$cases
CASES

# Banding with a program's device mode: the device mode's paper, drawn in
# bands.
"$host" devmode "$us" --set dmPaperSize=70 --out "$work/a6.dm" > /dev/null 2>&1 || { echo "devmode (A6) failed"; exit 1; }
out=$("$host" print "$us" "$work/band.prn" --banding --devmode "$work/a6.dm" 2>&1) ||
    { echo "print --banding --devmode failed: $out"; fail=1; }
header=$("$host" job "$work/band.prn" 2>&1)
printf '%s\n' "$header" | grep -qF '@PJL SET PAPER = A6\r' || { echo "banding: the job is not on A6"; fail=1; }
printf '%s\n' "$header" | grep -q '^page records 1: PAGE_START ROP IMAGE' ||
    { echo "banding: the page is not drawn in bands"; printf '%s\n' "$header" | grep 'page records'; fail=1; }

# A program's own size put back by the application interface is the size the
# merge took, within the same limits.
out=$("$host" api "$us" devmode-ex 8 paper-length=2000 paper-width=500 devmode 8 2>&1) || { echo "api failed: $out"; exit 1; }
printf '%s\n' "$out" | grep -qF "(2000 x 640)" ||
    { echo "api devmode-ex: the size put back is not 2000 x 640"; printf '%s\n' "$out"; fail=1; }
exit $fail
