# The job lines each entry of a page's list stands for, read from the sample's
# own files: prints one row "PAGE:CONTROL|TEXT|LINES" for every entry of a
# list control whose template symbol (or the feature it is an Identity of)
# is a feature with a printer command; TEXT is the entry as the list shows it
# (the UI string of the choice's enumerator), LINES the lines its command
# writes (the command's prefix, the choice's text and its suffix, cut at each
# CR LF), tab-separated, written as the job listing shows them. A text two
# choices of one feature share with different commands is left out. Then
# one row "always|VARIABLE" for each @PJL SET variable of a feature the job
# header group of the description file sends under no condition.
# Files, in this order: ui_strings.csv, enumerators.csv, the description
# file, the dialog templates (*.dlg, named by their template id).
FILENAME ~ /ui_strings\.csv$/ {
    if ($0 ~ /^#/ || $0 ~ /^id,/) next
    id = $0; sub(/,.*/, "", id)
    t = substr($0, length(id) + 2); sub(/,[a-z]+$/, "", t)
    if (t ~ /^".*"$/) { t = substr(t, 2, length(t) - 2); gsub(/""/, "\"", t) }
    text[id] = t
    next
}
FILENAME ~ /enumerators\.csv$/ {
    if ($0 ~ /^#/ || $0 ~ /^item,/) next
    split($0, col, ","); if (col[4] == 1) name_value[col[5]] = col[3]
    next
}
FILENAME ~ /\.QPD$/ {
    sub(/\r$/, "")
    if ($0 ~ /^\*CommandGroup: /) { in_job = ($0 ~ /^\*CommandGroup: JobStart /); next }
    if (in_job && $0 ~ /^   Type: GroupType \*/) { g = $3; sub(/^\*/, "", g); always[g] = 1; next }
    if (match($0, /^\*OpenUI \*[A-Za-z0-9_]+: Identity \*[A-Za-z0-9_]+/)) {
        s = $2; sub(/^\*/, "", s); sub(/:$/, "", s); g = $4; sub(/^\*/, "", g); identity[s] = g; next
    }
    if (match($0, /^\*OpenUI \*[A-Za-z0-9_]+:/)) { feat = $2; sub(/^\*/, "", feat); sub(/:$/, "", feat); next }
    if ($0 ~ /^\*CloseUI/) { feat = ""; next }
    if (feat != "" && $0 ~ /^\*OptionCommand: \{ "/) {
        p = $0; sub(/^\*OptionCommand: \{ "/, "", p); sfx = p
        sub(/" ".*/, "", p); sub(/^[^"]*" "/, "", sfx); sub(/" \}.*/, "", sfx)
        prefix[feat] = p; suffix[feat] = sfx; next
    }
    if (feat != "" && index($0, "*" feat " ") == 1 && match($0, /: ".*"$/)) {
        c = $2; sub(/:$/, "", c)
        cmd = substr($0, RSTART + 3, RLENGTH - 4)
        choice[feat, c] = cmd; choices[feat] = choices[feat] " " c
    }
    next
}
/^control / { d = FILENAME; sub(/.*\//, "", d); sub(/\.dlg$/, "", d); ctl_sym[d ":" $2] = $5 }
END {
    for (g in always) {
        f = (g in identity) ? identity[g] : g
        if ((f in prefix) && match(prefix[f], /^@PJL SET [A-Z0-9]+ = $/)) print "always|" substr(prefix[f], 10, length(prefix[f]) - 12)
    }
    for (ctl in ctl_sym) {
        s = ctl_sym[ctl]; f = (s in identity) ? identity[s] : s
        if (!(f in prefix) || !(f in choices)) continue
        n = split(choices[f], cs, " ")
        delete seen
        for (i = 1; i <= n; i++) {
            c = cs[i]
            if (!(c in name_value) || !(name_value[c] in text)) continue
            t = text[name_value[c]]; cmd = choice[f, c]
            line = prefix[f] cmd suffix[f]
            gsub(/<0D0A>/, "\\r\\n\t", line); gsub(/<0A>/, "\\n\t", line); gsub(/%"/, "\"", line)
            sub(/\t$/, "", line)
            if ((t in seen) && seen[t] != line) seen[t] = "?"
            else seen[t] = line
        }
        for (t in seen) if (seen[t] != "?") print ctl "|" t "|" seen[t]
    }
}
