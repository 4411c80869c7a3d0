#!/usr/bin/env bash
# The desktop road (DesktopRoad.cpp) against the demo; screenshots go to SCREENSHOT_DIR.
# Usage: desktop_road_test.sh BUILD_DIR SOURCE_DIR SCREENSHOT_DIR
exec bash "$2/tools/desktop/with-demo.sh" "$1" "$2" "$1/tests/quorvane_desktop_road" \
    --expected "$2/tests/e2e/expected/exam-1.txt" --screenshots "$3"
