#!/usr/bin/env bash
# Runs the conduit demo against the tour's data directory: the tour fills DIR first when it holds no
# settings yet, and the fixture adds the map template when it is missing.
#   run_demo.sh TOUR FIXTURE JAVA CLASSES LIBDIR PRELOAD DIR
set -euo pipefail
tour=$1 fixture=$2 java=$3 classes=$4 libdir=$5 preload=$6 dir=$7
env_args=()
if [ -n "$preload" ]; then
    env_args=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1)
fi
# The test of the demo starts from nothing each time.
if [ "${CONDUIT_DEMO_FRESH:-0}" = 1 ]; then
    rm -rf "$dir"
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -f "$dir/PELLUM.INI" ]; then
    echo "== the tour fills $dir"
    "$tour" "$dir" >"$dir/tour.out"
fi
"$fixture" template "$dir"
echo "== the conduit demo over $dir"
env "${env_args[@]}" PATH="$dir:$PATH" "$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" ConduitDemo
