#!/usr/bin/env bash
# Runs a command in a network namespace of its own that has only the
# loopback interface, up. The ports a test's simulators take are then its
# own: a device that goes away and comes back on the same ports finds them
# free, where on the machine's loopback a test running beside it could take
# a port in between (a port handed back is the next one anybody may get).
# Inside a private namespace already, or without the privilege to make one,
# the command runs unchanged. Sets PALOMER_LOOPBACK_NETNS=1 in the namespace.
set -u
if [ -n "${PALOMER_PRIVATE_LOOPBACK:-}" ] || [ "${PALOMER_PRIVATE_NETNS:-}" = "1" ]; then exec "$@"; fi
export PALOMER_PRIVATE_LOOPBACK=1
if unshare --net true 2>/dev/null; then
  exec unshare --net -- bash -c 'ip link set lo up && export PALOMER_LOOPBACK_NETNS=1 && exec "$@"' loopback-run "$@"
fi
exec "$@"
