#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a tracked source file (C++, CMake, shell) does not start with the
# project's licence line: "// SPDX-License-Identifier: GPL-3.0-or-later" in
# C++, "# SPDX-License-Identifier: GPL-3.0-or-later" in CMake and shell, where
# a script's shebang line comes first.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

licence='SPDX-License-Identifier: GPL-3.0-or-later'
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*CMakeLists.txt' '*.cmake' '*.sh' .ci/run)
missing=()
for f in "${files[@]}"; do
    case "$f" in
    *.cpp | *.h) expected="// $licence" ;;
    *) expected="# $licence" ;;
    esac
    first="$(sed -n 1p "$f")"
    if [[ "$first" == '#!'* ]]; then
        first="$(sed -n 2p "$f")"
    fi
    [[ "$first" == "$expected" ]] || missing+=("$f")
done

if ((${#missing[@]} > 0)); then
    echo "check-licence-lines: ${#missing[@]} file(s) do not start with the licence line:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "the first line (after a shebang) must be: // $licence (C++) or # $licence" >&2
    exit 1
fi
echo "check-licence-lines: ${#files[@]} files carry the licence line"
