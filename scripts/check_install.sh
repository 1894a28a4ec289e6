#!/usr/bin/env bash
# Installs the release build into a temporary prefix and builds hosts against the installed copy alone: the example
# muxer through the CMake package, and the host example of README.md and the C stream-mode host through pkg-config.
# All of them then mux a short clip.
# Usage: check_install.sh [BUILD_DIR]   (default build/release, built beforehand)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${1:-build/release}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libqvamux.so' -print -quit)")

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# The library is versioned and carries its major version in its SONAME; nothing of the tree's internals is installed.
[[ -L $libdir/libqvamux.so ]] || fail "libqvamux.so is not a link to the versioned library"
soname=$(readelf -d "$libdir/libqvamux.so" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[[ $soname =~ ^libqvamux\.so\.[0-9]+$ && -e $libdir/$soname ]] || fail "unexpected SONAME '$soname'"
headers=$(cd "$prefix/include" && find . -type f | sort | tr '\n' ' ')
[[ $headers == "./qvamux/mux/qva_mux.h ./qvamux/util/bufstream.h " ]] || fail "unexpected headers: $headers"

# The example muxer, built by a project that knows only the installed package.
mkdir -p "$work/cmake_host"
cat >"$work/cmake_host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(installed_host CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(qvamux 1 REQUIRED CONFIG)
find_package(Threads REQUIRED)
add_executable(mux_files $source_dir/examples/mux_files.cpp)
target_compile_options(mux_files PRIVATE -Wall -Wextra -Werror)
target_link_libraries(mux_files PRIVATE qvamux::qvamux Threads::Threads)
CMAKE
cmake -S "$work/cmake_host" -B "$work/cmake_host/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release --log-level=WARNING >/dev/null
cmake --build "$work/cmake_host/build" >/dev/null

# The README's host example (the fenced C block), built with the flags pkg-config gives.
# shellcheck disable=SC2016
sed -n '/^```c$/,/^```$/p' README.md | sed '1d;$d' >"$work/hello_mux.c"
[[ -s $work/hello_mux.c ]] || fail "README.md holds no C example"
export PKG_CONFIG_PATH=$libdir/pkgconfig
for c_host in "$work/hello_mux.c" "$source_dir/examples/stream_host.c"; do
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -Werror "$c_host" -o "$work/$(basename "$c_host" .c)" \
    $(pkg-config --cflags --libs qvamux) -Wl,-rpath,"$(pkg-config --variable=libdir qvamux)"
done

# Both run on the installed library, not on the build tree's.
ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v libx264 -f h264 "$work/clip.264"
ffmpeg -v error -f lavfi -i sine=sample_rate=48000 -t 1 -c:a aac -f adts "$work/clip.aac"
for host in "$work/cmake_host/build/mux_files" "$work/hello_mux" "$work/stream_host"; do
  loaded=$(ldd "$host" | sed -n "s/^\s*$soname => \(.*\) (0x.*/\1/p")
  [[ -n $loaded && $(realpath "$loaded") == $(realpath "$libdir/$soname") ]] ||
    fail "$(basename "$host") loads '$loaded', not the installed library"
done
"$work/cmake_host/build/mux_files" -o "$work/files.mkv" "$work/clip.264" "$work/clip.aac" 2>/dev/null
"$work/hello_mux" "$work/hello.mkv" "$work/clip.264" "$work/clip.aac"
"$work/stream_host" "$work/streams.mkv" "$work/clip.264" "$work/clip.aac"
for file in "$work/files.mkv" "$work/hello.mkv" "$work/streams.mkv"; do
  codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$file" | tr '\n' ' ')
  [[ $codecs == "h264 aac " ]] || fail "$(basename "$file") holds '$codecs', not H.264 and AAC"
done
echo "check_install: the installed library, headers, CMake package and pkg-config file build and run the hosts"
