#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (end-to-end tests of
# the real programs). Screenshots go to $PALOMER_SCREENSHOT_DIR; a test
# takes one with: import -window root "$PALOMER_SCREENSHOT_DIR/<name>.png"
set -u
export QT_QPA_PLATFORM=xcb
source "$(dirname "${BASH_SOURCE[0]}")/test-env.sh"
if [ -n "${PALOMER_SCREENSHOT_DIR:-}" ]; then mkdir -p "$PALOMER_SCREENSHOT_DIR"; fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"
