# Sourced by the measuring scripts: enter_fresh_clone DIR [REVISION] clones
# this checkout into DIR (which must not exist), checks out REVISION (HEAD)
# and changes into it, as a newcomer meets the project: no build directory.
enter_fresh_clone() {
  local target=${1:?directory for the fresh clone missing}
  [ ! -e "$target" ] || {
    echo "$target exists already" >&2
    exit 2
  }
  git clone --quiet "$PWD" "$target"
  cd "$target"
  git checkout --quiet "${2:-HEAD}"
}
