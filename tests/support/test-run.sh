#!/usr/bin/env bash
# Runs a test executable in the common test environment.
source "$(dirname "${BASH_SOURCE[0]}")/test-env.sh"
exec "$@"
