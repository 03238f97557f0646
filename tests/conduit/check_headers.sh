#!/usr/bin/env bash
# The natives the Java classes declare (their javac -h headers) and the functions libqdsync.so
# exports must be the same set: a name on one side only fails here.
set -euo pipefail
headers=$1 library=$2
declared=$(grep -ho 'Java_com_ulvex_harlowen_Conduit_QD_pellumjni_[A-Za-z0-9_]*' "$headers"/*.h | sort -u)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | grep '^Java_' | sort -u)
if [ "$declared" != "$exported" ]; then
    echo "declared by the Java classes but not exported:"
    comm -23 <(echo "$declared") <(echo "$exported")
    echo "exported but not declared:"
    comm -13 <(echo "$declared") <(echo "$exported")
    exit 1
fi
echo "$(echo "$declared" | wc -l) natives match"
