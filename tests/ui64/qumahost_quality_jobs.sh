#!/bin/sh
# The quality settings reach the job header, from the user's steps on the
# print quality page and the user quality sheet it opens (printing
# preferences, then a job printed with them) and from a program's device
# mode. Expected lines come from the sample's description file: each
# feature's command with its choice text or number; the print mode, image
# quality, dithering, brightness and contrast in every job, the colour
# adjustments (saturation, colour balance, balance set, colour correction,
# black text, the four colour planes) only while the colour mode prints
# colour. Defaults: print mode AUTO, image quality STANDARD, dithering
# PATTERN, numbers 0, balance set 18, switches OFF, every plane ON.
# Brightness and contrast (-50 to 50) take a minus sign typed first, and no
# other.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
"$host" sheet "$root" --device 'answer ok,ok' > /dev/null 2>&1 || { echo "device sheet failed"; exit 1; }
fresh="$work/fresh"
cp -r "$root" "$fresh"

# source|lines the job holds, each whole|texts no line holds (';' between them)
# source: "sheet SCRIPT" (printing preferences), "devmode NAME=VALUE ..." or "default"
edit='page 1006,press 2136'
planes='CYANPLANE = ON;MAGENTAPLANE = ON;YELLOWPLANE = ON;BLACKPLANE = ON'
nonplanes='CYANPLANE;MAGENTAPLANE;YELLOWPLANE;BLACKPLANE'
cases="default|PRINTMODE = AUTO;IMAGEQUALITY = STANDARD;DITHER = PATTERN;BRIGHTNESS = 0;CONTRAST = 0|SATURATION;COLORBALANCE;BALANCESET;COLORCORRECTION;BLACKTEXT;$nonplanes
devmode dmColor=2|COLORMODE = COLOR;$planes|BLACKTEXT = ON
sheet page 1002,pick 2062 Colour,$edit,page 1021,click 2821,ok,ok|COLORMODE = COLOR;CYANPLANE = OFF;MAGENTAPLANE = ON;YELLOWPLANE = ON;BLACKPLANE = ON|CYANPLANE = ON
devmode dmColor=2 qdmPlaneUseCMYKMagenta=0 qdmPlaneUseCMYKYellow=0 qdmPlaneUseCMYKBlack=0|COLORMODE = COLOR;CYANPLANE = ON;MAGENTAPLANE = OFF;YELLOWPLANE = OFF;BLACKPLANE = OFF|MAGENTAPLANE = ON
sheet page 1006,click 2127,ok|PRINTMODE = PHOTO|PRINTMODE = AUTO
sheet $edit,page 1029,clear 3996,type 3996 20,clear 3997,type 3997 7,pick 3999 Photo,pick 3989 Error diffusion,ok,ok|BRIGHTNESS = 20;CONTRAST = 7;IMAGEQUALITY = PHOTO;DITHER = DIFFUSION|BRIGHTNESS = 0
sheet $edit,page 1029,clear 3996,type 3996 -7,clear 3997,type 3997 -5-0,ok,ok|BRIGHTNESS = -7;CONTRAST = -50|BRIGHTNESS = 7;CONTRAST = 50
sheet page 1002,pick 2062 Colour,$edit,page 1029,click 3993,page 1038,scroll 2270 SB_LINEDOWN,scroll 2273 SB_LINEUP,pick 2279 Balance set 16,page 1021,click 2820,ok,ok|COLORMODE = COLOR;SATURATION = 1;COLORBALANCERED = -1;COLORBALANCEGREEN = 0;COLORBALANCEBLUE = 0;BALANCESET = 16;COLORCORRECTION = ON;BLACKTEXT = ON|BLACKTEXT = OFF
devmode qdmPrintMacro=3 qdmBrightness=-20 qdmContrast=50 qdmDitherType=384 qdmResBorder=2 qdmSaturation=30 qdmColorBalanceR=-5 qdmBalanceMacro=17 qdmCharBlack=1 qdmPlaneUseCMYKCyan=0|COLORMODE = MONO;PRINTMODE = GRAPHICS;BRIGHTNESS = -20;CONTRAST = 50;DITHER = SCREEN;IMAGEQUALITY = TEXT|SATURATION;COLORBALANCE;BALANCESET;COLORCORRECTION;BLACKTEXT;$nonplanes
devmode dmColor=2 qdmSaturation=30 qdmColorBalanceR=-5 qdmColorBalanceG=7 qdmColorBalanceB=-50 qdmBalanceMacro=17 qdmQualityFuncColorRevision=1 qdmCharBlack=1|COLORMODE = COLOR;SATURATION = 30;COLORBALANCERED = -5;COLORBALANCEGREEN = 7;COLORBALANCEBLUE = -50;BALANCESET = 17;COLORCORRECTION = ON;BLACKTEXT = ON|"
printf '%s\n' "$cases" | {
bad=0
while IFS='|' read -r source want absent; do
    rm -rf "$root" && cp -r "$fresh" "$root" || exit 1
    withdm=0
    case $source in
    sheet\ *)
        out=$("$host" sheet "$root" --prefs "${source#sheet }" 2>&1)
        printf '%s\n' "$out" | grep -qF 'answer: IDOK' || { echo "'$source' was not confirmed: $out"; bad=1; continue; } ;;
    devmode\ *)
        set --
        for s in ${source#devmode }; do set -- "$@" --set "$s"; done
        "$host" devmode "$root" --out "$work/dm" "$@" > /dev/null 2>&1 || { echo "'$source' failed"; bad=1; continue; }
        withdm=1 ;;
    esac
    set -- "$host" print "$root" "$work/job.prn" --pages 1
    [ $withdm -eq 0 ] || set -- "$@" --devmode "$work/dm"
    "$@" > /dev/null 2>&1 || { echo "print failed after: $source"; bad=1; continue; }
    header=$("$host" job "$work/job.prn") || exit 1
    set_lines_ok "'$source'" "$want" "$absent" || bad=1
done
exit $bad
}
