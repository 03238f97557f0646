#!/usr/bin/env bash
# Runs one conduit scenario in a Java virtual machine of its own, against a fresh data directory.
#   run_scenario.sh FIXTURE JAVA CLASSES LIBDIR PRELOAD SCENARIO [FILE COUNT]
# PELLUM.INI is found on PATH, as the bridge starts its session without naming one. With FILE and
# COUNT the run also checks how many documents FILE holds afterwards. The scenarios run the fixture
# (and the router, CONDUIT_ROUTER) as processes of their own to change the files between runs.
set -euo pipefail
fixture=$1 java=$2 classes=$3 libdir=$4 preload=$5 scenario=$6
base=${QD_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
dir=$(mktemp -d "$base/conduit-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$fixture" make "$dir"
# The virtual machine catches its own faults through signals and keeps memory the sanitizer would
# call leaked: with a sanitizer build its runtime comes first and those two checks stay off.
env_args=()
if [ -n "$preload" ]; then
    env_args=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
fi
# The JNI checks only warn about a misuse; the run keeps their output and fails on any of them.
out="$dir/jvm.out"
status=0
env "${env_args[@]}" PATH="$dir:$PATH" "$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" \
    -Dconduit.fixture="$fixture" -Dconduit.router="${CONDUIT_ROUTER:-}" \
    ConduitScenarios "$scenario" "$dir" >"$out" 2>&1 || status=$?
cat "$out"
if grep -q "WARNING in native method\|FATAL ERROR in native method\|JNI local refs" "$out"; then
    echo "the JNI checks reported a misuse" >&2
    exit 1
fi
[ "$status" = 0 ] || exit "$status"
if [ $# -ge 8 ]; then
    got=$("$fixture" count "$dir" "$7")
    if [ "$got" != "$8" ]; then
        echo "$7 holds $got documents, expected $8" >&2
        exit 1
    fi
fi
