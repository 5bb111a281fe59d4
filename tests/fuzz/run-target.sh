#!/usr/bin/env bash
# Runs one fuzz target over its corpus in the repository, which it only reads: what libFuzzer
# finds new goes to a scratch corpus in the build tree, findings to <build>/findings.
#   run-target.sh <fuzz build dir> <target> [--fresh] [libFuzzer options]
# --fresh starts from the repository corpus alone, as the tests do.
set -euo pipefail
build=$(cd "$1" && pwd)
target=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$build/corpus/$target
if [ "${1:-}" = --fresh ]; then
    shift
    scratch=$build/corpus-fresh/$target
    rm -rf "$scratch"
fi
mkdir -p "$scratch" "$build/findings" "$build/logs/$target"
options=(-artifact_prefix="$build/findings/$target-" -timeout=10)
if [ -f "$here/dict/$target.dict" ]; then
    options+=(-dict="$here/dict/$target.dict")
fi
# -jobs writes its logs into the working folder.
cd "$build/logs/$target"
rm -f fuzz-*.log
exec "$build/targets/$target" "${options[@]}" "$@" "$scratch" "$here/corpus/$target"
