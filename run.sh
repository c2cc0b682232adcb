#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts Palomer.
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"
cd "$ROOT"
./scripts/install-deps.sh

BUILD="$ROOT/build/release"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$JOBS"

if [ -x "$BUILD/bin/palomer" ]; then
  exec "$BUILD/bin/palomer" "$@"
fi
echo "run.sh: Palomer itself is not built yet; built so far:"
find "$BUILD/bin" -maxdepth 1 -type f -perm -u+x -printf '  %f\n' 2>/dev/null | sort
find "$BUILD" -name '*.a' -printf '  %f\n' | sort
