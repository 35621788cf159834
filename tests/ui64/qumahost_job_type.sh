#!/bin/sh
# Job type, password and user code as a user has them: locked print picked
# without its user ID and password asks for them and opens the job type
# settings, whose other job types' fields are greyed; the settings refuse a
# locked print without a password; the sheet is not left with such a job
# (No makes it a normal print job); the user code page keeps its code
# sealed in the user-code file and shows it again; one user's job type never
# reaches another user's job.
# Arguments: the qumahost program and a work folder (emptied first).
. "$(dirname "$0")/../support/host_script.sh"
fail=0
expect() {  # description, output, pattern that must be found
    printf '%s\n' "$2" | grep -q -- "$3" || { echo "$1: not found: $3"; fail=1; }
}
refuse() {  # description, output, pattern that must not be found
    if printf '%s\n' "$2" | grep -q -- "$3"; then echo "$1: found: $3"; fail=1; fi
}

# Locked print picked: the question's OK opens the job type settings (not a
# password confirmation), with the user ID and password fields the only
# ones enabled; OK there without a password is refused; the sheet's OK
# then asks again, and No leaves a normal print job.
out=$("$host" sheet "$root" --doc 'page 1002,answer ok,dialog 1019,pick 2041 Locked print,show,type 2241 ALICE,ok,cancel,answer no,ok,ok' 2>&1)
expect "pick" "$out" 'message box "Locked print needs a user ID and a password. Click OK to enter them now."'
expect "pick" "$out" 'page 1019 "Job Type Settings"'
for want in '2241 EDIT *shown *enabled' '2245 EDIT *shown *enabled' '2533 EDIT *shown *disabled' \
            '3108 EDIT *shown *disabled' '2423 EDIT *shown *disabled' '2243 EDIT *shown *disabled'; do
    expect "job type settings" "$out" "$want"
done
refuse "pick" "$out" 'Enter the password again'
expect "settings OK" "$out" 'message box "Locked print needs a user ID and a password. Enter both'
expect "sheet OK" "$out" 'message box "Locked print needs a user ID and a password. Enter them now? No prints.*: No'
expect "sheet OK" "$out" '^answer: IDOK'
expect "sheet OK" "$out" 'qdmPrnMethod  *0$'

# The sheet's OK with Yes opens the job type settings; the sheet stays.
out=$("$host" sheet "$root" --doc 'page 1002,answer ok,dialog 1019,pick 2041 Locked print,cancel,answer yes,dialog 1019,ok,show,cancel,cancel' 2>&1)
expect "sheet OK, Yes" "$out" 'page 1019 "Job Type Settings"'
expect "sheet OK, Yes" "$out" '^answer: IDCANCEL'

# Locked print set in the printing preferences of a fresh machine (no
# job-control module): the user ID and the confirmed password reach the job,
# which the printer can then release; the preferences' device mode, which
# the spooler stores, holds the user ID and no password.
# A password with a double quote typed alike in both edits is taken (neither
# edit takes the quote, which a PJL string cannot carry).
locked=$root
out=$("$host" sheet "$locked" --prefs 'answer ok,page 1002,answer ok,dialog 1019,pick 2041 Locked print,clear 2241,type 2241 USER1,type 2245 47"11,dialog 4005,ok,type 2527 47"11,ok,ok' 2>&1)
refuse "locked preferences" "$out" 'do not match'
refuse "locked preferences" "$out" 'Enter both'
expect "locked preferences" "$out" '^answer: IDOK'
expect "locked preferences" "$out" 'qdmUserID  *"USER1"$'
expect "locked preferences" "$out" 'qdmJOBPassword  *""$'
"$host" print "$locked" "$work/locked.job" > /dev/null 2>&1 || { echo "locked print failed"; fail=1; }
header=$("$host" job "$work/locked.job" 2>&1)
expect "locked job" "$header" '@PJL SET JOBTYPE = SECURE'
expect "locked job" "$header" '@PJL SET USERNAME = "USER1"'
expect "locked job" "$header" '@PJL SET JOBPASSWORD = "4711"'
# The stored preferences keep the password only sealed for the user, in the
# user's own user-code file: no file of the machine holds it in clear.
clear=$(grep -rla '4711' "$locked" 2>/dev/null)
[ -z "$clear" ] || { echo "password stored in clear: $clear"; fail=1; }
sealed=$(find "$locked" -ipath '*_quma/QM00T170.ini' -exec cat {} + 2>/dev/null | tr -d '\r')
expect "sealed password" "$sealed" '^LockedJobPassword=qsec1:'
expect "sealed password" "$sealed" '^LockedJobUserID=USER1$'
# The next session starts from the stored preferences with the password
# put back, so its OK has nothing to ask; without the sealed password (the
# user's file gone) the data is missing and the sheet's OK asks for it.
out=$("$host" sheet "$locked" --prefs 'ok' 2>&1)
refuse "next session" "$out" 'Locked print needs'
expect "next session" "$out" '^answer: IDOK'
userini=$(find "$locked" -ipath '*_quma/QM00T170.ini' | grep -iv '/C/_quma/' | head -n 1)
cp "$userini" "$work/userini.kept"
rm -f "$userini"
out=$("$host" sheet "$locked" --prefs 'ok,cancel' 2>&1)
expect "password lost" "$out" 'message box "Locked print needs a user ID and a password. Enter them now?'
cp "$work/userini.kept" "$userini"
# A job spooled with the stored preferences as they are (no
# DocumentPropertiesW on the way, as a program that hands CreateDC the
# printer's record prints) takes the sealed password when the document
# starts, and leaves it nowhere in clear.
"$host" print "$locked" "$work/stored.job" --preferences > /dev/null 2>&1 || { echo "stored preferences' print failed"; fail=1; }
header=$("$host" job "$work/stored.job" 2>&1)
expect "stored preferences' job" "$header" '@PJL SET JOBTYPE = SECURE'
expect "stored preferences' job" "$header" '@PJL SET USERNAME = "USER1"'
expect "stored preferences' job" "$header" '@PJL SET JOBPASSWORD = "4711"'
clear=$(grep -rla '4711' "$locked" 2>/dev/null)
[ -z "$clear" ] || { echo "password left in clear after the job: $clear"; fail=1; }
# Another user whose stored preferences name the same user ID gets no
# password but his own, even with the first user's sealed file in his
# folder; without one his job carries none.
[ ! -e "$locked/profile.ini" ] || cp "$locked/profile.ini" "$work/profile.kept"
printf 'UserName=bob\r\n' > "$locked/profile.ini"
"$host" sheet "$locked" --prefs 'answer ok,page 1002,answer ok,dialog 1019,pick 2041 Locked print,clear 2241,type 2241 USER1,type 2245 9999,dialog 4005,ok,type 2527 9999,ok,ok' > /dev/null 2>&1 ||
    { echo "bob's preferences failed"; fail=1; }
"$host" print "$locked" "$work/bob-own.job" --preferences > /dev/null 2>&1 || { echo "bob's print failed"; fail=1; }
header=$("$host" job "$work/bob-own.job" 2>&1)
expect "bob's job" "$header" '@PJL SET USERNAME = "USER1"'
expect "bob's job" "$header" '@PJL SET JOBPASSWORD = "9999"'
bobini=$(find "$locked" -ipath '*/bob/_quma/QM00T170.ini' | head -n 1)
[ -n "$bobini" ] || { echo "bob has no user-code file"; fail=1; }
cp "$userini" "$bobini"
"$host" print "$locked" "$work/bob.job" --preferences > /dev/null 2>&1 || { echo "bob's print failed"; fail=1; }
header=$("$host" job "$work/bob.job" 2>&1)
expect "bob's job without his password" "$header" '@PJL SET JOBTYPE = SECURE'
expect "bob's job without his password" "$header" '@PJL SET USERNAME = "USER1"'
refuse "bob's job without his password" "$header" '4711'
refuse "bob's job without his password" "$header" '9999'
rm -f "$locked/profile.ini" "$bobini"
[ ! -e "$work/profile.kept" ] || cp "$work/profile.kept" "$locked/profile.ini"
# Another job type taken in the preferences removes the kept password.
"$host" sheet "$locked" --prefs 'page 1002,pick 2041 Normal print,ok' > /dev/null 2>&1
sealed=$(find "$locked" -ipath '*_quma/QM00T170.ini' -exec cat {} + 2>/dev/null | tr -d '\r')
refuse "password removed" "$sealed" 'LockedJobPassword'
# A program's device mode keeps them through the driver's merge too.
out=$("$host" devmode "$locked" --set qdmPrnMethod=1 --set qdmUserID=USER2 --set qdmJOBPassword=1234 2>&1)
expect "program's device mode" "$out" 'qdmUserID  *"USER2"$'
expect "program's device mode" "$out" 'qdmJOBPassword  *"1234"$'

# Locked print with its user ID and a password confirmed in the password
# dialog leaves the sheet; the job-control module (installed here as the
# maker's set-up program installs it, its log in C:\qumahost\jobctl.log)
# is handed both for the job.
drivers=$(find "$root" -ipath '*/spool/drivers/x64/3' -type d | head -n 1)
cp "$(dirname "$host")/../modules/jobcontrol/qumajobcontrol.so" "$drivers/VOVAZ64.DLL" ||
    { echo "cannot install the job-control module"; exit 1; }
mkdir -p "$root/C/qumahost"
printf '[Log]\r\nPath=C:\\qumahost\\jobctl.log\r\n' > "$root/C/VOVAZ64.ini"
log=$root/C/qumahost/jobctl.log
out=$("$host" sheet "$root" --doc 'page 1002,answer ok,dialog 1019,pick 2041 Locked print,clear 2241,type 2241 ALICE,type 2245 1234,dialog 4005,ok,type 2527 1234,ok,ok' 2>&1)
expect "locked print" "$out" '^answer: IDOK'
expect "locked print" "$out" 'qdmPrnMethod  *1$'
refuse "locked print" "$out" 'do not match'
calls=$(tr -d '\r' < "$log" 2>/dev/null)
expect "job-control calls" "$calls" '^set 4 type=1 size=18 value=ALICE$'
expect "job-control calls" "$calls" '^set 3 type=1 size=18 value=1234$'

# The user code page: the code is kept sealed, never in clear, and shown
# again (as the password characters) when the page opens.
"$host" sheet "$root" --device 'page 1008,click 2731,type 2732 4711,ok' > /dev/null 2>&1 || { echo "user code sheet failed"; fail=1; }
ini=$(find "$root" -iname QM00T170.ini | head -n 1)
[ -n "$ini" ] || { echo "no user-code file"; exit 1; }
text=$(tr -d '\r' < "$ini")
expect "user-code file" "$text" '^UserCode=1$'
expect "user-code file" "$text" '^UserCodeString=qsec1:'
refuse "user-code file" "$text" '4711'
out=$("$host" sheet "$root" --device 'page 1008,show,cancel' 2>&1)
expect "page reopened" "$out" '2731 BUTTON .*selection 1'
expect "page reopened" "$out" '2732 EDIT  *shown  *enabled  "\*\*\*\*"'
# Two users of one machine, whose settings INI they share: alice picks
# Sample print in her printing preferences; bob's jobs, from his own
# preferences and from a program's device mode that says normal print,
# print as normal jobs of one copy, and his sheet shows Normal print,
# while alice's next job is still her sample print.
shared=$work/shared
install_root "$shared" || exit 1
as_user() { printf 'UserName=%s\r\n' "$1" > "$shared/profile.ini"; }
as_user alice
"$host" sheet "$shared" --prefs 'page 1002,pick 2041 Sample print,ok' > /dev/null 2>&1 || { echo "alice's sheet failed"; fail=1; }
as_user bob
"$host" devmode "$shared" --out "$work/bob.dm" > /dev/null 2>&1 || { echo "bob's device mode failed"; fail=1; }
for how in preferences program; do
    if [ $how = program ]; then set -- --devmode "$work/bob.dm"; else set --; fi
    "$host" print "$shared" "$work/bob.job" "$@" > /dev/null 2>&1 || { echo "bob's print ($how) failed"; fail=1; }
    header=$("$host" job "$work/bob.job" 2>&1)
    expect "bob's job ($how)" "$header" '@PJL SET JOBTYPE = PRINT'
    expect "bob's job ($how)" "$header" '@PJL SET COPIES = 1\\r'
done
out=$("$host" sheet "$shared" --prefs 'page 1002,show,cancel' 2>&1)
expect "bob's sheet" "$out" '2041 COMBOBOX .*"Normal print" items'
as_user alice
"$host" print "$shared" "$work/alice.job" > /dev/null 2>&1 || { echo "alice's print failed"; fail=1; }
header=$("$host" job "$work/alice.job" 2>&1)
expect "alice's job" "$header" '@PJL SET JOBTYPE = PROOF'
exit $fail
