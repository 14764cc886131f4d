#!/bin/sh
# Installs the build into a fresh prefix, builds the same small host against
# it once with find_package and once with pkg-config, runs both, and checks
# the soname, the links beside the library, the installed tool and the
# installed Python package, which must find the library of its install and,
# where it was built (columns ON), its column reader beside it.
set -eu
build=$1 hosts=$2 work=$3 libdir=$4 version=$5 cc=$6 cflags=$7 python=$8 pythondir=$9
preload=${10} columns=${11}
major=${version%%.*}
fail() { echo "install test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
lib=$prefix/$libdir

[ "$(readlink "$lib/libtravik.so")" = "libtravik.so.$major" ] || fail "libtravik.so is not a link to libtravik.so.$major"
[ "$(readlink "$lib/libtravik.so.$major")" = "libtravik.so.$version" ] || fail "libtravik.so.$major is not a link to libtravik.so.$version"
readelf -d "$lib/libtravik.so.$version" | grep -q "(SONAME).*\[libtravik.so.$major\]" || fail "soname is not libtravik.so.$major"
[ -f "$prefix/include/travik.h" ] || fail "travik.h is not installed"
[ "$("$prefix/bin/travik" --version)" = "travik $version" ] || fail "the installed tool does not say travik $version"

cmake -S "$hosts/host" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
      -DTRAVIK_EXPECTED_VERSION="$version" > "$work/cmake-host.log" || fail "find_package host: see $work/cmake-host.log"
cmake --build "$work/cmake-host" > "$work/cmake-host-build.log" || fail "find_package host does not build"

export PKG_CONFIG_PATH="$lib/pkgconfig"
[ "$(pkg-config --modversion travik)" = "$version" ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -o "$work/pkg-config-host" "$hosts/host/host.c" $(pkg-config --cflags --libs travik) \
    || fail "pkg-config host does not build"

for host in "$work/cmake-host/host" "$work/pkg-config-host"; do
    readelf -d "$host" | grep -q "(NEEDED).*\[libtravik.so.$major\]" || fail "$host does not need libtravik.so.$major"
    said=$(LD_LIBRARY_PATH="$lib" "$host" "$host.tlog") || fail "$host failed"
    [ "$said" = "$version $major" ] || fail "$host was built with the header of version $said"
done
# With a sanitized library the interpreter runs behind the sanitizers'
# runtimes, and its own allocations are not ours to report as leaks.
asan_options=${ASAN_OPTIONS:-}
[ -z "$preload" ] || asan_options=detect_leaks=0
said=$(env -u TRAVIK_LIBRARY LD_PRELOAD="$preload" ASAN_OPTIONS="$asan_options" \
      PYTHONPATH="$prefix/$pythondir" "$python" -c "if True:
        import os, sys, travik
        columns = travik._library.columns
        print(len(list(travik.open(sys.argv[1]))), os.path.realpath(travik._library.lib._name),
              travik.__version__, 'ON' if columns else 'OFF',
              os.path.dirname(columns.__file__) if columns else '-')" \
      "$work/pkg-config-host.tlog") || fail "the installed Python package cannot read a file"
package_dir="$prefix/$pythondir/travik"
[ "$columns" = ON ] || package_dir=-
[ "$said" = "1 $(realpath "$lib/libtravik.so.$version") $version $columns $package_dir" ] \
    || fail "the installed Python package read with another library or column reader: $said"
echo "installed $version into $prefix; both hosts ran"
