#!/usr/bin/env bash
# Whole-process time of quessel_convert against RawTherapee's command-line converter, both writing
# a 16-bit TIFF of the same input: paired runs that alternate which program goes first, the median
# of each program's wall times per input, and their ratio (quessel / RawTherapee). The load
# average is printed before and after each input, since other work on the machine moves both.
#
# Needs RawTherapee installed (rawtherapee-cli on the PATH, e.g. Debian's `rawtherapee` package)
# and a built quessel_convert; it is a measurement, not one of the tests.
#
# Usage: bench/compare_rawtherapee.sh [-n ROUNDS] [-b BUILD_DIR | -q PROGRAM] [-N] [INPUT...]
#   -n ROUNDS     paired rounds per input after one unmeasured warm-up pair (default 9)
#   -b BUILD_DIR  the build folder holding bench/quessel_convert (default: build beside this script)
#   -q PROGRAM    the quessel_convert program to measure instead (e.g. a copy of an earlier build,
#                 with the library's modules, build/Brisane/libBrisane*.so, beside it)
#   -N            RawTherapee develops with neutral values instead of its default processing
#                 profile (-d: what the conversions of a new user get)
#   INPUT         the negatives to convert (default: the real samples of the shared test data
#                 beside the checkout, or under $QUESSEL_TESTDATA)
# RawTherapee runs with a fresh, empty configuration folder (HOME and XDG_* point into a temporary
# folder), so no user settings or cached profiles take part. Its OpenMP threads wait passively
# (OMP_WAIT_POLICY=PASSIVE unless set): with the default spinning wait a busy machine makes its
# times many times longer and the ratio meaningless.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=9
build="$here/../build"
rtProfile=(-d)
convert=
while getopts "n:b:q:N" option; do
    case $option in
    n) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    q) convert=$OPTARG ;;
    N) rtProfile=() ;;
    *) sed -n '10,17p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

convert=${convert:-$build/bench/quessel_convert}
[[ -x $convert ]] || { echo "compare_rawtherapee: no $convert; build the quessel_convert target" >&2; exit 2; }
command -v rawtherapee-cli >/dev/null || { echo "compare_rawtherapee: rawtherapee-cli is not installed" >&2; exit 2; }

testdata=${QUESSEL_TESTDATA:-$here/../../shared/testdata}
if (($# == 0)); then
    set -- "$testdata/negatives/colour/positif_ektar100_frame04_negative.jpg" \
        "$testdata/negatives/colour/amoslu_colour_negative_r5.jpg" \
        "$testdata/raw/canon_eos30d_IMG_5952.CR2" \
        "$testdata/raw/canon_kissx4_colorchecker.dng"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-rawtherapee-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/quessel" "$work/rawtherapee"

# Wall time of one command in milliseconds; its output is discarded, a failure stops the script.
wallMs() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo $(((${end/./} - ${start/./}) / 1000))
}

# Each run writes a new file, as converting a new negative does: the previous run's output is
# removed first, outside the timing (replacing it would time the file system freeing the old
# file's blocks, which on a disk mounted with discard takes milliseconds).
runQuessel() {
    rm -f "$work/quessel/out.tif"
    wallMs "$convert" "$1" "$work/quessel/out.tif"
}

runRawTherapee() {
    rm -rf "$work/rawtherapee" && mkdir "$work/rawtherapee"
    wallMs env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        XDG_DATA_HOME="$work/home/.local/share" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-PASSIVE}" \
        rawtherapee-cli -q "${rtProfile[@]}" -t -b16 -Y -o "$work/rawtherapee" -c "$1"
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

load() {
    cut -d' ' -f1-3 /proc/loadavg
}

printf '%-40s %9s %9s %7s  %s\n' input quessel_ms rt_ms ratio "load before / after"
for input in "$@"; do
    [[ -f $input ]] || { echo "compare_rawtherapee: no $input" >&2; exit 2; }
    before=$(load)
    runQuessel "$input" >/dev/null
    runRawTherapee "$input" >/dev/null
    quessel=() rawtherapee=()
    for ((round = 0; round < rounds; ++round)); do
        if ((round % 2 == 0)); then
            quessel+=("$(runQuessel "$input")")
            rawtherapee+=("$(runRawTherapee "$input")")
        else
            rawtherapee+=("$(runRawTherapee "$input")")
            quessel+=("$(runQuessel "$input")")
        fi
    done
    q=$(median "${quessel[@]}")
    r=$(median "${rawtherapee[@]}")
    printf '%-40s %9s %9s %7.3f  %s / %s\n' "$(basename "$input")" "$q" "$r" "$(awk -v q="$q" -v r="$r" 'BEGIN { print q / r }')" \
        "$before" "$(load)"
done
