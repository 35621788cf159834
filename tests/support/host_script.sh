# Sourced by the host's script tests (sh SCRIPT QUMAHOST WORK): takes the
# qumahost program and a work folder (emptied first), and installs the
# sample printer into the machine root $root inside it. With QUMA_MODEL set
# to a description file, that model is installed in place of the sample's
# (qumahost install --model), in $root and in every root install_root lays
# out.
set -u
host=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
root=$work/root

# install_root ROOT: installs the printer into ROOT (its model QUMA_MODEL's
# when set); answers 1 with a message when that fails.
install_root() {
    if [ -n "${QUMA_MODEL-}" ]; then
        "$host" install "$1" --model "$QUMA_MODEL" > /dev/null
    else
        "$host" install "$1" > /dev/null
    fi || { echo "install into $1 failed"; return 1; }
}
install_root "$root" || exit 1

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
