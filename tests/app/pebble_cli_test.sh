#!/usr/bin/env bash
# End-to-end checks of the `pebble` command line on a fresh data directory.
set -u
pebble=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
passes=0
check() {  # check NAME EXPECTED ACTUAL
    if [[ "$2" != "$3" ]]; then
        echo "FAIL: $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    else
        echo "ok: $1"
        passes=$((passes + 1))
    fi
}

"$pebble" --headless --scene GamePlay --seconds 5 --data-dir "$dir/d" 2>/dev/null
check "a headless level run exits 0" 0 $?
check "the level index starts at 0" 0 "$("$pebble" prefs get Levels --data-dir "$dir/d")"
grep -q '"event":"Playing Level","params":{"LevelNo":1}' "$dir/d/analytics.jsonl"
check "the level start is in analytics.jsonl" 0 $?

timeout 30 "$pebble" --headless --scene GamePlay --frames 2 --seconds 100000 --data-dir "$dir/d" 2>/dev/null
check "with --frames and --seconds the run stops at the first" 0 $?

"$pebble" --headless --frames 3 --scene NoSuchScene --data-dir "$dir/d" 2>/dev/null
check "an unknown scene is refused" 1 $?

for bad in "--frames x" "--seconds inf" "--seconds nan" "--levels 2" "--json" "--screenshot $dir/shot.png" \
           "--record $dir/anim.gif" "--click Button" "--click Button@x" "--click @3" "--click Button@-1"; do
    "$pebble" --headless --data-dir "$dir/d" $bad 2>/dev/null
    check "$bad is a usage error" 2 $?
done

help=$("$pebble" --help)
[[ "$help" == *"pebble prefs "* && "$help" == *"pebble notifications"* ]]
check "--help names both subcommands" 0 $?
for command in prefs notifications; do
    usage=$("$pebble" $command --help --data-dir "$dir/d" 2>/dev/null)
    check "$command --help exits 0" 0 $?
    [[ "$usage" == "usage: pebble $command"* ]]
    check "$command --help prints its usage" 0 $?
done
check "options may come before a subcommand" 0 "$("$pebble" --data-dir "$dir/d" prefs get Levels 2>&1)"

# A settings file that is not ours is refused, named, and left as it was.
mkdir -p "$dir/bad"
printf 'not a database, just text\n' > "$dir/bad/prefs.sqlite"
before=$(sha256sum < "$dir/bad/prefs.sqlite")
message=$("$pebble" --headless --frames 1 --data-dir "$dir/bad" 2>&1 >/dev/null)
status=$?
check "a foreign settings file stops the game" 1 $status
[[ "$message" == *"$dir/bad/prefs.sqlite"* ]]
check "the message names the file" 0 $?
check "the foreign file is untouched" "$before" "$(sha256sum < "$dir/bad/prefs.sqlite")"

# A badly formed ad key in the settings file stops the game at start, naming the key but not its value.
mkdir -p "$dir/keys"
printf '{"ads": {"sdkKey": "tooshort123"}}' > "$dir/keys/settings.json"
message=$("$pebble" --headless --frames 1 --data-dir "$dir/keys" 2>&1 >/dev/null)
check "a bad SDK key stops the game" 1 $?
[[ "$message" == *ads.sdkKey* && "$message" != *tooshort123* ]]
check "the message names the key and hides its value" 0 $?

# A data directory whose settings or reminders file is a directory: a message, not a crash.
mkdir -p "$dir/odd/settings.json"
message=$("$pebble" --headless --frames 1 --data-dir "$dir/odd" 2>&1 >/dev/null)
check "a settings path that is a directory stops the game cleanly" 1 $?
[[ "$message" == *"$dir/odd/settings.json"*"not a regular file"* ]]
check "the message names the settings path" 0 $?
mkdir -p "$dir/odd2/notifications.json"
"$pebble" notifications --data-dir "$dir/odd2" >/dev/null 2>&1
check "a reminders path that is a directory is reported, not fatal" 0 $?
"$pebble" --headless --frames 5 --data-dir "$dir/odd2" >/dev/null 2>&1
check "the game runs with reminders kept in memory" 0 $?

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
