#!/bin/bash
# corvanesync-schedule of an installation: add, list and remove systemd user timers against a
# temporary XDG_CONFIG_HOME with a stand-in systemctl that records its arguments; the units it
# writes accepted by systemd-analyze verify where that is installed; the cron form against a
# stand-in crontab that keeps every other line; a user manager that does not answer; bad input.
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

# Stand-ins on PATH: systemctl records its arguments (and fails while $root/no-manager exists),
# crontab keeps the table in a file.
mkdir -p "$root/bin"
cat > "$root/bin/systemctl" <<STANDIN
#!/bin/sh
echo "\$*" >> "$root/systemctl.calls"
if [ -e "$root/no-manager" ]; then echo "Failed to connect to bus: No medium found" >&2; exit 1; fi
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

# add: the two units, a reload and the timer enabled.
"$schedule" add 3 18:30 > "$root/out" 2> "$root/err" || fail "add 3 18:30 ended with status $?"
[ -f "$units/corvanesync-list3.service" ] || fail "no service unit written"
[ -f "$units/corvanesync-list3.timer" ] || fail "no timer unit written"
grep -qx 'Type=oneshot' "$units/corvanesync-list3.service" || fail "the service is not Type=oneshot"
grep -qx 'KillMode=process' "$units/corvanesync-list3.service" || fail "a box left open would be killed with the service"
grep -qxF "ExecStart=\"$feedlet/corvanesync-run\" 3" "$units/corvanesync-list3.service" ||
    fail "ExecStart does not start this installation's launcher: $(grep ExecStart "$units/corvanesync-list3.service")"
grep -qx 'OnCalendar=Mon..Fri 18:30' "$units/corvanesync-list3.timer" || fail "the timer's calendar is wrong"
grep -qx 'Persistent=true' "$units/corvanesync-list3.timer" || fail "the timer is not persistent"
[ "$(calls)" = "--user daemon-reload
--user enable --now corvanesync-list3.timer" ] || fail "systemctl was called as: $(calls)"
grep -q "next run" "$root/out" || fail "add did not tell the next run"

if command -v systemd-analyze > /dev/null; then
    # The stand-in systemctl is not what systemd-analyze asks; the units are checked as they stand.
    mkdir -m 700 "$root/runtime"
    (cd "$units" && env PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$root/runtime" systemd-analyze --user verify \
        corvanesync-list3.timer corvanesync-list3.service) \
        > "$root/verify" 2>&1 || { cat "$root/verify"; fail "systemd-analyze verify refused the units"; }
    grep -i "corvanesync-list3" "$root/verify" && fail "systemd-analyze verify warned about the units"
fi

# Days in systemd's form, normalised; list shows both schedules with their next run.
"$schedule" add 6 07:05 "sat,Sunday" > /dev/null 2> "$root/err" || fail "add 6 with days ended with $?"
grep -qx 'OnCalendar=Sat,Sun 07:05' "$units/corvanesync-list6.timer" || fail "days were not written in systemd's form"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list ended with status $?"
grep -q '^List 3: Mon..Fri 18:30 (corvanesync-list3.timer), next run \(Mon\|Tue\|Wed\|Thu\|Fri\) 20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] 18:30$' "$root/out" ||
    fail "list does not show list 3: $(cat "$root/out")"
grep -q '^List 6: Sat,Sun 07:05 .*next run \(Sat\|Sun\) ' "$root/out" || fail "list does not show list 6: $(cat "$root/out")"

# remove takes exactly what add wrote.
: > "$root/systemctl.calls"
echo "keep me" > "$units/other.service"
"$schedule" remove 3 > /dev/null 2> "$root/err" || fail "remove 3 ended with status $?"
[ -e "$units/corvanesync-list3.service" ] || [ -e "$units/corvanesync-list3.timer" ] && fail "remove left a unit"
[ -f "$units/corvanesync-list6.timer" ] && [ -f "$units/other.service" ] || fail "remove took other units"
[ "$(calls)" = "--user disable --now corvanesync-list3.timer
--user daemon-reload" ] || fail "remove called systemctl as: $(calls)"

# A unit of the same name that starts another installation is left alone.
printf '[Service]\nType=oneshot\nExecStart=/elsewhere/corvanesync-run 4\n' > "$units/corvanesync-list4.service"
"$schedule" remove 4 > /dev/null 2> "$root/err"; [ $? -eq 1 ] || fail "removing another installation's unit did not end with 1"
grep -q "another installation" "$root/err" || fail "no message for another installation's unit"
[ -f "$units/corvanesync-list4.service" ] || fail "another installation's unit was removed"

# No user manager: the units are written, the commands to run later printed, status 1.
touch "$root/no-manager"
"$schedule" add 2 06:00 > "$root/out" 2> "$root/err"
[ $? -eq 1 ] || fail "add without a user manager did not end with status 1"
grep -q "no systemd user manager answers" "$root/err" || fail "add without a user manager said nothing"
grep -q "systemctl --user enable --now corvanesync-list2.timer" "$root/err" || fail "the commands to run later were not printed"
[ -f "$units/corvanesync-list2.timer" ] || fail "the units were not written without a user manager"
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

# The cron form: a marked line added, every other line kept, list and remove.
printf '# my own jobs\n*/5 * * * * /usr/bin/true\n\nMAILTO=me\n' > "$root/crontab.table"
cp "$root/crontab.table" "$root/crontab.before"
"$schedule" --cron add 5 21:15 "Mon,Wed..Fri" > /dev/null 2> "$root/err" || fail "--cron add ended with status $?"
[ -e "$units" ] && fail "--cron add wrote systemd units"
head -n 4 "$root/crontab.table" | cmp -s - "$root/crontab.before" || fail "--cron add changed other lines"
[ "$(wc -l < "$root/crontab.table")" -eq 5 ] || fail "--cron add did not add exactly one line"
line=$(tail -n 1 "$root/crontab.table")
case $line in
"15 21 * * 1,3,4,5 '$feedlet/corvanesync-run' 5 # corvanesync-schedule: list 5 of $feedlet") ;;
*) fail "the crontab line is: $line" ;;
esac
"$schedule" --cron add 5 22:00 > /dev/null 2> "$root/err" || fail "--cron add again ended with status $?"
[ "$(wc -l < "$root/crontab.table")" -eq 5 ] || fail "a second --cron add for the list did not replace its line"
"$schedule" list > "$root/out" 2> "$root/err" || fail "list ended with status $?"
grep -q '^List 5: Mon..Fri 22:00 (crontab), next run ' "$root/out" || fail "list does not show the crontab line: $(cat "$root/out")"
"$schedule" remove 5 > /dev/null 2> "$root/err" || fail "remove of the crontab line ended with status $?"
cmp -s "$root/crontab.table" "$root/crontab.before" || fail "remove did not give back the crontab as it was"

# A user without a crontab yet.
rm -f "$root/crontab.table"
"$schedule" --cron add 1 08:00 > /dev/null 2> "$root/err" || fail "--cron add without a crontab ended with status $?"
[ "$(wc -l < "$root/crontab.table")" -eq 1 ] || fail "--cron add without a crontab did not write one line"
echo "schedule: passed"
