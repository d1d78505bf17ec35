#!/usr/bin/env bash
# The include check of cmake/CheckLayers.cmake on a small tree: includes down the layers and a
# folder's own include root pass; an include from core up to screens fails and is named.
set -euo pipefail
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/engine" "$tmp/src/core" "$tmp/src/screens" "$tmp/src/backend/core"
printf 'engine=engine;core=core,engine;screens=screens,core,engine;backend=backend' >"$tmp/rules"
run() { cmake -DROOT="$tmp/src" -DRULES="$tmp/rules" -P "$check" 2>&1; }

printf '#include "engine/A.h"\n#include "core/B.h"\n' >"$tmp/src/screens/Down.cpp"
touch "$tmp/src/backend/core/log.h"
printf '#include "core/log.h"\n' >"$tmp/src/backend/Own.cpp"
run >/dev/null || { echo "FAIL: includes down the layers were refused"; exit 1; }

printf '#include "screens/AdManager.h"\n' >"$tmp/src/core/Up.cpp"
if out=$(run); then
    echo "FAIL: an include from core up to screens passed"
    exit 1
fi
grep -q 'core/Up.cpp: #include "screens/AdManager.h"' <<<"$out" || { echo "FAIL: not named: $out"; exit 1; }
rm "$tmp/src/core/Up.cpp"

# Nested folders: a subfolder follows its own rule, and a folder allowed as a whole allows its insides.
mkdir -p "$tmp/src/backend/api" "$tmp/src/backend/model" "$tmp/src/app"
printf ';backend/model=backend/model;backend/api=backend/api,backend/model;app=app,backend' >>"$tmp/rules"
printf '#include "backend/model/M.h"\n' >"$tmp/src/backend/api/Down.cpp"
printf '#include "backend/api/A.h"\n' >"$tmp/src/app/Uses.cpp"
run >/dev/null || { echo "FAIL: includes down nested layers were refused"; exit 1; }
printf '#include "backend/api/A.h"\n' >"$tmp/src/backend/model/Up.cpp"
if out=$(run); then
    echo "FAIL: an include from backend/model up to backend/api passed"
    exit 1
fi
grep -q 'backend/model/Up.cpp: #include "backend/api/A.h"' <<<"$out" || { echo "FAIL: not named: $out"; exit 1; }
echo "layer check: upward include refused, downward ones pass"
