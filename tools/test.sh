#!/usr/bin/env bash
# Sets up and builds Tavrel, then runs every test: the program's, the core and the console's
# screen sanitized and fuzzed, (as root) the Debian package's check, and the Windows build under
# Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Every build here fails on a warning (setup.sh and test-windows.sh pass it on to CMake).
export TAVREL_WERROR=ON
"$root/tools/setup.sh"
# The sources as clang-format lays them out (.clang-format): a file that differs fails here.
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"

# The core again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer: its
# tests, then a short run of each fuzz target from its seed corpus.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_CXX_COMPILER=clang++-14 -DTAVREL_CORE_ONLY=ON \
    -DTAVREL_SANITIZE=ON -DTAVREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WERROR=ON >/dev/null
cmake --build "$root/build-asan" -j"$(nproc)" --target tavrel_core_tests fuzz_reader fuzz_writer \
    fuzz_spool fuzz_tnsnames fuzz_oratab fuzz_registry_ini fuzz_script_reader
"$root/build-asan/tests/core/tavrel_core_tests" --gtest_brief=1
ctest --test-dir "$root/build-asan" --output-on-failure -j"$(nproc)" -R '^fuzz_'

# The console's screen under the same sanitizers, fuzzed against libvterm's own screen: it needs
# Qt and libvterm, so it has a tree of its own, of which only its fuzz target is built.
cmake -S "$root" -B "$root/build-fuzz-console" -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVREL_SANITIZE=ON -DTAVREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WERROR=ON >/dev/null
cmake --build "$root/build-fuzz-console" -j"$(nproc)" --target fuzz_console
ctest --test-dir "$root/build-fuzz-console" --output-on-failure -R '^fuzz_console$'

"$root/tools/package-check.sh" "$root/build"
# The core and the Win32 layer built for Windows, under Wine.
"$root/tools/test-windows.sh"
