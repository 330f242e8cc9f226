# Shared by scripts/run, scripts/test and scripts/package: package installation and the build.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LOFTLINE_BUILD_DIR:-$root/build}
# The second build, with AddressSanitizer and UndefinedBehaviorSanitizer, made by clang.
sanitize_dir=${LOFTLINE_SANITIZE_BUILD_DIR:-$root/build-asan}

# Prints the packages of scripts/packages.txt: the game's own, and those tagged with any
# of the tags given (test, package).
package_list() {
  local tags=" $* "
  sed -e 's/#.*//' "$root/scripts/packages.txt" | while read -r name tag; do
    [[ -z $name ]] && continue
    [[ -n $tag && $tags != *" $tag "* ]] && continue
    echo "$name"
  done
}

# Installs whatever of the list is missing: as root directly, otherwise through sudo; with
# neither, says what to install and stops.
install_packages() {
  local missing=() pkg
  for pkg in $(package_list "$@"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      {
        echo "Loftline needs these Debian packages, which are not installed:"
        echo "  ${missing[*]}"
        echo "There is no sudo here to install them with. Install them as root (su asks"
        echo "for root's password), then run $0 again:"
        echo "  su -c 'apt-get install ${missing[*]}'"
      } >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "Installing ${missing[*]}" >&2
  # apt's own lines show how far it has got; an install that fails may only need fresh lists.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" && return 0
  echo "The install failed; updating the package lists and trying once more." >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# Configures a build directory for a build type, with any further cmake arguments, and
# builds it. Configuring every time is cheap and keeps the options those given here. A
# configure that failed leaves no cache behind, and one that stopped half-way (a cache but
# no build files) is started afresh, so the next run recovers once the cause is gone.
build_in() {
  local dir=$1 type=$2
  shift 2
  local fresh=()
  [[ -f $dir/CMakeCache.txt && ! -f $dir/Makefile ]] && fresh=(--fresh)
  if ! cmake "${fresh[@]}" --no-warn-unused-cli -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" \
      "$@" >/dev/null; then
    rm -f "$dir/CMakeCache.txt"
    echo "Configuring $dir failed (see above); the next run configures it afresh." >&2
    return 1
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}

# An X server of the script's own on a free display, with a screen of the size given
# (WIDTHxHEIGHT), its display number and log in the folder given; exports DISPLAY and sets
# xvfb to its process id, for the caller's exit trap to stop. Any further arguments go
# before Xvfb (taskset -c ...). -noreset: by default the server resets when its last client
# leaves, and a client arriving during the reset cannot connect. Tried three times; fails
# with the server's log.
start_private_display() {
  local dir=$1 size=$2 attempt
  shift 2
  for attempt in 1 2 3; do
    rm -f "$dir/display"
    "$@" Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
      3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 400); do
      [[ -s $dir/display ]] && { export DISPLAY=:$(head -n1 "$dir/display"); return 0; }
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.05
    done
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  echo "Xvfb did not start (3 tries); its log:" >&2
  cat "$dir/xvfb.log" >&2
  return 1
}

# The usual build directory, with the tests and the benchmarks.
build() {
  build_in "$build_dir" "$@" -DLOFTLINE_BUILD_TESTS=ON -DLOFTLINE_BUILD_BENCH=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=FALSE
}

# The game alone, in the same directory: nothing here may need a test package.
build_game() {
  build_in "$build_dir" Release -DLOFTLINE_BUILD_TESTS=OFF -DLOFTLINE_BUILD_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE
}

# The sanitizer build, with the score-file fuzz target.
build_sanitized() {
  build_in "$sanitize_dir" RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DLOFTLINE_SANITIZE=ON -DLOFTLINE_FUZZ=ON \
    -DLOFTLINE_BUILD_BENCH=OFF
}
