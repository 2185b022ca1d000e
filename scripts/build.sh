#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs missing packages, configures (when needed) and builds Tervalo in build/.
#   scripts/build.sh [TARGET...]              # plain build in build/
#   scripts/build.sh --sanitize [TARGET...]   # AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   scripts/build.sh --tsan [TARGET...]       # ThreadSanitizer build in build-tsan/
# Targets default to all, tests included.
# Extra CMake arguments: TERVALO_CMAKE_ARGS="-DFOO=ON -DBAR=OFF" (forces a configure).
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
build_dir="$repo_root/build"
variant_args=()

if [[ "${1:-}" == --sanitize ]]; then
    build_dir="$repo_root/build-sanitize"
    variant_args=(-DTERVALO_SANITIZE=ON)
    shift
elif [[ "${1:-}" == --tsan ]]; then
    build_dir="$repo_root/build-tsan"
    variant_args=(-DTERVALO_SANITIZE_THREAD=ON)
    shift
fi

bash "$script_dir/ensure-packages.sh"

extra_args=()
if [[ -n "${TERVALO_CMAKE_ARGS:-}" ]]; then
    read -r -a extra_args <<<"$TERVALO_CMAKE_ARGS"
fi

if [[ ! -f "$build_dir/CMakeCache.txt" || ${#extra_args[@]} -gt 0 ]]; then
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${variant_args[@]}" "${extra_args[@]}"
fi

targets=()
for t in "$@"; do
    targets+=(--target "$t")
done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
