# Sourced by the scripts that build or run in parallel: sets `jobs` from BUILD_JOBS (default:
# one per processor), so every job count of a run follows the one setting.
jobs="${BUILD_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "BUILD_JOBS must be a whole number of at least 1, not \"$jobs\"." >&2
  exit 2
fi
