# Sourced by the command-line tests: `check NAME EXPECTED ACTUAL` prints ok or FAIL and counts
# both, so a script can go on after a failure and report them all at the end.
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
