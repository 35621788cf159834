# Sourced by the host's script tests (sh SCRIPT QUMAHOST WORK): takes the
# qumahost program and a work folder (emptied first), and installs the
# sample printer into the machine root $root inside it.
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
root=$work/root
"$host" install "$root" > /dev/null || { echo "install failed"; exit 1; }

# set_lines_ok LABEL WANT ABSENT: the job header in $header holds each whole
# line "@PJL SET LINE" of WANT and no line beginning "@PJL SET TEXT" for a
# TEXT of ABSENT (both ';'-separated); names each miss and then lists the
# header's SET lines. Answers 1 on a miss.
set_lines_ok() {
    _ok=0
    _oldifs=${IFS-}
    IFS=';'
    for _line in $2; do
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $_line\\r\\n" || { echo "$1: the job has no @PJL SET $_line"; _ok=1; }
    done
    for _text in $3; do
        printf '%s\n' "$header" | grep -qF -- "@PJL SET $_text" && { echo "$1: the job holds @PJL SET $_text"; _ok=1; }
    done
    IFS=$_oldifs
    [ $_ok -eq 0 ] || printf '%s\n' "$header" | grep '@PJL SET'
    return $_ok
}
