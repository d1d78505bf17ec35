#!/usr/bin/env bash
# End-to-end checks of the `pebble` command line, each section on a fresh data directory of its own.
# `pebble_cli_test.sh PEBBLE SECTION` runs one section (CTest runs them side by side); with no
# section it runs them all, one after the other.
set -u
pebble=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/check.sh"

level_runs() {
    "$pebble" --headless --scene GamePlay --seconds 5 --data-dir "$dir/d" 2>/dev/null
    check "a headless level run exits 0" 0 $?
    check "the level index starts at 0" 0 "$("$pebble" prefs get Levels --data-dir "$dir/d")"
    grep -q '"event":"Playing Level","params":{"LevelNo":1}' "$dir/d/analytics.jsonl"
    check "the level start is in analytics.jsonl" 0 $?

    timeout 30 "$pebble" --headless --scene GamePlay --frames 2 --seconds 100000 --data-dir "$dir/d" 2>/dev/null
    check "with --frames and --seconds the run stops at the first" 0 $?

    "$pebble" --headless --frames 3 --scene NoSuchScene --data-dir "$dir/d" 2>/dev/null
    check "an unknown scene is refused" 1 $?
}

pilot_output() {
    # A normal run keeps the terminal for the pilot's result lines; every log line goes to pebble.log.
    out=$("$pebble" --headless --autoplay --levels 1 --data-dir "$dir/quiet" 2>"$dir/quiet.err")
    check "a pilot run exits 0" 0 $?
    [[ "$out" == "level 1: won in "*" s" ]]
    check "stdout holds the result line alone" 0 $?
    check "stderr stays empty" "" "$(cat "$dir/quiet.err")"
    grep -q 'AddCoins' "$dir/quiet/pebble.log"
    check "the game's log lines are in pebble.log" 0 $?
    "$pebble" --headless --autoplay --levels 1 --verbose --data-dir "$dir/quiet" 2>&1 >/dev/null | grep -q 'AddCoins'
    check "--verbose echoes the log lines" 0 $?
}

noboxes() {
    line=$("$pebble" --headless --autoplay=noboxes --levels 1 --json --data-dir "$dir/json" 2>/dev/null)
    check "the noboxes pilot exits 0" 0 $?
    missing=""
    for key in level won seconds units health_left damage_taken enemies_killed boxes_collected coins; do
        [[ "$line" == *"\"$key\":"* ]] || missing="$missing $key"
    done
    check "a --json line carries every figure" "" "$missing"
    [[ "$line" == *'"boxes_collected":0'* ]]
    check "the noboxes pilot gathers no box on the first level" 0 $?
}

usage() {
    message=$(PEBBLE_ASSETS="$dir/nowhere" "$pebble" --headless --frames 1 --data-dir "$dir/d" 2>&1 >/dev/null)
    check "a missing level folder stops the game" 1 $?
    [[ "$message" == "pebble: level folder $dir/nowhere/levels"* ]]
    check "the message names the folder" 0 $?

    for bad in "--autoplay=fly" "--frames x" "--seconds inf" "--seconds nan" "--levels 2" "--json" "--screenshot $dir/shot.png" \
               "--record $dir/anim.gif" "--click Button" "--click Button@x" "--click @3" "--click Button@-1" "--type Field@3" "--type Field=x" \
               "--type @3=x"; do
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
    "$pebble" prefs set Levels 0 --int --data-dir "$dir/d"
    check "options may come before a subcommand" 0 "$("$pebble" --data-dir "$dir/d" prefs get Levels 2>&1)"
}

settings_store() {
    # A settings store of another program is refused, named, and left as it was.
    mkdir -p "$dir/bad"
    sqlite3 "$dir/bad/prefs.sqlite" "CREATE TABLE accounts (id INTEGER PRIMARY KEY); INSERT INTO accounts VALUES (1)"
    before=$(sha256sum < "$dir/bad/prefs.sqlite")
    message=$("$pebble" --headless --frames 1 --data-dir "$dir/bad" 2>&1 >/dev/null)
    status=$?
    check "another program's settings file stops the game" 1 $status
    [[ "$message" == *"$dir/bad/prefs.sqlite"* ]]
    check "the message names the file" 0 $?
    check "the foreign file is untouched" "$before" "$(sha256sum < "$dir/bad/prefs.sqlite")"

    # A damaged or empty settings store is set aside, said on the terminal, and the game plays on.
    for damage in empty text; do
        mkdir -p "$dir/damaged-$damage"
        if [[ $damage == empty ]]; then : > "$dir/damaged-$damage/prefs.sqlite"; else printf 'not a database\n' > "$dir/damaged-$damage/prefs.sqlite"; fi
        before=$(sha256sum < "$dir/damaged-$damage/prefs.sqlite")
        message=$("$pebble" --headless --frames 1 --data-dir "$dir/damaged-$damage" 2>&1 >/dev/null)
        check "a $damage settings store does not stop the game" 0 $?
        [[ "$message" == *"pebble: "*"$dir/damaged-$damage/prefs.sqlite"*"kept as"* ]]
        check "the terminal says it was set aside: [$message]" 0 $?
        check "the $damage store is kept as it was" "$before" "$(sha256sum < "$dir/damaged-$damage"/prefs.sqlite.damaged-*[^lm])"
    done

    # A settings store that cannot take a write: said at start, and the run does not end with 0.
    mkdir -p "$dir/locked"
    "$pebble" prefs set Levels 4 --int --data-dir "$dir/locked"
    # Another program holds the store's write lock until told to let go (it says when it has it).
    coproc holder { python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
print("held", flush=True)
sys.stdin.readline()
db.execute("ROLLBACK")' "$dir/locked/prefs.sqlite"; }
    read -r held <&"${holder[0]}"
    check "the lock is held" held "$held"
    message=$("$pebble" --headless --frames 2 --backend "http://127.0.0.1:1" --data-dir "$dir/locked" 2>&1 >/dev/null)
    check "a store that cannot be written ends the run with 1" 1 $?
    [[ "$message" == *"cannot be written"*"locked"* ]]
    check "the terminal says why at start: [$message]" 0 $?
    echo release >&"${holder[1]}"
    wait "$holder_PID"
}

data_files() {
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
}

economy() {
    # The economy on one machine: the built-in backend credits one token per won level.
    "$pebble" --headless --autoplay --levels 1 --data-dir "$dir/eco" >/dev/null 2>&1
    check "a level against the built-in backend exits 0" 0 $?
    account=$("$pebble" account --data-dir "$dir/eco" 2>&1)
    check "pebble account exits 0" 0 $?
    [[ "$account" == *$'\npmo 1.00\n'* && "$account" == player\ * && "$account" == *$'\nname Pilot-'* ]]
    check "the server holds 1.00 PMO for the player, who has a name: [$account]" 0 $?
    [[ "$account" == *$'\nwithdrawn-today 0/200' ]]
    check "the account lists the day's withdrawals" 0 $?
    check "the stored PMO balance reads 1" 1 "$("$pebble" prefs get PMO --data-dir "$dir/eco" 2>/dev/null)"
    "$pebble" --headless --autoplay --levels 1 --json --data-dir "$dir/eco" > "$dir/eco.json" 2>/dev/null
    [[ "$(cat "$dir/eco.json")" == *'"pmo":1.0'* ]]
    check "--json lines carry the balance the client last read" 0 $?
    [[ "$("$pebble" account --data-dir "$dir/eco" 2>&1)" == *$'\npmo 2.00\n'* ]]
    check "a second won level makes it 2.00" 0 $?
    check "the stored plumo reads what the second sign-in read" 1 "$("$pebble" prefs get plumo --data-dir "$dir/eco" 2>/dev/null)"
    check "the data directory is owner-only" 700 "$(stat -c %a "$dir/eco")"
    check "the device identifier is owner-only" 600 "$(stat -c %a "$dir/eco/device-id")"
    ! grep -q "$(cat "$dir/eco/device-id")" "$dir/eco/pebble.log"
    check "the device identifier is in no log line" 0 $?
}

offline() {
    # A backend that cannot be reached: the level still plays and is won, and the failure is logged.
    port=1  # privileged and unused: the connection is refused
    out=$("$pebble" --headless --autoplay --levels 1 --backend "http://127.0.0.1:$port" --data-dir "$dir/off" 2>/dev/null)
    check "an unreachable backend still exits 0" 0 $?
    [[ "$out" == "level 1: won in"* ]]
    check "the level is won offline" 0 $?
    grep -q "Sign-in failed" "$dir/off/pebble.log"
    check "the failed sign-in is in the log" 0 $?
    message=$("$pebble" account --backend "http://127.0.0.1:$port" --data-dir "$dir/off" 2>&1 >/dev/null)
    check "pebble account without a backend exits 1" 1 $?
    [[ "$message" == "pebble account: "*"cannot reach the backend"* ]]
    check "and says why: [$message]" 0 $?
    "$pebble" --headless --frames 1 --backend ftp://x --data-dir "$dir/off" 2>/dev/null
    check "--backend needs an http address" 2 $?
    chmod 755 "$dir/off"
    "$pebble" --headless --frames 1 --backend "http://127.0.0.1:$port" --data-dir "$dir/off" >/dev/null 2>&1
    check "an open data directory is made owner-only" 700 "$(stat -c %a "$dir/off")"
}

builtin_store() {
    # A damaged built-in store: set aside and its last good copy restored, or offline when there is none.
    mkdir -p "$dir/store"
    "$pebble" --headless --autoplay --levels 1 --data-dir "$dir/store" >/dev/null 2>&1
    "$pebble" account --data-dir "$dir/store" >/dev/null 2>&1  # its start keeps a copy holding 1.00 PMO
    printf 'garbage\n' > "$dir/store/backend.sqlite"
    message=$("$pebble" account --data-dir "$dir/store" 2>&1)
    check "pebble account runs on the restored store" 0 $?
    [[ "$message" == *"failed its check"*"restored"* && "$message" == *$'\npmo 1.00\n'* ]]
    check "the terminal says so and the balance is back: [$message]" 0 $?
    check "the damaged store is kept" "garbage" "$(cat "$dir"/store/backend.sqlite.damaged-*[^lm])"
    rm "$dir/store/backend.sqlite.backup"
    printf 'garbage\n' > "$dir/store/backend.sqlite"
    out=$("$pebble" --headless --autoplay --levels 1 --data-dir "$dir/store" 2>"$dir/store.err")
    check "with no good copy the game still plays" 0 $?
    [[ "$(cat "$dir/store.err")" == *"no copy to restore"*"plays offline"* && "$out" == "level "*"won"* ]]
    check "offline, and it says so: [$(cat "$dir/store.err")]" 0 $?
}

device_id() {
    # A damaged device identifier is never replaced on its own; --new-device replaces it on purpose.
    mkdir -p "$dir/device"
    printf 'not an id\n' > "$dir/device/device-id"
    out=$("$pebble" --headless --autoplay --levels 1 --data-dir "$dir/device" 2>"$dir/device.err")
    check "the game plays without signing in" 0 $?
    [[ "$(cat "$dir/device.err")" == *"$dir/device/device-id"*"damaged"*"--new-device"* ]]
    check "the terminal names the file: [$(cat "$dir/device.err")]" 0 $?
    check "the file is kept" "not an id" "$(cat "$dir/device/device-id")"
    message=$("$pebble" account --data-dir "$dir/device" 2>&1)
    check "pebble account refuses it" 1 $?
    [[ "$message" == *"$dir/device/device-id"*"damaged"* ]]
    check "naming the file: [$message]" 0 $?
    message=$("$pebble" account --new-device --data-dir "$dir/device" 2>&1)
    check "pebble account --new-device makes a new identity" 0 $?
    [[ "$message" == *"kept as $dir/device/device-id.replaced-"* && "$message" == *$'\nsats 0\n'* ]]
    check "it says where the old one is and signs in: [$message]" 0 $?
    check "the old file is kept" "not an id" "$(cat "$dir"/device/device-id.replaced-*)"

    # A device identifier that is a link is not followed, nor its target's mode changed.
    mkdir -p "$dir/linked"
    printf '%032d\n' 7 > "$dir/elsewhere-id"
    chmod 644 "$dir/elsewhere-id"
    ln -s "$dir/elsewhere-id" "$dir/linked/device-id"
    message=$("$pebble" --headless --frames 1 --data-dir "$dir/linked" 2>&1 >/dev/null)
    check "a linked device identifier stops the game" 1 $?
    [[ "$message" == *"$dir/linked/device-id is a symbolic link"* ]]
    check "and says so: [$message]" 0 $?
    check "the link's target keeps its mode" 644 "$(stat -c %a "$dir/elsewhere-id")"
}

sections="level_runs pilot_output noboxes usage settings_store data_files economy offline builtin_store device_id"
if [[ $# -ge 2 ]]; then
    [[ " $sections " == *" $2 "* ]] || { echo "no section $2 (sections: $sections)"; exit 2; }
    "$2"
else
    for section in $sections; do "$section"; done
fi
echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
