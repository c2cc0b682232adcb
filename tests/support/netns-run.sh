#!/usr/bin/env bash
# Runs a command inside a private network namespace of its own, so tests
# with fixed ports, broadcast and multicast never reach another machine.
# Inside: lo up; veth pair v0 10.99.0.1/24 <-> v1 10.99.0.2/24; multicast
# routed on v0. Sets PALOMER_PRIVATE_NETNS=1 there.
# Without the privilege to make a namespace the command runs unchanged and
# its namespace tests skip themselves with a message.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/test-env.sh"
if [ "${PALOMER_PRIVATE_NETNS:-}" = "1" ]; then exec "$@"; fi

setup='
set -e
ip link set lo up
if ip link add v0 type veth peer name v1 2>/dev/null; then
  ip addr add 10.99.0.1/24 dev v0
  ip addr add 10.99.0.2/24 dev v1
  ip link set v0 up
  ip link set v1 up
  ip route add 224.0.0.0/4 dev v0
  ip route add 255.255.255.255/32 dev v0 2>/dev/null || true
  export PALOMER_NETNS_VETH=1
fi
export PALOMER_PRIVATE_NETNS=1
exec "$@"
'
if unshare --net true 2>/dev/null; then
  exec unshare --net -- bash -c "$setup" netns-run "$@"
fi
if unshare --user --map-root-user --net true 2>/dev/null; then
  exec unshare --user --map-root-user --net -- bash -c "$setup" netns-run "$@"
fi
echo "netns-run: cannot create a network namespace here; namespace tests will skip" >&2
exec "$@"
