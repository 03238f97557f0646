#!/usr/bin/env bash
# Runs examples/java/BridgeExample.java as a conduit would: the data directory made by
# bridge_setup, the example compiled against qdsync.jar, and a virtual machine with libqdsync.so's
# folder as its library path and the data directory (which holds PELLUM.INI) on PATH.
#   run_bridge_example.sh SETUP JAVAC JAVA JAR SOURCE LIBDIR PRELOAD DIR
set -euo pipefail
# An empty PRELOAD (a build without sanitizers) does not reach the script as an argument of its own:
# the folder is always the last one.
setup=$1 javac=$2 java=$3 jar=$4 source=$5 libdir=$6
if [ $# -ge 8 ]; then preload=$7; else preload=""; fi
dir=${!#}
"$setup" "$dir" >/dev/null
mkdir -p "$dir/classes"
"$javac" -Xlint:all -Werror -cp "$jar" -d "$dir/classes" "$source"
# A sanitizer build's runtime comes first; the virtual machine's own signals and kept memory stay
# out of its checks.
env_args=()
if [ -n "$preload" ]; then
    env_args=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1)
fi
env "${env_args[@]}" PATH="$dir:$PATH" "$java" -Xcheck:jni -Djava.library.path="$libdir" \
    -cp "$jar:$dir/classes" BridgeExample
