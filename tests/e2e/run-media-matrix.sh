#!/usr/bin/env bash
# Converts every corpus source with every shipped profile and prints the pass table.
#   run-media-matrix.sh <build dir> <parallel runs> [gtest filter inside the matrix, e.g. '*disc*']
# The corpus is made once into <build>/media/corpus; each cell's log is <build>/media/logs/<cell>.log.
set -uo pipefail
build=$(cd "$1" && pwd)
jobs=$2
pattern=${3:-*}
tests=$build/tests/media_matrix_tests
media=$build/media
rm -rf "$media/logs" "$media/results"
mkdir -p "$media/corpus" "$media/logs" "$media/results"
export MEDIA_CORPUS_DIR=$media/corpus PROGRAM_DIR=$build/bin ASAN_OPTIONS=detect_leaks=1
suite=MediaMatrixTest.GivesAPlayableFileOfTheRightShape
cells=$("$tests" --gtest_list_tests --gtest_filter="Matrix/$suite/$pattern" |
    awk '/^  / { sub(/.*\//, "", $1); print $1 }')
[ -n "$cells" ] || { echo "media: no cell matches $pattern" >&2; exit 2; }

run_cell() {  # run_cell <cell>
    if "$tests" --gtest_filter="Matrix/$suite/$1" >"$media/logs/$1.log" 2>&1; then
        touch "$media/results/$1.pass"
    else
        touch "$media/results/$1.fail"
    fi
}
export -f run_cell
export tests media suite
started=$(date +%s)
# The first profile's row makes every corpus file once; the other rows reuse them.
first=$(echo "$cells" | head -1 | sed 's/__.*//')
echo "$cells" | grep "^${first}__" | xargs -P "$jobs" -I{} bash -c 'run_cell {}'
echo "$cells" | grep -v "^${first}__" | xargs -P "$jobs" -I{} bash -c 'run_cell {}'
seconds=$(( $(date +%s) - started ))

# Rows are profiles, columns sources (numbered, named below); . passes, X fails.
echo "$cells" | awk -v results="$media/results" -v seconds="$seconds" '
{
    split($0, part, "__"); p = part[1]; s = part[2]
    if (!(p in prow)) { prow[p] = ++np; pname[np] = p }
    if (!(s in scol)) { scol[s] = ++ns; sname[ns] = s }
    ok = (system("test -e " results "/" $0 ".pass") == 0)
    cell[prow[p], scol[s]] = ok ? "." : "X"
    total++; if (ok) { passed++; ppass[p]++; spass[s]++ }
    pcount[p]++; scount[s]++
}
END {
    printf "%-26s", "profile \\ source"
    for (j = 1; j <= ns; j++) printf "%3d", j
    printf "  pass\n"
    for (i = 1; i <= np; i++) {
        printf "%-26s", pname[i]
        for (j = 1; j <= ns; j++) printf "%3s", ((i, j) in cell) ? cell[i, j] : " "
        printf "  %d/%d\n", ppass[pname[i]], pcount[pname[i]]
    }
    printf "\nsources:\n"
    for (j = 1; j <= ns; j++) printf "%3d %-24s %d/%d\n", j, sname[j], spass[sname[j]], scount[sname[j]]
    printf "\n%d of %d conversions pass every check (%d s)\n", passed, total, seconds
}'
failed=$(ls "$media/results" | grep -c '\.fail$')
[ "$failed" -eq 0 ] || echo "media: the logs of the failing cells are in $media/logs" >&2
[ "$failed" -eq 0 ]
