#!/usr/bin/env bash
# End to end on the built-in backend from a fresh data directory: three economy tours, an admin
# credit between the first two, and `pebble account` checked against every line the tours print.
# Runs on the system clock, and the caps are per UTC day: a run that crossed midnight UTC is run
# once more, so the checks see one day.
set -u
pebble=$1
backend=$2
day=$(date -u +%F)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/check.sh"
tour() {  # prints the tour's lines; fails the test when it does not exit 0
    timeout 120 "$pebble" --headless --data-dir "$dir/d" --autoplay=economy --levels 0 2>"$dir/err"
    local rc=$?
    [[ $rc == 0 ]] || { echo "FAIL: the tour exited $rc: $(cat "$dir/err")" >&2; failures=$((failures + 1)); }
}
field() { "$pebble" account --data-dir "$dir/d" | awk -v k="$1" '$1 == k {print $2}'; }
value() { sed -n "s/^$1: +\{0,1\}\([0-9]*\) sats.*/\1/p" <<<"$2"; }

first=$(tour)
echo "$first"
wheel1=$(value wheel "$first")
check "the first tour spins, follows, links and withdraws" \
    "wheel follow linked withdraw" "$(cut -d: -f1 <<<"$first" | tr '\n' ' ' | sed 's/ $//')"
check "a follow pays 10 sats" "follow: +10 sats" "$(grep '^follow' <<<"$first")"
check "the sandbox account is linked" "linked: sandbox-player" "$(grep '^linked' <<<"$first")"
check "everything earned is withdrawn" "$((wheel1 + 10))" "$(value withdraw "$first")"
check "the account holds nothing after it" 0 "$(field sats)"
check "the day's count is what was withdrawn" "$((wheel1 + 10))/200" "$(field withdrawn-today)"

"$backend" admin credit "$(field player)" --currency PT --amount 500 --reason test \
    --db "sqlite:$dir/d/backend.sqlite" >/dev/null
second=$(tour)
echo "$second"
wheel2=$(value wheel "$second")
check "the second withdrawal takes what is left of the cap" "$((200 - wheel1 - 10))" "$(value withdraw "$second")"
check "the day's cap is reached" "200/200" "$(field withdrawn-today)"
check "the rest stays in the account" "$((500 + wheel2 + 10 - (200 - wheel1 - 10)))" "$(field sats)"

third=$(tour)
echo "$third"
wheel3=$(value wheel "$third")
[[ "$(grep '^withdraw' <<<"$third")" =~ ^withdraw:\ locked\ for\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]]
check "the next tour finds the button locked" 0 $?
check "the third link pays too" "follow: +10 sats" "$(grep '^follow' <<<"$third")"
check "a locked day withdraws nothing more" "$((500 + wheel2 + 10 - (200 - wheel1 - 10) + wheel3 + 10))" "$(field sats)"

fourth=$(tour)
check "every link pays once" "follow: already granted" "$(grep '^follow' <<<"$fourth")"

# With the lock forgotten on this device the button is free again, but nothing is left of the
# day's cap: no request goes out, and the lock starts once more.
"$pebble" prefs delete CashOutLockTime --data-dir "$dir/d"
sats=$(field sats)
fifth=$(tour)
echo "$fifth"
[[ "$(grep '^withdraw' <<<"$fifth")" =~ ^withdraw:\ locked\ for\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]]
check "a press with nothing left of the cap locks the button" 0 $?
check "nothing was withdrawn" "$((sats + $(value wheel "$fifth")))" "$(field sats)"
check "the lock is stored again" 1 "$("$pebble" prefs get CashOutLockTime --data-dir "$dir/d" | grep -c ':')"

# --open-url hands the address to the running game; without one it starts the game.
"$pebble" --headless --seconds 100000 --data-dir "$dir/d" 2>/dev/null &
game=$!
for _ in $(seq 100); do [[ -S "$dir/d/links.sock" ]] && break; sleep 0.1; done
check "the running game listens owner-only" "600" "$(stat -c %a "$dir/d/links.sock")"
timeout 10 "$pebble" --open-url "pebble://zbd-callback?state=x" --data-dir "$dir/d"
check "--open-url hands the address over" 0 $?
kill "$game"
wait "$game" 2>/dev/null
"$pebble" --headless --frames 3 --levels 0 --autoplay --data-dir "$dir/d" 2>/dev/null
check "--levels 0 goes with the economy tour only" 2 $?

if [[ "$(date -u +%F)" != "$day" && -z "${PEBBLE_TOUR_AGAIN:-}" ]]; then
  echo "the run crossed midnight UTC; once more on the new day"
  rm -rf "$dir"
  PEBBLE_TOUR_AGAIN=1 exec bash "$0" "$@"
fi
[[ $failures == 0 ]]
