#!/usr/bin/env bash
# Installs what a Debian machine lacks, when missing. Without arguments: what
# building and running the programs needs. With --test: also what the tests, the
# package check, the benchmarks and the fuzz targets need.
set -euo pipefail
# Runtime libraries come with their -dev packages; the compilers and build tools.
packages=(cmake ninja-build g++ pkg-config libncurses-dev libclamav-dev libssl-dev)
# Test-only: test frameworks, the terminal the end-to-end tests drive, the man
# page linters, the package tools, the fuzzing compiler; what the benchmarks
# measure with (GNU time for peak memory, strace).
test_packages=(clang libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-term python3
               groff mandoc dpkg-dev clamav zip clang-format
               clamav-daemon clamdscan clamav-testfiles time strace)
with_tests=0
case "${1:-}" in
  "") ;;
  --test) with_tests=1; packages+=("${test_packages[@]}") ;;
  *) echo "usage: tools/deps.sh [--test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# clang's libFuzzer runtime comes with its compiler-rt package.
if [ "$with_tests" = 1 ] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(libclang-rt-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
