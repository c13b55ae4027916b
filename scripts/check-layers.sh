#!/usr/bin/env bash
# Checks the walls between the folders: every include of a project header points to the same floor
# or a lower one, and no source outside platform/ includes an operating-system header. The tests and
# the benchmarks may reach the system themselves (to make faults, to time runs) and may include any
# floor. Prints each offending line and ends with status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floors, lowest first; a folder may include its own floor and those below it.
floors=(
    base         # the error type, the number text form, the version
    platform     # the interfaces to everything outside, and their implementations per system
    files        # whole files read and replaced, the program's leftover temporary files
    records      # what the form keeps between procedures: failure reasons, the composite row, data status
    form         # the window object Form1 and its control table
    settings     # the settings file and settings editing
    download     # the download run, data file update, HTTP retrieval, vendor naming, system messages
    lists        # data sets and the master file, list files, list editing, captions, the list check
    stats        # the single statistic files, statistic options, the data status page
    pricefiles   # custom price files, converter batches
    installation # the installation's places
    history      # the run history and its records
    schedules    # scheduled runs of the lists
    help         # the help pages
    life         # start-up, shut-down, unattended runs, the log
    app/qt       # the Qt window
    app/main     # the program
    tools        # outside programs
)

floor_of() { # path -> floor number, or nothing for a folder outside the table
    local path=$1 i
    for i in "${!floors[@]}"; do
        case $path in "${floors[$i]}"/*) echo "$i"; return ;; esac
    done
}

os_headers='unistd\.h|fcntl\.h|dirent\.h|windows\.h|winsock2?\.h|io\.h|direct\.h|shlobj\.h|sys/[a-z_/]+\.h|pthread\.h|poll\.h|netdb\.h|netinet/[a-z_]+\.h|arpa/[a-z_]+\.h|spawn\.h|termios\.h|pwd\.h|grp\.h|dlfcn\.h|winbase\.h'
status=0
while IFS= read -r source; do
    source=${source#./}
    case $source in tests/* | bench/* | build*/*) continue ;; esac
    own=$(floor_of "$source")
    while IFS=: read -r line text; do
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<($os_headers)\> ]]; then
            case $source in platform/*) ;;
            *) echo "$source:$line: includes the operating-system header <${BASH_REMATCH[1]}> outside platform/"; status=1 ;;
            esac
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            included=${BASH_REMATCH[1]}
            [ -e "$included" ] || continue # a header beside the source or a generated one
            theirs=$(floor_of "$included")
            if [ -z "$own" ] || [ -z "$theirs" ]; then
                echo "$source:$line: $included: a folder outside the table of floors in scripts/check-layers.sh"
                status=1
            elif [ "$theirs" -gt "$own" ]; then
                echo "$source:$line: includes $included, a floor above its own (${floors[$own]} below ${floors[$theirs]})"
                status=1
            fi
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$source" || true)
done < <(find . -path ./.git -prune -o -path './build*' -prune -o \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.def' -o -name '*.h.in' \) -type f -print | sort)
[ "$status" -eq 0 ] && echo "layers: every include points down; no operating-system header outside platform/"
exit "$status"
