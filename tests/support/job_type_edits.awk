# The data edits of the job type settings dialog and the job line each
# writes, read from the sample's own files: one row
# "CONTROL|FEATURE|KIND|PREFIX|SUFFIX" for every EDIT of the dialog, KIND
# "secret" for a password edit (ES_PASSWORD) and "text" otherwise; PREFIX
# and SUFFIX the feature's command around its text as the job listing shows
# it (empty: the feature has no command). Files, in this order: the
# description file, the dialog's template (*.dlg).
FILENAME ~ /\.QPD$/ {
    sub(/\r$/, "")
    if (match($0, /^\*OpenUI \*QPD_[A-Za-z0-9_]+: Identity \*QPD_[A-Za-z0-9_]+/)) {
        s = $2; sub(/^\*QPD_/, "", s); sub(/:$/, "", s)
        f = $4; sub(/^\*QPD_/, "", f); ident[s] = f; next
    }
    if ($0 ~ /^\*OpenUI \*QPD_[A-Za-z0-9_]+: String/) { cur = $2; sub(/^\*QPD_/, "", cur); sub(/:$/, "", cur); next }
    if ($0 ~ /^\*CloseUI/) { cur = ""; next }
    if (cur != "" && $0 ~ /^\*OptionCommand: \{ "/) {
        c = $0; sub(/^\*OptionCommand: \{ "/, "", c); sub(/" \}$/, "", c)
        split(c, part, /" "/)
        for (i = 1; i <= 2; i++) { gsub(/%"/, "\"", part[i]); gsub(/<0D0A>/, "\\r\\n", part[i]) }
        prefix[cur] = part[1]; suffix[cur] = part[2]
    }
    next
}
$1 == "control" && $6 == "EDIT" {
    s = $5; sub(/^QPD_/, "", s)
    f = (s in ident) ? ident[s] : ""
    kind = ($7 ~ /ES_PASSWORD/) ? "secret" : "text"
    print $2 "|" f "|" kind "|" prefix[f] "|" suffix[f]
}
