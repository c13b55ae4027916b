#!/bin/bash
# corvanesync-schedule of an installation: add, list and remove systemd user timers against a
# temporary XDG_CONFIG_HOME with a stand-in systemctl that records its arguments and keeps the
# timers' states; the units it writes accepted by systemd-analyze verify where that is installed;
# the cron form against a stand-in crontab that keeps the table in a file, its line run through
# cron's "%" handling and sh as cron runs it; a user manager that does not answer; two installations
# side by side; the user's own installation of the system layout chosen by CORVANESYNC_HOME and
# XDG_DATA_HOME, in folders with blanks, "%" and a line break; bad input.
set -u
build_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }

cmake --install "$build_dir" --prefix "$root/install dir" >/dev/null || fail "cmake --install"
feedlet="$root/install dir/Feedlet"
schedule=$feedlet/corvanesync-schedule
[ -x "$schedule" ] || fail "the installation has no corvanesync-schedule"
export XDG_CONFIG_HOME="$root/config"
units=$XDG_CONFIG_HOME/systemd/user
unset CORVANESYNC_HOME XDG_DATA_HOME

# Stand-ins on PATH. systemctl records its arguments, fails as it does without a bus while
# $root/no-manager exists, keeps the enabled timers and reports their state (the next run on a day
# far ahead, at the timer's time); crontab keeps the table in a file.
mkdir -p "$root/bin"
cat > "$root/bin/systemctl" <<STANDIN
#!/bin/sh
echo "\$*" >> "$root/systemctl.calls"
if [ -e "$root/no-manager" ]; then echo "Failed to connect to bus: No medium found" >&2; exit 1; fi
case \$2 in
enable) touch "$root/enabled-\$4" ;;
disable) rm -f "$root/enabled-\$4" ;;
show)
    if [ -e "$root/enabled-\$4" ]; then
        at=\$(sed -n 's/^OnCalendar=[^ ]* //p' "$units/\$4")
        printf 'UnitFileState=enabled\nActiveState=active\nNextElapseUSecRealtime=Mon 2031-12-22 %s:00 UTC\n' "\$at"
    else
        printf 'UnitFileState=disabled\nActiveState=inactive\nNextElapseUSecRealtime=\n'
    fi ;;
esac
exit 0
STANDIN
cat > "$root/bin/crontab" <<STANDIN
#!/bin/sh
echo "\$*" >> "$root/crontab.calls"
case "\$1" in
-l) [ -f "$root/crontab.table" ] || { echo "no crontab for \$(id -un)" >&2; exit 1; }; cat "$root/crontab.table" ;;
-) cat > "$root/crontab.table" ;;
*) exit 1 ;;
esac
STANDIN
chmod +x "$root/bin/systemctl" "$root/bin/crontab"
export PATH="$root/bin:$PATH"
calls() { cat "$root/systemctl.calls" 2>/dev/null; }
# The name of the unit of list N that add wrote into the unit directory.
unit_of() { (cd "$units" && ls -- corvanesync-*-list"$1".$2 2>/dev/null); }
show_call() { echo "--user show --property=UnitFileState,ActiveState,NextElapseUSecRealtime $1"; }
verify_units() { # systemd's own reading of the units, where systemd-analyze is installed
    command -v systemd-analyze > /dev/null || return 0
    # The stand-in systemctl is not what systemd-analyze asks; the units are checked as they stand.
    mkdir -p -m 700 "$root/runtime"
    (cd "$units" && env PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$root/runtime" systemd-analyze --user verify "$@") \
        > "$root/verify" 2>&1 || { cat "$root/verify"; fail "systemd-analyze verify refused $*"; }
    grep -i "corvanesync-" "$root/verify" && fail "systemd-analyze verify warned about $*"
    return 0
}
# The command cron hands the shell for a crontab line: after the five time fields, "\%" as "%",
# a backslash before anything else kept, and a "%" that is not escaped ending the command.
cron_command() {
    local rest out="" escaped=0 c i
    rest=$(printf '%s' "$1" | sed -E 's/^ *([^ ]+ +){5}//')
    for ((i = 0; i < ${#rest}; i++)); do
        c=${rest:i:1}
        if [ "$escaped" = 1 ]; then
            escaped=0
            if [ "$c" = % ]; then out=${out%?}%; else out+=$c; fi
            continue
        fi
        [ "$c" = % ] && return 1
        [ "$c" = '\' ] && escaped=1
        out+=$c
    done
    printf '%s' "$out"
}

# add: the two units, a reload, the timer enabled and its state read back.
"$schedule" add 3 18:30 > "$root/out" 2> "$root/err" || fail "add 3 18:30 ended with status $?"
service=$(unit_of 3 service)
timer=$(unit_of 3 timer)
[ -n "$service" ] || fail "no service unit written: $(ls "$units")"
[ -n "$timer" ] || fail "no timer unit written"
prefix=${timer%list3.timer}
[[ $prefix =~ ^corvanesync-[0-9a-f]{8}-$ ]] || fail "the units are named $timer"
grep -qx 'Type=oneshot' "$units/$service" || fail "the service is not Type=oneshot"
grep -qx 'KillMode=process' "$units/$service" || fail "a box left open would be killed with the service"
grep -qxF "ExecStart=\"$feedlet/corvanesync-run\" 3" "$units/$service" ||
    fail "ExecStart does not start this installation's launcher: $(grep ExecStart "$units/$service")"
grep -q '^Environment=' "$units/$service" && fail "a portable installation's unit sets variables"
grep -qxF "# corvanesync-schedule: list 3 of \"$root/install dir\"" "$units/$service" || fail "the service has no marker"
grep -qx 'OnCalendar=Mon..Fri 18:30' "$units/$timer" || fail "the timer's calendar is wrong"
grep -qx 'Persistent=true' "$units/$timer" || fail "the timer is not persistent"
[ "$(calls)" = "--user daemon-reload
--user enable --now $timer
$(show_call "$timer")" ] || fail "systemctl was called as: $(calls)"
grep -qxF "List 3 runs Mon..Fri at 18:30 ($timer: enabled, active); next run Mon 2031-12-22 18:30" "$root/out" ||
    fail "add did not tell the state read back: $(cat "$root/out")"
verify_units "$timer" "$service"

# Days in systemd's form, normalised; list shows both schedules with their state and next run.
"$schedule" add 6 07:05 "sat,Sunday" > /dev/null 2> "$root/err" || fail "add 6 with days ended with $?"
grep -qx 'OnCalendar=Sat,Sun 07:05' "$units/${prefix}list6.timer" || fail "days were not written in systemd's form"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list ended with status $?"
[ "$(cat "$root/out")" = "List 3: Mon..Fri 18:30 (${prefix}list3.timer: enabled, active), next run Mon 2031-12-22 18:30
List 6: Sat,Sun 07:05 (${prefix}list6.timer: enabled, active), next run Mon 2031-12-22 07:05" ] ||
    fail "list shows: $(cat "$root/out")"
# A timer the manager does not run is listed with its state and without a next run.
rm "$root/enabled-${prefix}list6.timer"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list ended with status $?"
grep -qxF "List 6: Sat,Sun 07:05 (${prefix}list6.timer: disabled, inactive), no next run" "$root/out" ||
    fail "list shows a timer that does not run as: $(cat "$root/out")"
touch "$root/enabled-${prefix}list6.timer"

# remove takes exactly what add wrote.
: > "$root/systemctl.calls"
echo "keep me" > "$units/other.service"
"$schedule" remove 3 > /dev/null 2> "$root/err" || fail "remove 3 ended with status $?"
[ -e "$units/$service" ] || [ -e "$units/$timer" ] && fail "remove left a unit"
[ -f "$units/${prefix}list6.timer" ] && [ -f "$units/other.service" ] || fail "remove took other units"
[ "$(calls)" = "--user disable --now $timer
--user daemon-reload" ] || fail "remove called systemctl as: $(calls)"

# A unit of the same name that is not this installation's is left alone.
printf '[Service]\nType=oneshot\nExecStart=/elsewhere/corvanesync-run 4\n' > "$units/${prefix}list4.service"
"$schedule" remove 4 > /dev/null 2> "$root/err"; [ $? -eq 1 ] || fail "removing another installation's unit did not end with 1"
grep -q "is not this installation's" "$root/err" || fail "no message for another installation's unit"
[ -f "$units/${prefix}list4.service" ] || fail "another installation's unit was removed"
rm "$units/${prefix}list4.service"

# No user manager (a session without a login, a container): nothing is left behind, the reason is
# told in plain words with the crontab form, status 1; list claims no next run for a timer whose
# state cannot be read.
touch "$root/no-manager"
: > "$root/systemctl.calls"
"$schedule" add 2 06:00 > "$root/out" 2> "$root/err"
[ $? -eq 1 ] || fail "add without a user manager did not end with status 1"
grep -q "no systemd user manager answers" "$root/err" || fail "add without a user manager said nothing"
grep -q "Failed to connect to bus: No medium found" "$root/err" || fail "systemctl's words are not passed on"
grep -q "Timers need a logged-in session, or a user manager that runs without one (loginctl enable-linger)" "$root/err" ||
    fail "the way to a user manager is not told: $(cat "$root/err")"
grep -qxF "A crontab line needs neither: corvanesync-schedule --cron add 2 06:00 Mon..Fri" "$root/err" ||
    fail "the crontab form is not offered: $(cat "$root/err")"
[ -n "$(unit_of 2 timer)$(unit_of 2 service)" ] && fail "the units were left behind without a user manager"
[ "$(calls)" = "--user daemon-reload" ] || fail "without a user manager systemctl was called as: $(calls)"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list without a user manager ended with $?"
[ "$(cat "$root/out")" = "List 6: Sat,Sun 07:05 (${prefix}list6.timer: not known: no systemd user manager answers), no next run" ] ||
    fail "list without a user manager shows: $(cat "$root/out")"
rm "$root/no-manager"

# Bad input: a clear message, status 2, nothing written and nothing run.
rm -rf "$units" "$root/systemctl.calls" "$root/crontab.calls"
for bad in "add 0 18:30" "add 10 18:30" "add x 18:30" "add 3 25:00" "add 3 18:60" "add 3 1830" "add 3 18:3" \
    "add 3 18:30 Mon..Fry" "add 3 18:30 Fri..Mon" "add 3 18:30 Mon,,Tue" "remove 12" "add 3" "frobnicate" "" \
    "--cron add 3 noon"; do
    # shellcheck disable=SC2086
    "$schedule" $bad > "$root/out" 2> "$root/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$bad' ended with status $status instead of 2"
    [ -s "$root/err" ] || fail "'$bad' was refused without a message"
    [ -e "$units" ] && fail "'$bad' wrote $units"
    [ -e "$root/systemctl.calls" ] || [ -e "$root/crontab.calls" ] && fail "'$bad' ran an outside program"
done

# The cron form: a marked line added with its output going to the installation's cron.log, every
# other line kept, list and remove.
printf '# my own jobs\n*/5 * * * * /usr/bin/true\n\nMAILTO=me\n' > "$root/crontab.table"
cp "$root/crontab.table" "$root/crontab.before"
"$schedule" --cron add 5 21:15 "Mon,Wed..Fri" > /dev/null 2> "$root/err" || fail "--cron add ended with status $?"
[ -e "$units" ] && fail "--cron add wrote systemd units"
head -n 4 "$root/crontab.table" | cmp -s - "$root/crontab.before" || fail "--cron add changed other lines"
[ "$(wc -l < "$root/crontab.table")" -eq 5 ] || fail "--cron add did not add exactly one line"
line=$(tail -n 1 "$root/crontab.table")
[ "$line" = "15 21 * * 1,3,4,5 '$feedlet/corvanesync-run' 5 >>'$root/install dir/cron.log' 2>&1 # corvanesync-schedule: list 5 of '$root/install dir'" ] ||
    fail "the crontab line is: $line"
"$schedule" --cron add 5 22:00 > /dev/null 2> "$root/err" || fail "--cron add again ended with status $?"
[ "$(wc -l < "$root/crontab.table")" -eq 5 ] || fail "a second --cron add for the list did not replace its line"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list ended with status $?"
grep -q '^List 5: Mon..Fri 22:00 (crontab), next run \(Mon\|Tue\|Wed\|Thu\|Fri\) 20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] 22:00$' "$root/out" ||
    fail "list does not show the crontab line: $(cat "$root/out")"
"$schedule" remove 5 > /dev/null 2> "$root/err" || fail "remove of the crontab line ended with status $?"
cmp -s "$root/crontab.table" "$root/crontab.before" || fail "remove did not give back the crontab as it was"

# A user without a crontab yet.
rm -f "$root/crontab.table"
"$schedule" --cron add 1 08:00 > /dev/null 2> "$root/err" || fail "--cron add without a crontab ended with status $?"
[ "$(wc -l < "$root/crontab.table")" -eq 1 ] || fail "--cron add without a crontab did not write one line"
"$schedule" remove 1 > /dev/null 2> "$root/err" || fail "remove 1 ended with $?"

# Two portable installations side by side: their schedules of the same list never meet.
cmake --install "$build_dir" --prefix "$root/second" >/dev/null || fail "cmake --install of a second installation"
second=$root/second/Feedlet/corvanesync-schedule
for program in "$schedule" "$second"; do
    "$program" add 3 18:30 > /dev/null 2> "$root/err" || fail "$program add 3 ended with $?"
    "$program" --cron add 4 19:00 > /dev/null 2> "$root/err" || fail "$program --cron add 4 ended with $?"
done
[ "$(unit_of 3 timer | wc -l)" -eq 2 ] || fail "two installations share the units of list 3: $(ls "$units")"
[ "$(grep -c 'corvanesync-schedule: list 4 of' "$root/crontab.table")" -eq 2 ] || fail "the crontab: $(cat "$root/crontab.table")"
"$second" list > "$root/out" 2> "$root/err" || fail "list of the second installation ended with $?"
[ "$(wc -l < "$root/out")" -eq 2 ] && ! grep -q "$prefix" "$root/out" ||
    fail "the second installation lists: $(cat "$root/out")"
"$second" remove 3 > /dev/null 2> "$root/err" && "$second" remove 4 > /dev/null 2> "$root/err" ||
    fail "remove in the second installation ended with $?"
[ -f "$units/${prefix}list3.timer" ] && [ "$(unit_of 3 timer | wc -l)" -eq 1 ] || fail "the second installation's remove took the first's units"
grep -qF "list 4 of '$root/install dir'" "$root/crontab.table" && ! grep -qF "$root/second" "$root/crontab.table" ||
    fail "the second installation's remove: $(cat "$root/crontab.table")"
"$schedule" remove 3 > /dev/null 2> "$root/err" && "$schedule" remove 4 > /dev/null 2> "$root/err" ||
    fail "remove in the first installation ended with $?"
rm -rf "$units"

# The system layout: the programs in PREFIX/lib/corvanesync/ with the marker beside them, their own
# files in PREFIX/share/corvanesync/; each user's installation is chosen by the environment. A
# prefix and installation folders with blanks and "%".
sys="$root/sys 100%/usr"
mkdir -p "$sys/lib/corvanesync" "$sys/share/corvanesync"
cp -a "$feedlet/corvanesync" "$feedlet/corvanesync-run" "$feedlet/corvanesync-schedule" "$feedlet/PxFiles" \
    "$feedlet/Complete" "$sys/lib/corvanesync/" || fail "the system layout's programs"
cp -a "$feedlet/Docs" "$feedlet/Stats.csv" "$feedlet/Install.ini" "$sys/share/corvanesync/" || fail "the own files"
echo "system layout" > "$sys/lib/corvanesync/system-layout"
system_schedule=$sys/lib/corvanesync/corvanesync-schedule
launcher=$sys/lib/corvanesync/corvanesync-run
home="$root/home 50% off/cs"
mkdir -p "$root/user" "$root/elsewhere"

# The crontab form with CORVANESYNC_HOME: the line carries the installation's folder; add makes the
# installation, the user's alone.
rm -f "$root/crontab.table"
CORVANESYNC_HOME=$home HOME=$root/user "$system_schedule" --cron add 4 18:30 > "$root/out" 2> "$root/err" ||
    fail "--cron add with CORVANESYNC_HOME ended with $?"
line=$(cat "$root/crontab.table")
case $line in
"30 18 * * 1,2,3,4,5 CORVANESYNC_HOME='$root/home 50'\\%' off/cs' '$root/sys 100'\\%'/usr/lib/corvanesync/corvanesync-run' 4 >>'$root/home 50'\\%' off/cs/cron.log' 2>&1 # corvanesync-schedule: list 4 of '$root/home 50'\\%' off/cs'") ;;
*) fail "the crontab line with CORVANESYNC_HOME is: $line" ;;
esac
[ "$(stat -c %a "$home")" = 700 ] && [ "$(stat -c %a "$home/Feedlet")" = 700 ] || fail "the installation is open to others: $(ls -ld "$home" "$home/Feedlet")"
[ -f "$home/Feedlet/Docs/Intro.htm" ] || fail "add did not make the installation"
[ -e "$root/user/.local/share/corvanesync" ] && fail "add made the default installation"
CORVANESYNC_HOME=$home "$system_schedule" list > "$root/out" 2> "$root/err" || fail "list with CORVANESYNC_HOME ended with $?"
grep -q '^List 4: Mon..Fri 18:30 (crontab), next run ' "$root/out" || fail "list with CORVANESYNC_HOME: $(cat "$root/out")"
HOME=$root/user "$system_schedule" list > "$root/out" 2> "$root/err" || fail "list of the default installation ended with $?"
[ -s "$root/out" ] && fail "the default installation lists another installation's schedule: $(cat "$root/out")"

# The line as cron runs it, in cron's environment (HOME, no CORVANESYNC_HOME): a stand-in launcher
# records what it was started with.
command=$(cron_command "$line") || fail "an unescaped % cuts the crontab line: $line"
mv "$launcher" "$launcher.real"
cat > "$launcher" <<STANDIN
#!/bin/sh
{ printf '%s\n' "\$0" "\$@"; printf 'home=%s\n' "\${CORVANESYNC_HOME-unset}"; } > "$root/record"
echo "launcher output"; echo "launcher errors" >&2
STANDIN
chmod +x "$launcher"
env -i HOME="$root/user" PATH=/usr/bin:/bin LOGNAME=tester SHELL=/bin/sh /bin/sh -c "$command" > "$root/out" 2>&1 ||
    fail "sh -c of the crontab command ended with $?: $command"
[ -s "$root/out" ] && fail "the crontab command wrote where cron would mail it: $(cat "$root/out")"
[ "$(cat "$root/record")" = "$launcher
4
home=$home" ] || fail "the crontab command started: $(cat "$root/record")"
[ "$(cat "$home/cron.log")" = "launcher output
launcher errors" ] || fail "cron.log holds: $(cat "$home/cron.log" 2>&1)"
# The real launcher, in cron's environment, reaches the installation (9: a start that runs nothing).
mv "$launcher.real" "$launcher"
: > "$home/cron.log"
(cd "$root/elsewhere" && env -i HOME="$root/user" PATH=/usr/bin:/bin /bin/sh -c "${command/ 4 >>/ 9 >>}") ||
    fail "the real launcher through the crontab command ended with $?"
[ -f "$home/Feedlet/.corvanesync-run.lock" ] && [ "$(tr -d '\r\n' < "$home/Feedlet/RunListNum.txt")" = 0 ] ||
    fail "the launcher did not run the installation of CORVANESYNC_HOME: $(cat "$home/cron.log")"
[ -e "$root/user/.local/share/corvanesync" ] && fail "the launcher ran the default installation"

# The timer form with CORVANESYNC_HOME: the folder goes in as Environment=, "%" doubled where
# systemd resolves specifiers; a second installation gets units of its own.
CORVANESYNC_HOME=$home "$system_schedule" add 4 18:30 > "$root/out" 2> "$root/err" || fail "add with CORVANESYNC_HOME ended with $?"
service=$(unit_of 4 service)
grep -qxF "Environment=\"CORVANESYNC_HOME=$root/home 50%% off/cs\"" "$units/$service" ||
    fail "the unit's environment: $(grep Environment "$units/$service")"
grep -qxF "ExecStart=\"$root/sys 100%%/usr/lib/corvanesync/corvanesync-run\" 4" "$units/$service" ||
    fail "the unit's ExecStart: $(grep ExecStart "$units/$service")"
grep -qxF "# corvanesync-schedule: list 4 of \"$home\"" "$units/$service" || fail "the unit's marker: $(head -1 "$units/$service")"
verify_units "$service" "$(unit_of 4 timer)"
home2="$root/home two"
CORVANESYNC_HOME=$home2 "$system_schedule" add 4 20:00 > /dev/null 2> "$root/err" || fail "add in a second home ended with $?"
[ "$(unit_of 4 service | wc -l)" -eq 2 ] || fail "two homes share units: $(ls "$units")"
CORVANESYNC_HOME=$home2 "$system_schedule" list > "$root/out" 2> "$root/err" || fail "list in the second home ended with $?"
[ "$(wc -l < "$root/out")" -eq 1 ] && grep -q '^List 4: Mon..Fri 20:00 (corvanesync-.*: enabled, active), next run Mon 2031-12-22 20:00$' "$root/out" ||
    fail "the second home lists: $(cat "$root/out")"
CORVANESYNC_HOME=$home2 "$system_schedule" remove 4 > /dev/null 2> "$root/err" || fail "remove in the second home ended with $?"
[ "$(unit_of 4 service)" = "$service" ] || fail "remove in the second home took the first's units"
grep -qF "list 4 of '$root/home 50'" "$root/crontab.table" || fail "remove in the second home took the first's crontab line"

# XDG_DATA_HOME that chose the installation goes with it.
XDG_DATA_HOME=$root/xdg "$system_schedule" add 7 05:00 > /dev/null 2> "$root/err" || fail "add with XDG_DATA_HOME ended with $?"
service=$(XDG_DATA_HOME=$root/xdg "$system_schedule" list | sed -n 's/^List 7: .*(\(corvanesync-[0-9a-f]*-list7\).timer.*/\1.service/p')
[ -n "$service" ] || fail "list with XDG_DATA_HOME does not show list 7"
[ "$(grep '^Environment=' "$units/$service")" = "Environment=\"CORVANESYNC_HOME=$root/xdg/corvanesync\"
Environment=\"XDG_DATA_HOME=$root/xdg\"" ] || fail "the environment with XDG_DATA_HOME: $(grep Environment "$units/$service")"

# A folder with a line break: refused with status 2 in both forms, nothing written, nothing run,
# no installation made.
evil="$root/evil
* * * * * touch $root/pwned
"
cp "$root/crontab.table" "$root/crontab.before"
(cd "$units" && ls) > "$root/units.before"
rm -f "$root/systemctl.calls" "$root/crontab.calls"
for form in "" --cron; do
    # shellcheck disable=SC2086
    CORVANESYNC_HOME=$evil "$system_schedule" $form add 3 18:30 > "$root/out" 2> "$root/err"
    status=$?
    [ "$status" -eq 2 ] || fail "a folder with a line break ($form) ended with status $status"
    grep -q 'holds a control character (such as a line break)' "$root/err" || fail "no clear message: $(cat "$root/err")"
    grep -qF "evil\\n* * * * * touch" "$root/err" || fail "the folder is not shown with its line break escaped: $(cat "$root/err")"
done
cmp -s "$root/crontab.table" "$root/crontab.before" || fail "the crontab changed: $(cat "$root/crontab.table")"
(cd "$units" && ls) | cmp -s - "$root/units.before" || fail "units were written"
[ -e "$root/systemctl.calls" ] || [ -e "$root/crontab.calls" ] && fail "an outside program ran for a folder with a line break"
ls -A "$root" | grep -q '^evil' && fail "an installation was made in the folder with a line break"
[ -e "$root/pwned" ] && fail "the line break's command ran"
echo "schedule: passed"
