# Shared by the benchmark scripts (bash), sourced after `runs` (how many runs make a median) is
# set where median_of is used.

# median: the median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\\n\", $1 }"; } # calc EXPRESSION: awk's arithmetic

# median_of COMMAND...: the median wall time of `runs` runs of a command (a shell function too).
median_of() {
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(now); "$@"; t1=$(now)
        calc "$t1 - $t0"
    done | median
}

# goal NAME VALUE LIMIT: VALUE must stay below (or at) LIMIT; a miss is said and noted in `missed`.
missed=0
goal() {
    if awk "BEGIN { exit !($2 > $3) }"; then
        echo "GOAL MISSED: $1: $2, goal $3"
        missed=1
    fi
}

# search_config DRIVE: the search tool's configuration on a generated drive (its lists in
# C:\TVFC\, the folder made; no drawer, no delete mask, every folder searched).
search_config() {
    mkdir -p "$1/TVFC"
    printf '%s\r\n' 'FC_ETC = "C:\TVFC\"' 'FC_BIN = "C:\TVFC\"' 'FC_USER = ""' 'FC_COLOR = 1' \
        'FC_USE_DRAWER = 0' 'FC_DELETE_MASK = 0' 'FC_USE_FOLDER = 1' >"$1/tvfc.cfg"
}
# learned_header FILE: a learned-application list without applications.
learned_header() { printf 'Ferncast DOS Tovanel Learned Application File, Version 1\r\n' >"$1"; }
