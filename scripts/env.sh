# Shared by the scripts: build folder, parallelism, and the environment the programs need.
# shellcheck shell=bash
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-$(nproc)}"

# QtWebEngine's sandbox cannot run as root; everyone else keeps it.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# configure BUILD_TYPE DIR [cmake options]: configures DIR once (a later call keeps it as it is).
configure() {
  local build_type="${1:-RelWithDebInfo}"
  local dir="${2:-$BUILD_DIR}"
  shift 2 || true
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
  fi
}

# configure_and_build BUILD_TYPE DIR [cmake options]: configures DIR and builds every target.
configure_and_build() {
  configure "$@"
  cmake --build "${2:-$BUILD_DIR}" --parallel "$JOBS"
}
