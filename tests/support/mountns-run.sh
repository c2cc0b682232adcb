#!/usr/bin/env bash
# Runs a command inside a private mount namespace of its own, where a test
# may mount small file systems (tmpfs of a chosen size) that nobody else
# sees and that vanish with it. Sets PALOMER_PRIVATE_MOUNTNS=1 there.
# Without the privilege to make a namespace the command runs unchanged and
# its mount tests skip themselves with a message.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/test-env.sh"
if [ "${PALOMER_PRIVATE_MOUNTNS:-}" = "1" ]; then exec "$@"; fi
setup='
mount --make-rprivate / 2>/dev/null || true
export PALOMER_PRIVATE_MOUNTNS=1
exec "$@"
'
if unshare --mount true 2>/dev/null; then
  exec unshare --mount -- bash -c "$setup" mountns-run "$@"
fi
if unshare --user --map-root-user --mount true 2>/dev/null; then
  exec unshare --user --map-root-user --mount -- bash -c "$setup" mountns-run "$@"
fi
echo "mountns-run: cannot create a mount namespace here; mount tests will skip" >&2
exec "$@"
