# Sourced by the Wine prefixes' set-up scripts. A step of theirs runs
# Wine's own programs (wineboot, reg), nothing of the tool's. On a loaded
# machine such a program has been seen ended by SIGKILL from outside
# (status 137: "Killed", with no out-of-memory record): a failure of the
# environment, not of anything under test. Such a step is run once more,
# after the prefix's server and the programs it serves are stopped, and
# says so in a line that begins with "wine repair:" (scripts/measure-tests.sh
# gathers them). Any other failure stands.
#
#   again_if_killed WINE_SH PREFIX COMMAND [ARG...]
again_if_killed() {
  local wine_sh=$1 prefix=$2
  shift 2
  "$@"
  local status=$?
  if [ $status -eq 137 ]; then
    echo "wine repair: $* was killed (status 137, SIGKILL from outside the set-up): stopping the server of $prefix, running it once more"
    bash "$wine_sh" stop "$prefix"
    "$@"
    status=$?
  fi
  return $status
}
