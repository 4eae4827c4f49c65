# Shared by the scripts: find what the machine lacks and install it (Debian)
# or say how to (macOS). Sourced, not run.

is_macos() {
  [[ $(uname -s) == Darwin ]]
}

cpu_count() {
  getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

# ensure_packages PACKAGE:PROBE ... - Debian packages; a probe is a command
# name or an absolute path, and the package is needed when it is missing.
ensure_packages() {
  local missing=() entry package probe
  for entry in "$@"; do
    package=${entry%%:*}
    probe=${entry#*:}
    if [[ $probe == /* ]]; then
      [[ -e $probe ]] || missing+=("$package")
    else
      command -v "$probe" >/dev/null 2>&1 || missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "Missing: ${missing[*]}. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

# Whether the C++ compiler CMake will pick builds C++20.
cxx20_works() {
  local scratch status=0
  scratch=$(mktemp -d)
  printf 'int main() { return __cplusplus >= 202002L ? 0 : 1; }\n' >"$scratch/probe.cpp"
  "${CXX:-c++}" -std=c++20 "$scratch/probe.cpp" -o "$scratch/probe" >/dev/null 2>&1 &&
    "$scratch/probe" || status=1
  rm -rf "$scratch"
  return "$status"
}

# The build tools and `clear`, which the game runs before every frame.
GAME_PACKAGES=(cmake:cmake g++:g++ make:make ncurses-bin:clear)
# locales: the charmaps and sources the tests make their KOI8-R and CP1251
# locales from.
TEST_PACKAGES=("${GAME_PACKAGES[@]}" libgtest-dev:/usr/include/gtest/gtest.h
  locales:/usr/share/i18n/charmaps/KOI8-R.gz)

# Extra CMake arguments the tools found call for.
CMAKE_EXTRA_ARGS=()

ensure_game_tools() {
  if ! is_macos; then
    ensure_packages "${GAME_PACKAGES[@]}"
    return
  fi
  local missing=0
  if ! command -v cmake >/dev/null 2>&1; then
    echo "CMake is missing. Install it with:  brew install cmake" >&2
    missing=1
  fi
  if ! cxx20_works; then
    echo "No C++20 compiler found. Install Apple's with:  xcode-select --install" >&2
    missing=1
  fi
  [[ $missing -eq 0 ]] || exit 1
}

ensure_test_tools() {
  ensure_game_tools
  if ! is_macos; then
    ensure_packages "${TEST_PACKAGES[@]}"
    return
  fi
  local prefix
  if prefix=$(brew --prefix googletest 2>/dev/null) && [[ -d $prefix/include/gtest ]]; then
    CMAKE_EXTRA_ARGS+=("-DCMAKE_PREFIX_PATH=$prefix")
  else
    echo "GoogleTest is not installed (brew install googletest); CMake fetches its sources." >&2
    CMAKE_EXTRA_ARGS+=(-DKIRBALUSH_FETCH_GOOGLETEST=ON)
  fi
}
