#!/usr/bin/env bash
# corvanesync-schedule.exe under wine, through wine's own schtasks: add refuses bad list numbers,
# times, days and the crontab form with status 2 and registers nothing; add registers the task
# \CorvaneSync\corvanesync-HASH-listN (HASH of the installation's folder) from the definition it
# wrote (UTF-16 with its byte order mark, read back field by field); a second add replaces it;
# another installation gets a task of its own; remove deletes the task and its record; list shows
# each task, and where wine's schtasks /Query answers nothing (wine 8 does not implement it) says
# that the state is not known instead of claiming one. The installations lie in folders with a
# blank and an ampersand, which reach schtasks quoted.
# Usage: tests/windows/schedule_test.sh BUILD_DIR   (the Windows build; wine is `wine`)
set -u
build_dir=$(cd "$1" && pwd) || exit 1
root=$(mktemp -d)
# shellcheck source=../../scripts/wine-prefix.sh
source "$(dirname "$0")/../../scripts/wine-prefix.sh"
export WINEPREFIX=${CORVANE_WINEPREFIX:-$root/wineprefix}
cleanup() {
    [ "$WINEPREFIX" = "$root/wineprefix" ] && wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$root/out" "$root/err"; do [ -s "$f" ] && cat "$f"; done; exit 1; }
note() { echo "NOTE: $*"; }
wine_prefix "$WINEPREFIX" || fail "no wine prefix $WINEPREFIX"
tasks_dir=$WINEPREFIX/drive_c/windows/system32/tasks/CorvaneSync
text() { tr -d '\r' < "$1"; }
# A UTF-16 file (with its byte order mark) as UTF-8 lines without CR.
utf8() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
# The text of the first element of that name in an XML text on standard input.
element() { sed -n "s:.*<$1>\\(.*\\)</$1>.*:\\1:p" | head -n 1 | sed 's/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g'; }
# The Windows form of a path under / (wine's drive Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The hash in the task names of an installation folder: FNV-1a of its bytes, 8 hex digits.
folder_hash() {
    python3 -c 'import sys
h = 2166136261
for b in sys.argv[1].encode():
    h = ((h ^ b) * 16777619) & 0xffffffff
print("%08x" % h)' "$1"
}
schedule() { # installation, arguments...: status in $status
    local installation=$1
    shift
    (cd / && timeout 120 wine "$installation/Feedlet/corvanesync-schedule.exe" "$@") > "$root/out" 2> "$root/err"
    status=$?
}

# Wine's Task Scheduler service may still not answer (schtasks /Create ends with status 1, "net
# start schedule" reports the service database locked); a probe task is made and deleted first, a
# few times at most, so that a prefix where it never answers fails as such.
probe_xml=$root/probe.xml
printf '%s\r\n' '<?xml version="1.0" encoding="UTF-16"?>' \
    '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">' \
    '<Actions><Exec><Command>C:\windows\system32\cmd.exe</Command></Exec></Actions></Task>' |
    iconv -f UTF-8 -t UTF-16 > "$probe_xml"
answered=""
for attempt in 1 2 3 4 5; do
    if (cd / && timeout 60 wine schtasks /Create /TN '\CorvaneSync\probe' /XML "$(windows_path "$probe_xml")" /F) \
        >/dev/null 2>&1; then
        answered=$attempt
        break
    fi
    sleep 2
done
[ -n "$answered" ] || fail "wine's Task Scheduler service does not answer in $WINEPREFIX (schtasks /Create failed 5 times)"
[ "$answered" -gt 1 ] && note "wine's Task Scheduler service answered at attempt $answered"
(cd / && timeout 60 wine schtasks /Delete /TN '\CorvaneSync\probe' /F) >/dev/null 2>&1 || fail "the probe task was not deleted"

first="$root/Corvane & Co/one"
second="$root/Corvane & Co/two"
for installation in "$first" "$second"; do
    cmake --install "$build_dir" --prefix "$installation" >/dev/null || fail "cmake --install"
    [ -f "$installation/Feedlet/corvanesync-schedule.exe" ] || fail "the installation has no corvanesync-schedule.exe"
    [ -f "$installation/Feedlet/corvanesync-run.exe" ] || fail "the installation has no corvanesync-run.exe"
    # The posix thread DLL the programs load, shipped beside them (scripts/windows-build.sh).
    cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$installation/Feedlet/" || fail "no libwinpthread-1.dll"
done
name_of() { # installation, list -> the task's name without its folder
    printf 'corvanesync-%s-list%s' "$(folder_hash "$(windows_path "$1")")" "$2"
}

# ---- bad input: status 2, nothing registered, nothing written ----
check_refused() { # expected words, arguments...
    local says=$1
    shift
    schedule "$first" "$@"
    [ "$status" -eq 2 ] || fail "'$*' gave status $status instead of 2"
    grep -qF -- "$says" "$root/err" || fail "'$*' was refused without saying \"$says\""
}
check_refused "'0' is not a list number" add 0 18:30
check_refused "'12' is not a list number" add 12 18:30
check_refused "'24:00' is not a time of day" add 3 24:00
check_refused "'6pm' is not a time of day" add 3 6pm
check_refused "'Mon..Xyz' is not a set of weekdays" add 3 18:30 Mon..Xyz
check_refused "Windows has no crontab" --cron add 3 18:30
check_refused "'x' is not a list number" remove x
check_refused "usage: corvanesync-schedule add N HH:MM" add 3
ls "$tasks_dir" 2>/dev/null | grep -qF "$(name_of "$first" "")" && fail "a refused add registered a task: $(ls "$tasks_dir")"
[ -e "$first/Feedlet/ScheduledTasks" ] && [ -n "$(ls -A "$first/Feedlet/ScheduledTasks")" ] &&
    fail "a refused add wrote a definition"

# ---- add: the task file appears, from the definition add wrote ----
today=$(date +%Y-%m-%d)
schedule "$first" add 3 18:30 Mon,Wed,Fri
[ "$status" -eq 0 ] || fail "add 3 gave status $status"
name=$(name_of "$first" 3)
grep -qF "List 3 runs Mon,Wed,Fri at 18:30 (Task Scheduler task \\CorvaneSync\\$name" "$root/out" ||
    fail "add 3 said: $(text "$root/out")"
[ -f "$tasks_dir/$name" ] || fail "no task file $tasks_dir/$name after add 3: $(ls "$tasks_dir" 2>&1)"
record=$first/Feedlet/ScheduledTasks/$name.xml
[ -f "$record" ] || fail "add 3 kept no definition $record"
[ "$(head -c 2 "$record" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "the definition has no UTF-16 byte order mark"
utf8 "$record" > "$root/record.xml" || fail "the definition is no UTF-16 text"
feedlet_windows=$(windows_path "$first/Feedlet")
check_field() { # file, element, expected
    local got
    got=$(element "$2" < "$1")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got' instead of '$3'"
}
check_field "$root/record.xml" StartBoundary "${today}T18:30:00"
check_field "$root/record.xml" WeeksInterval 1
check_field "$root/record.xml" LogonType InteractiveToken
check_field "$root/record.xml" RunLevel LeastPrivilege
check_field "$root/record.xml" StartWhenAvailable true
check_field "$root/record.xml" MultipleInstancesPolicy IgnoreNew
check_field "$root/record.xml" ExecutionTimeLimit PT12H
check_field "$root/record.xml" Command "$feedlet_windows\\corvanesync-run.exe"
check_field "$root/record.xml" Arguments 3
check_field "$root/record.xml" WorkingDirectory "$feedlet_windows"
check_field "$root/record.xml" Description "corvanesync-schedule: list 3 of $(windows_path "$first")"
days=$(tr -d ' \n' < "$root/record.xml" | sed -n 's:.*<DaysOfWeek>\(.*\)</DaysOfWeek>.*:\1:p')
[ "$days" = "<Monday/><Wednesday/><Friday/>" ] || fail "the definition's days are $days"

# What wine keeps of the definition: wine 8 writes its own reading of it, without the trigger and
# the action; what it keeps must be what add wrote, and a wine that keeps everything is checked
# on everything.
sed 's/^\xef\xbb\xbf//' "$tasks_dir/$name" | tr -d '\r' > "$root/wine.xml"
kept=(Description MultipleInstancesPolicy StartWhenAvailable ExecutionTimeLimit)
if grep -q '<CalendarTrigger' "$root/wine.xml"; then
    kept+=(StartBoundary WeeksInterval LogonType RunLevel Command Arguments WorkingDirectory)
else
    note "wine's task file keeps no trigger, principal or action; those were checked in the definition add wrote"
fi
for field in "${kept[@]}"; do
    check_field "$root/wine.xml" "$field" "$(element "$field" < "$root/record.xml")"
done

# ---- list: the task, and its state only as far as schtasks tells it ----
(cd / && timeout 60 wine schtasks /Query /TN "\\CorvaneSync\\$name" /FO CSV /V /NH) > "$root/query" 2>&1
schedule "$first" list
[ "$status" -eq 0 ] || fail "list gave status $status"
line="List 3: Mon,Wed,Fri 18:30 (\\CorvaneSync\\$name), Task Scheduler task"
if [ ! -s "$root/query" ]; then
    note "wine's schtasks /Query answers nothing: list must say the state is not known"
    [ "$(text "$root/out")" = "$line, state not known: schtasks /Query gives no answer" ] ||
        fail "list said: $(text "$root/out")"
else
    note "wine's schtasks /Query answers: $(head -c 200 "$root/query")"
    grep -qF "$line, " "$root/out" || fail "list said: $(text "$root/out")"
fi

# ---- a second add replaces the task; another installation has its own ----
schedule "$first" add 3 07:05 Sat
[ "$status" -eq 0 ] || fail "the second add 3 gave status $status"
[ "$(ls "$tasks_dir" | grep -c "list3$")" -eq 1 ] || fail "the second add left two tasks: $(ls "$tasks_dir")"
utf8 "$record" > "$root/record.xml"
check_field "$root/record.xml" StartBoundary "${today}T07:05:00"
schedule "$first" list
grep -qF "List 3: Sat 07:05 (\\CorvaneSync\\$name)" "$root/out" || fail "list after the second add: $(text "$root/out")"

schedule "$second" add 3 18:30
[ "$status" -eq 0 ] || fail "add 3 of the second installation gave status $status"
other=$(name_of "$second" 3)
[ "$other" != "$name" ] || fail "two installations got one task name"
[ -f "$tasks_dir/$other" ] && [ -f "$tasks_dir/$name" ] || fail "the two installations' tasks: $(ls "$tasks_dir")"
schedule "$second" list
[ "$(text "$root/out" | wc -l)" -eq 1 ] && grep -qF "List 3: Mon..Fri 18:30 (\\CorvaneSync\\$other)" "$root/out" ||
    fail "the second installation's list: $(text "$root/out")"

# ---- remove: the task and its record go, the other installation's task stays ----
schedule "$first" remove 3
[ "$status" -eq 0 ] || fail "remove 3 gave status $status"
[ "$(text "$root/out")" = "List 3 is no longer scheduled" ] || fail "remove 3 said: $(text "$root/out")"
[ -e "$tasks_dir/$name" ] && fail "remove 3 left the task file"
[ -e "$record" ] && fail "remove 3 left the definition"
[ -f "$tasks_dir/$other" ] || fail "remove 3 of one installation removed the other's task"
schedule "$first" remove 3
[ "$status" -eq 0 ] || fail "a second remove 3 gave status $status"
[ "$(text "$root/out")" = "List 3 has no schedule of this installation" ] || fail "a second remove 3 said: $(text "$root/out")"
schedule "$first" list
[ "$status" -eq 0 ] && [ ! -s "$root/out" ] || fail "list after remove: status $status, $(text "$root/out")"
schedule "$second" remove 3
[ "$status" -eq 0 ] && [ ! -e "$tasks_dir/$other" ] || fail "remove 3 of the second installation"

echo "schedule under wine: add, list, remove through schtasks as expected"
