#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each of them for a bounded time.
#   tools/fuzz.sh [seconds per target, default 60]
# Every executable named fuzz_<part> in the build folder is run, with a corpus in
# build-fuzz/corpus/<target>, seeded from fuzz/<part>/corpus and tests/data/<part> when they exist.
set -eu

seconds="${1:-60}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [seconds per target]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
jobs="${FUZZ_BUILD_JOBS:-2}"

cmake -S "$root" -B "$build" -G Ninja \
    -DQUILLERY_FUZZ=ON -DQUILLERY_BUILD_GUI=OFF \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14

# Only the fuzz targets (and what they link) are built; their executables land in $build.
names="$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)"
if [ -z "$names" ]; then
    echo "no fuzz targets found in $build" >&2
    exit 1
fi
set --
for name in $names; do
    set -- "$@" --target "$name"
done
cmake --build "$build" -j "$jobs" "$@"

status=0
for name in $names; do
    target="$build/$name"
    part="${name#fuzz_}"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    for seeds in "$root/fuzz/$part/corpus" "$root/tests/data/$part"; do
        if [ -d "$seeds" ]; then
            find "$seeds" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \;
        fi
    done
    echo "== $name: $seconds s"
    # -timeout bounds a single input, so a hang is reported as a failure instead of stalling.
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "$corpus"; then
        echo "== $name FAILED (see $build/$name-*)" >&2
        status=1
    fi
done
exit $status
