# Sourced by run.sh and test.sh: ccache shared by every clone of the project.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
JOBS="${BUILD_JOBS:-$(nproc)}"
