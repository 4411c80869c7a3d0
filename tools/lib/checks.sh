# The checks of a test script, sourced: `check NAME COMMAND...` runs the
# command and counts it passed (it succeeded) or failed, `skip NAME` counts
# what could not run here, and `checks_finish` prints the count the test
# runners read and returns the script's status.
passed=0
failed=0
skipped=0

check() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok:      $name"
    else
        failed=$((failed + 1))
        echo "FAILED:  $name"
    fi
}

skip() {
    skipped=$((skipped + 1))
    echo "skipped: $1"
}

checks_finish() {
    if [ "$skipped" -gt 0 ]; then
        echo "$passed passed, $failed failed, $skipped skipped"
    else
        echo "$passed passed, $failed failed"
    fi
    [ "$failed" -eq 0 ]
}
