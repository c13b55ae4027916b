#!/bin/bash
# corvanesync-config on a fresh per-user installation of the system layout, as the package lays it
# out, without a display: the password from standard input (never on the command line or in the
# environment of the command, never in clear in a file), the login, the server address and list 1
# set up, and then a run of list 1 through corvanesync-run against the demo data service. A table of
# refused inputs, each refused with status 2 and nothing written; the installation held by another
# program refuses with 3; help for the command and each verb.
set -u
build_dir=$1
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }

cmake --install "$build_dir" --prefix "$root/portable" >/dev/null || fail "cmake --install"
portable=$root/portable/Feedlet
[ -x "$portable/corvanesync-config" ] || fail "the portable installation has no corvanesync-config"
# The system layout: the programs in PREFIX/lib/corvanesync/ with the marker, their own files in
# PREFIX/share/corvanesync/, the commands in PREFIX/bin/ as links.
sys=$root/usr
mkdir -p "$sys/lib/corvanesync" "$sys/share/corvanesync" "$sys/bin"
cp -a "$portable/corvanesync" "$portable/corvanesync-run" "$portable/corvanesync-config" "$portable/PxFiles" \
    "$portable/Complete" "$sys/lib/corvanesync/" || fail "the system layout's programs"
cp -a "$portable/Docs" "$portable/Stats.csv" "$portable/Install.ini" "$sys/share/corvanesync/" || fail "the own files"
echo "system layout" > "$sys/lib/corvanesync/system-layout"
for command in corvanesync-config corvanesync-run; do ln -s "../lib/corvanesync/$command" "$sys/bin/$command"; done
config=$sys/bin/corvanesync-config

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DATA_HOME CORVANESYNC_HOME
mkdir -p "$root/home" "$root/runtime" && chmod 700 "$root/runtime"
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/runtime
installation=$HOME/.local/share/corvanesync
feedlet=$installation/Feedlet
export CORVANE_DEMO_USER=configured CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM-secret"
password=$CORVANE_DEMO_PASSWORD
tool=$portable/corvanefiles-server
data=$root/service
"$tool" generate "$data" --issues 8 --since 2025 >/dev/null || fail "corvanefiles-server generate"
. "$(dirname "$0")/demo_server.sh"
start_server
# The command reaches nothing of the service's own: its password is known to the test alone.
unset CORVANE_DEMO_PASSWORD

# Help for the command and for each verb, on standard output, status 0.
for verb in "" show set password login list; do
    "$config" $verb --help > "$root/out" 2> "$root/err" || fail "$verb --help ended with $?"
    grep -q "usage: corvanesync-config" "$root/out" || fail "$verb --help: $(cat "$root/out")"
done
"$config" --version | grep -qx "corvanesync-config (CorvaneSync) [0-9.]*" || fail "--version"

# The password from standard input. While the command waits for it, neither its command line nor its
# environment holds the password.
mkfifo "$root/typed"
"$config" password < "$root/typed" > "$root/out" 2> "$root/err" &
reader=$!
exec 8> "$root/typed"
for _ in $(seq 100); do
    grep -q corvanesync-config "/proc/$reader/cmdline" 2>/dev/null && break
    sleep 0.05
done
grep -q corvanesync-config "/proc/$reader/cmdline" || fail "the password command did not start"
for part in cmdline environ; do
    tr '\0' '\n' < "/proc/$reader/$part" > "$root/$part"
    grep -qF -- "$password" "$root/$part" && fail "the password is in /proc/PID/$part of the command"
done
printf '%s\n' "$password" >&8
exec 8>&-
wait "$reader" || fail "password from standard input ended with $?"
grep -q "sealed" "$root/out" || fail "password said: $(cat "$root/out")"
[ -d "$feedlet" ] || fail "the command made no installation"
[ "$(stat -c %a "$installation")" = 700 ] || fail "the installation is open to others: $(stat -c %A "$installation")"

step() { # what, then the command's arguments
    local what=$1
    shift
    "$config" "$@" > "$root/out" 2> "$root/err" || fail "$what ended with $?"
}
step "set UserName" set UserName "$CORVANE_DEMO_USER"
step "set IPAddress" set IPAddress "$address"
grep -qx "IPAddress,$address" "$root/out" || fail "set IPAddress said: $(cat "$root/out")"
step "set DownloadCompleteMessageNo" set DownloadCompleteMessageNo True
step login login
grep -q "accepted the login" "$root/out" || fail "login said: $(cat "$root/out")"
step "list 1 vendor Reuters" list 1 vendor Reuters
[ -s "$installation/Masterfile2.csv" ] || fail "the master file was not fetched"
symbols=$(cut -d, -f2 "$installation/Masterfile2.csv" | tr -d '\r' | head -n 3)
[ "$(echo "$symbols" | wc -l)" -eq 3 ] || fail "the master file holds fewer than three issues"
step "list 1 periods D,W" list 1 periods D,W
# shellcheck disable=SC2086
step "list 1 add" list 1 add $symbols
grep -q "^Vendor: Reuters$" "$root/out" && grep -q "^Periods: Daily, Weekly$" "$root/out" &&
    grep -q "^Issues: 3$" "$root/out" || fail "list 1 add said: $(cat "$root/out")"
{
    printf 'Reuters,Reuters\r\nDailyInterval,1\r\nWeeklyInterval,1\r\nMonthlyInterval,0\r\nQuarterlyInterval,0\r\n'
    for symbol in $symbols; do grep -F ",$symbol"$'\r' "$installation/Masterfile2.csv"; done
} > "$root/expected-list"
cmp -s "$root/expected-list" "$feedlet/Download1.csv" || fail "Download1.csv: $(cat -A "$feedlet/Download1.csv")"
grep -q "^Password,sodium1:" "$feedlet/Feedlet.ini" || fail "the password is not sealed in Feedlet.ini"
"$config" show > "$root/out" 2> "$root/err" || fail "show ended with $?"
grep -qx "Password,set" "$root/out" || fail "show: $(grep Password "$root/out")"
[ "$(grep -c . "$root/out")" -eq 90 ] || fail "show printed $(grep -c . "$root/out") settings"
grep -qxF "UserName,$CORVANE_DEMO_USER" "$root/out" || fail "show has no user name"

# The run of list 1, as a scheduler starts it.
(cd / && timeout 120 "$sys/bin/corvanesync-run" 1) > "$root/out" 2> "$root/err" || fail "corvanesync-run 1 ended with $?"
for period in Daily Weekly; do
    files=$(ls "$installation/CSVFiles/$period/"*.csv 2>/dev/null | wc -l)
    [ "$files" -eq 3 ] || fail "the run made $files $period data files"
done
grep -q "6 files updated, 0 failed" "$root/err" || fail "the run's summary: $(cat "$root/err")"

# The password is nowhere in clear in the installation or in the key's folder.
grep -rqF -- "$password" "$installation" "$XDG_CONFIG_HOME" && fail "the password is in clear in a file"

# Refused inputs: status 2, a message, and nothing written anywhere in the installation or key folder.
tree_sums() { (cd "$root/home" && find . -printf '%y %p %s\n' | sort && find . -type f -exec sha256sum {} + | sort); }
refused=(
    "set NoSuchKey 1|no setting"
    "set ipaddress 127.0.0.1|matched exactly"
    "set Advances 2|0 (unchecked) or 1"
    "set RetryNumber 0|whole numerical value"
    "set DownloadCompleteMessageNo False|goes off when"
    "set PathToDataFiles relative/dir|full path"
    "set Password typed-on-the-line|never taken from the command line"
    "password typed-on-the-line|never taken from the command line"
    "list 1 add NOSUCHSYMBOL|not in the master file"
    "list 1 vendor Bloomberg|not a data vendor"
    "list 1 periods D,X|Please select a Data Period!"
    "list 1 remove NOSUCHSYMBOL|not in Download List 1"
    "list 6 add NOSUCHSYMBOL|Cannot add to or change this download list."
    "list 8|from 1 to 7"
    "list 1 sort|nothing list does"
    "frobnicate|no verb"
)
tree_sums > "$root/before"
for case in "${refused[@]}"; do
    arguments=${case%%|*}
    message=${case#*|}
    # shellcheck disable=SC2086
    "$config" $arguments > "$root/out" 2> "$root/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$arguments' ended with $status instead of 2"
    grep -qF -- "$message" "$root/err" || fail "'$arguments' was refused without '$message': $(cat "$root/err")"
    tree_sums > "$root/after"
    cmp -s "$root/before" "$root/after" || fail "'$arguments' changed files: $(diff "$root/before" "$root/after")"
done
# An empty password on standard input is refused too.
"$config" password < /dev/null > "$root/out" 2> "$root/err"
[ $? -eq 2 ] || fail "an empty password was not refused with 2"
tree_sums > "$root/after"
cmp -s "$root/before" "$root/after" || fail "an empty password changed files"

# Another program holds the installation: status 3, nothing written.
exec 7>> "$feedlet/corvanesync.lock"
flock -n 7 || fail "the test cannot take the installation's lock"
"$config" set RetryNumber 4 > "$root/out" 2> "$root/err" 7>&-
status=$?
[ "$status" -eq 3 ] || fail "a held installation gave status $status instead of 3"
grep -q "another CorvaneSync program" "$root/err" || fail "a held installation: $(cat "$root/err")"
exec 7>&-
tree_sums > "$root/after"
cmp -s "$root/before" "$root/after" || fail "the held installation was changed"
step "set RetryNumber 4" set RetryNumber 4
grep -q "^RetryNumber,4"$'\r'"$" "$feedlet/Feedlet.ini" || fail "RetryNumber was not written"

# A wrong password: the login fails with status 1 and the server's words.
printf 'wrong-%s\n' "$RANDOM" | "$config" password > /dev/null 2> "$root/err" || fail "a second password ended with $?"
"$config" login > "$root/out" 2> "$root/err"
status=$?
[ "$status" -eq 1 ] || fail "a wrong password's login ended with $status"
[ -s "$root/err" ] || fail "a wrong password's login said nothing"
echo "config: passed"
