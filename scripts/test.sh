#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs missing packages, builds, starts a throw-away PostgreSQL server and
# runs every test with ctest. Extra arguments are passed to ctest
# (e.g. scripts/test.sh -R Store). Exits with ctest's exit code.
#
# --sanitize builds the tests in build-sanitize/ with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer and runs them the same way: any
# memory error, undefined behaviour or leak fails the test that shows it.
#
# --tsan builds them in build-tsan/ with ThreadSanitizer: a data race fails
# the test that shows it.
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_root="$(cd "$script_dir/.." && pwd)"
build_dir="$repo_root/build"

build_args=()
ctest_args=()
for arg in "$@"; do
    if [[ "$arg" == --sanitize ]]; then
        build_args=(--sanitize)
        build_dir="$repo_root/build-sanitize"
    elif [[ "$arg" == --tsan ]]; then
        build_args=(--tsan)
        build_dir="$repo_root/build-tsan"
    else
        ctest_args+=("$arg")
    fi
done

bash "$script_dir/build.sh" "${build_args[@]}"

if [[ "${build_args[*]-}" == --tsan ]]; then
    # A race fails the test that shows it; Qt's own internals are not ours to judge.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$repo_root/tests/sanitizer/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
elif ((${#build_args[@]} > 0)); then
    # Leaks are reported when each program exits; the one suppressions file
    # lists leaks inside Qt and system libraries, each with its reason.
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$repo_root/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi

# shellcheck source=postgres-session.sh
source "$script_dir/postgres-session.sh"
start_throwaway_postgres test
export QT_QPA_PLATFORM=offscreen

set +e
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j2 "${ctest_args[@]}"
rc=$?
set -e
exit "$rc"
