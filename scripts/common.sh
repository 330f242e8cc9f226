# Shared by scripts/run and scripts/test: package installation and the build.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LOFTLINE_BUILD_DIR:-$root/build}
# The second build, with AddressSanitizer and UndefinedBehaviorSanitizer, made by clang.
sanitize_dir=${LOFTLINE_SANITIZE_BUILD_DIR:-$root/build-asan}

# Prints the packages of scripts/packages.txt; with "test", the test-only ones too.
package_list() {
  local want=${1:-}
  sed -e 's/#.*//' "$root/scripts/packages.txt" | while read -r name tag; do
    [[ -z $name ]] && continue
    [[ $tag == test && $want != test ]] && continue
    echo "$name"
  done
}

# Installs whatever of the list is missing, through sudo when not root.
install_packages() {
  local missing=() pkg
  for pkg in $(package_list "${1:-}"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  local sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q "${missing[@]}" >/dev/null \
    || { $sudo apt-get update -q >/dev/null && $sudo apt-get install -y -q "${missing[@]}" >/dev/null; }
}

# Configures a build directory (once) for a build type, with any further cmake
# arguments, and builds it.
build_in() {
  local dir=$1 type=$2
  shift 2
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}

# The same for the usual build directory.
build() {
  build_in "$build_dir" "$@"
}

# The sanitizer build, with the score-file fuzz target.
build_sanitized() {
  build_in "$sanitize_dir" RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DLOFTLINE_SANITIZE=ON -DLOFTLINE_FUZZ=ON \
    -DLOFTLINE_BUILD_BENCH=OFF
}
