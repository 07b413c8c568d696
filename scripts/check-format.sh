#!/usr/bin/env bash
# Checks that every C++ file git tracks is formatted as .clang-format says;
# lists the files that are not and fails. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc')
clang-format --dry-run -Werror "${files[@]}"
