#!/usr/bin/env bash
# The product's folders are layers, each using only those below it:
# app, receiver, board, nvapi, platform. Fails, naming the line, on any
# include of a project header from a higher folder than the includer's.
#
#   include_layers_test.sh SOURCE_DIR
set -uo pipefail
cd "${1:?source directory missing}"
layers=(app receiver board nvapi platform)

failed=0
for ((rank = 0; rank < ${#layers[@]}; ++rank)); do
  higher=("${layers[@]:0:rank}")
  [ ${#higher[@]} -gt 0 ] || continue
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${higher[*]}"))/"
  if grep -rnE "$pattern" "${layers[rank]}"; then
    echo "FAIL: ${layers[rank]}/ includes a header of a higher layer (the lines above)"
    failed=1
  fi
done
[ $failed -ne 0 ] || echo "ok: every include points to the includer's own folder or one below it"
exit $failed
