#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses the install as a host would: builds
# examples/host against it through pkg-config and through find_package(corvane), runs both and the
# installed corvane-run, and checks the library's soname, that it is stripped and that its debug
# information lies beside it under the name its .gnu_debuglink gives.
#
#   scripts/check-install.sh [BUILD_DIR]     (default build/, a plain tree already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "the install failed"; }
pc=$(find "$prefix" -name corvane.pc)
[ -n "$pc" ] || fail "no corvane.pc installed"
libdir=$(dirname "$(dirname "$pc")")
library=$(readlink -f "$libdir/libcorvane.so")
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libcorvane.so.1 ] || fail "the library's soname is '$soname', not libcorvane.so.1"
[ "$(readlink "$libdir/libcorvane.so.1")" = "$(basename "$library")" ] || fail "libcorvane.so.1 does not name $library"
if readelf -S "$library" | grep -q '\.symtab'; then fail "$library is not stripped"; fi
readelf --string-dump=.gnu_debuglink "$library" | grep -q "$(basename "$library").debug" ||
  fail "$library names no debug file $(basename "$library").debug"
readelf -S "$library.debug" | grep -q '\.symtab' || fail "$library.debug holds no symbols"

expected=examples/host/expected.json
# The host through pkg-config, finding the library by the run path the .pc file's libdir gives.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Werror examples/host/host.c $(pkg-config --cflags --libs corvane) \
  -Wl,-rpath,"$(pkg-config --variable=libdir corvane)" -o "$work/host-pkg-config"
"$work/host-pkg-config" >"$work/out-pkg-config" || fail "the pkg-config host failed"
diff -u "$expected" "$work/out-pkg-config" || fail "the pkg-config host's output differs"

# The host through find_package(corvane) and corvane::corvane.
cmake -S examples/host -B "$work/host-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/host.log" &&
  cmake --build "$work/host-build" >>"$work/host.log" || { cat "$work/host.log"; fail "the find_package host did not build"; }
"$work/host-build/host" >"$work/out-find-package" || fail "the find_package host failed"
diff -u "$expected" "$work/out-find-package" || fail "the find_package host's output differs"

# The installed command, finding the library beside its own folder.
env -u LD_LIBRARY_PATH "$prefix/bin/corvane-run" examples/hello/script.cvl payload=examples/hello/payload.json \
  >"$work/out-corvane-run" || fail "the installed corvane-run failed"
printf '\n' >>"$work/out-corvane-run"
diff -u examples/hello/expected.json "$work/out-corvane-run" || fail "the installed corvane-run's output differs"
echo "check-install: $soname ($(du -h "$library" | cut -f1), debug information $(du -h "$library.debug" | cut -f1)): pkg-config, find_package and corvane-run hosts ran"
