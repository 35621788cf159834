# Sourced by the build scripts: `stage NAME COMMAND...` runs one stage and
# prints its wall time as it ends ("== stage NAME: 123 s"); a failing stage
# stops the script (set -e) with its status.
stage() {
  local name=$1
  shift
  local start=$SECONDS
  "$@"
  echo "== stage $name: $((SECONDS - start)) s"
}
