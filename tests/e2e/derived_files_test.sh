#!/bin/bash
# Installs the built program, starts the demo data server on loopback and runs "All Periods"
# unattended with every derived file switched on, once for each statistic directory structure;
# then checks the single statistic files, the price files, the converter batches and MetaStock data.
set -u
build_dir=$1
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "${KEEP_E2E:-}" ] || rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/Feedlet/LogFile.txt" ] && tail -50 "$root/Feedlet/LogFile.txt"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
for program in corvanesync PxFiles Complete; do [ -x "$feedlet/$program" ] || fail "the installation has no $program"; done
[ -f "$feedlet/Stats.csv" ] || fail "the installation has no Stats.csv"
[ "$(head -1 "$feedlet/Stats.csv" | tr -d '\r')" = "RowDate" ] || fail "Stats.csv does not start with RowDate"
grep -qx 'Period' <(tr -d '\r' < "$feedlet/Stats.csv") && fail "Stats.csv offers Period, whose value is text"
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

export CORVANE_DEMO_USER=e2e CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
# A generated data set whose standard master file keeps six issues (three of them without
# quarterly data), so that every derived file can be checked.
"$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2024 --seed 3 >/dev/null || fail "generate"
master=$root/service/corvanefiles/data/Masterfile2.csv
grep -E ',(\$INDU|\$SPX|\$COMPQ|\$NYA|SPY|QQQ).$' "$master" > "$master.six" && mv "$master.six" "$master"
[ "$(wc -l < "$master")" -eq 6 ] || fail "the generated master file lacks one of the six issues"
"$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"

stats="UpTrends NewUpTrends DownTrends NewDownTrends Advances Declines Unchanged Traded UpVolume DownVolume
TotalVolume NewHighs NewHighs1stDay NewLows NewLows1stDay QNewHighs QNewHighs1stDay QNewLows QNewLows1stDay
Above200ma Below200ma Equal200ma Above30ma Below30ma Equal30ma Above18ma Below18ma Equal18ma Above9ma Below9ma
Equal9ma Above4ma Below4ma Equal4ma"
# The column of each statistic in the data files.
declare -A column=([UpTrends]=11 [NewUpTrends]=12 [DownTrends]=13 [NewDownTrends]=14 [TotalVolume]=15
  [Advances]=16 [Declines]=17 [UpVolume]=18 [DownVolume]=19 [NewHighs]=20 [NewLows]=21 [Traded]=22
  [Unchanged]=23 [Above200ma]=29 [Below200ma]=30 [Equal200ma]=31 [Above30ma]=32 [Below30ma]=33 [Equal30ma]=34
  [Above18ma]=35 [Below18ma]=36 [Equal18ma]=37 [Above9ma]=38 [Below9ma]=39 [Equal9ma]=40 [Above4ma]=41
  [Below4ma]=42 [Equal4ma]=43 [QNewHighs]=44 [QNewLows]=45 [NewHighs1stDay]=46 [NewLows1stDay]=47
  [QNewHighs1stDay]=48 [QNewLows1stDay]=49)
symbols='$INDU $SPX $COMPQ $NYA SPY QQQ'
periods="Daily Weekly Monthly Quarterly"
# The data directory, and the MetaStock period directories that choosing that directory makes: the
# boxes' reactions at the settings load make their directories inside them.
mkdir -p "$root/CSVFiles"
for period in $periods; do mkdir -p "$root/MetaStock/$period"; done

# The settings file: the directories and the structure come before the boxes whose reactions make
# directories from them.
write_settings() { # structure name-setting date-format zero-value
    {
        printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
          "PathToDataFiles,CSVFiles/" "PathToMSPxFiles,MetaStock/" "DownloadCompleteMessageYes,False" \
          "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" "SystemMessagesNo,True" "$1,True" \
          "MaxFilenameLength,$2" "$3,True" "ReplaceZeroValues,$4" "AutoCreateOneStatFiles, 1" \
          "RunWithAllPeriods, 1" "MakeMetaStockPxFiles, 1" "OHLCVV, 1" "EqWtOHLCVV, 1" "UserDefFile1, 1" \
          "UserDefFile2, 1" "UserDefFile3, 1" "DoNotMakeMetaStockFormat, 0" \
          "Stat1File1,Advances" "Stat2File1,Declines" "Stat3File1,NewHighs" "Stat4File1,NewLows" \
          "Stat5File1,UpVolume" "Stat6File1,DownVolume" "Stat1File2,EqWtClose" "Stat2File2,RowDate" \
          "Stat3File2,Select One" "Stat4File2," "Stat5File2,FV2" "Stat6File2,TradeVolume" \
          "Stat1File3,Above200ma" "Stat2File3,Below200ma" "Stat3File3,Equal200ma" "Stat4File3,PercentAbove200ma" \
          "Stat5File3,Pivot" "Stat6File3,UpperTrendChannel"
        for s in $stats; do printf '%s\r\n' "$s, 1"; done
    } > "$feedlet/Feedlet.ini"
}
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
  "QuarterlyInterval,1" > "$feedlet/Download7.csv"

run_all_periods() {
    printf '7\r\n' > "$feedlet/RunListNum.txt"
    (cd "$feedlet" && timeout 120 ./corvanesync 2> "$root/run.err")
    local status=$?
    [ "$status" -eq 0 ] || { cat "$root/run.err"; fail "the unattended run ended with status $status"; }
    [ "$(tr -d '\r\n' < "$feedlet/Complete.txt")" = "0" ] || fail "Complete.txt does not read 0 after the run"
}

# The issues that a period's files are made for.
issues_of() { if [ "$1" = Quarterly ]; then echo '$INDU $SPX SPY QQQ'; else echo "$symbols"; fi; }

# Run 1: statistic / period / file, full names, YYYYMMDD, no zero replacement.
write_settings StatPeriodFileName "Use Issue Symbol - Statistic Name" DateFormatYYYYMMDD 0
run_all_periods
for period in $periods; do
    for symbol in $(issues_of $period); do
        data="$root/CSVFiles/$period/$symbol.csv"
        [ "$(wc -l < "$data")" -gt 1 ] || fail "$period/$symbol.csv holds no rows"
        for s in $stats; do
            file="$root/CSVFiles/$s/$period/$symbol-$s.csv"
            [ -f "$file" ] || fail "no $s/$period/$symbol-$s.csv"
            expected=$(awk -F, -v c="${column[$s]}" 'NR > 1 { printf "%s,%s\r\n", $2, $c }' "$data")
            [ "$(cat "$file")" = "$expected" ] || fail "$s/$period/$symbol-$s.csv differs from its data file"
        done
    done
    for symbol in '$COMPQ' '$NYA'; do
        [ "$period" = Quarterly ] && [ -e "$root/CSVFiles/Advances/Quarterly/$symbol-Advances.csv" ] &&
            fail "a quarterly statistic file for $symbol"
    done
done

# The price files: a heading and a line per row of the data file, the row's numbers in the number
# text form.
heading='<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>'
for kind in PX PxEqWt PxFile1 PxFile2 PxFile3; do
    for period in $periods; do
        for symbol in $(issues_of $period); do
            file="$root/CSVFiles/$kind/$period/$symbol.csv"
            [ -f "$file" ] || fail "no price file $kind/$period/$symbol.csv"
            [ "$(wc -l < "$file")" -eq "$(wc -l < "$root/CSVFiles/$period/$symbol.csv")" ] ||
                fail "$kind/$period/$symbol.csv holds $(wc -l < "$file") lines"
            [ "$(head -1 "$file" | tr -d '\r')" = "$heading" ] || fail "$kind/$period/$symbol.csv has no heading"
        done
    done
done
name='Dow Jones Industrial Average (INDU)'
expected=$(awk -F, -v name="$name" 'NR > 1 {
    p = $1 == "Q" ? "M" : $1
    printf "$INDU,%s,%s, %s, %.15g, %.15g, %.15g, %.15g, %.15g, %.15g\r\n", name, p, $2, $4, $5, $6, $7, $15, $54
}' "$root/CSVFiles/Quarterly/\$INDU.csv")
[ "$(tail -n +2 "$root/CSVFiles/PX/Quarterly/\$INDU.csv")" = "$expected" ] || fail "PX/Quarterly/\$INDU.csv differs"
expected=$(awk -F, -v name="$name" 'NR > 1 {
    printf "$INDU,%s,D, %s, %d, %d, %d, %d, %d, %d\r\n", name, $2, $16, $17, $20, $21, $18, $19
}' "$root/CSVFiles/Daily/\$INDU.csv")
[ "$(tail -n +2 "$root/CSVFiles/PxFile1/Daily/\$INDU.csv")" = "$expected" ] || fail "PxFile1/Daily/\$INDU.csv differs"
line=$(sed -n 2p "$root/CSVFiles/PxFile2/Daily/SPY.csv" | tr -d '\r')
# EqWtClose, RowDate, two blank selectors as 0, FV2 and TradeVolume.
[[ "$line" =~ ^SPY,SPDR\ S\&P\ 500\ ETF\ \(SPY\),D,\ ([0-9]{8}),\ [0-9.]+,\ ([0-9]{8}),\ 0,\ 0,\ -?[0-9.]+,\ [0-9]+$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] ||
    fail "user file 2 line: $line"

# The batch files: one converter line per price file in write order, then the end marker line.
declare -A batch=([PX]=MakePxFiles.bat [PxEqWt]=MakeEqWtPxFiles.bat [PxFile1]=MakeFile1PxFiles.bat
  [PxFile2]=MakeFile2PxFiles.bat [PxFile3]=MakeFile3PxFiles.bat)
declare -A output=([PX]="" [PxEqWt]=EqWtPriceFiles/ [PxFile1]=PxFile1/ [PxFile2]=PxFile2/ [PxFile3]=PxFile3/)
for kind in PX PxEqWt PxFile1 PxFile2 PxFile3; do
    expected=""
    for period in $periods; do
        for symbol in $(issues_of $period); do
            expected+="PxFiles -f \"$root/CSVFiles/$kind/$period/$symbol.csv\" -r fileReplace -o \"$root/MetaStock/${output[$kind]}$period\""$'\r\n'
        done
    done
    expected+=$'Call Complete.exe\r\n'
    [ "$(cat "$feedlet/${batch[$kind]}"; echo x)" = "${expected}x" ] || fail "${batch[$kind]} does not hold its lines"
    for period in $periods; do
        [ -s "$root/MetaStock/${output[$kind]}$period/MASTER" ] || fail "no MASTER in MetaStock/${output[$kind]}$period"
    done
done

# Run 2: period / statistic / file, names cut to 8 characters, MM/DD/YYYY, zeros written as -1.
write_settings PeriodStatFilename "Limit to 8 Characters" DateFormatMMDDYYYY -1
run_all_periods
for period in $periods; do
    for symbol in $(issues_of $period); do
        data="$root/CSVFiles/$period/$symbol.csv"
        for s in $stats; do
            base="$symbol-$s"
            file="$root/CSVFiles/$period/$s/${base:0:8}.csv"
            [ -f "$file" ] || fail "no $period/$s/${base:0:8}.csv"
            expected=$(awk -F, -v c="${column[$s]}" 'NR > 1 { v = $c; if (v + 0 == 0) v = "-1"; printf "%s,%s\r\n", $3, v }' "$data")
            [ "$(cat "$file")" = "$expected" ] || fail "$period/$s/${base:0:8}.csv differs from its data file"
        done
    done
done
grep -q ',-1'$'\r' "$root/CSVFiles/Daily/Advances/\$INDU-Ad.csv" "$root/CSVFiles/Daily/"*/*.csv ||
    fail "no zero was replaced"
# The batches were emptied at the second run's start and filled again.
[ "$(wc -l < "$feedlet/MakePxFiles.bat")" -eq 23 ] || fail "the second run's batch holds $(wc -l < "$feedlet/MakePxFiles.bat") lines"
[ "$(tail -n 1 "$feedlet/MakePxFiles.bat" | tr -d '\r')" = "Call Complete.exe" ] || fail "the second run's batch ends wrongly"
# Run 3: a damaged index file in one MetaStock directory. Its conversions fail, are named on
# standard error and counted by kind, the run ends with status 1, and the directory stays as it was.
damaged=$root/MetaStock/EqWtPriceFiles/Weekly
size=$(stat -c %s "$damaged/MASTER")
truncate -s $((size - 7)) "$damaged/MASTER"
before=$(cd "$damaged" && md5sum * | sort)
printf '7\r\n' > "$feedlet/RunListNum.txt"
(cd "$feedlet" && timeout 120 ./corvanesync 2> "$root/run.err")
status=$?
[ "$status" -eq 1 ] || { cat "$root/run.err"; fail "a run with failed conversions ended with status $status"; }
[ "$(grep -c "PxFiles Error # .* - $damaged\$" "$root/run.err")" -eq 6 ] ||
    { cat "$root/run.err"; fail "the six failed conversions are not named on standard error"; }
tail -1 "$root/run.err" | grep -q ": [0-9]* files updated, 0 failed, .*6 MetaStock conversions failed\.$" ||
    fail "wrong summary: $(tail -1 "$root/run.err")"
[ "$(cd "$damaged" && md5sum * | sort)" = "$before" ] || fail "the damaged MetaStock directory changed"
[ -s "$root/MetaStock/Weekly/MASTER" ] || fail "the other conversions did not run"
echo "derived files: passed"
