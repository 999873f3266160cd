# Shell functions the comparison scripts share; source it, do not run it.

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds of one whole run of the command given.
time_run() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# The first number over the second, to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / (b > 0 ? b : 1) }'; }
