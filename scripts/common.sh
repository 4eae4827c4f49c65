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

KIRBALUSH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_build_dependencies [nocheck] - on Debian, what debian/control's
# Build-Depends names, with build-essential, which Debian takes for granted:
# the one list of what a build needs. Installed when run as root; otherwise
# the apt-get line that installs it is printed. nocheck leaves out what only
# the tests need.
ensure_build_dependencies() {
  local control="$KIRBALUSH_ROOT/debian/control" profile=${1:-}
  local check=(dpkg-checkbuilddeps) apt=(apt-get build-dep -y --no-install-recommends)
  if [[ -n $profile ]]; then
    check+=(-P "$profile")
    apt+=(-P "$profile")
  fi
  apt+=("$KIRBALUSH_ROOT")
  # dpkg-checkbuilddeps comes with build-essential: without it, that is missing.
  if command -v dpkg-checkbuilddeps >/dev/null 2>&1 && "${check[@]}" "$control" >/dev/null 2>&1; then
    return 0
  fi
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing the build dependencies in debian/control: ${apt[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" -qq >&2
  else
    echo "The build dependencies in debian/control are not all installed. Install them with:" >&2
    echo "  sudo ${apt[*]}" >&2
    exit 1
  fi
}

# show_build_if_compiling MESSAGE - reads a build's standard output and shows
# nothing of it while nothing is compiled (a build that is up to date), but as
# soon as the build configures a fresh tree or compiles, prints MESSAGE and
# from then on the build's own progress, leaving out CMake's "-- " status
# lines. What the build writes to standard error (warnings, errors) is not
# read here and goes to the terminal as it is.
show_build_if_compiling() {
  local line compiling=
  while IFS= read -r line; do
    if [[ -z $compiling ]]; then
      [[ $line == *"CXX compiler identification"* || $line == *"Building CXX object"* ||
         $line == *"Linking CXX"* ]] || continue
      compiling=1
      echo "$1" >&2
    fi
    [[ $line == "-- "* ]] || printf '%s\n' "$line" >&2
  done
}

# Extra CMake arguments the tools found call for.
CMAKE_EXTRA_ARGS=()

ensure_game_tools() {
  if ! is_macos; then
    ensure_build_dependencies nocheck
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
  if ! is_macos; then
    ensure_build_dependencies
    return
  fi
  ensure_game_tools
  local prefix
  if prefix=$(brew --prefix googletest 2>/dev/null) && [[ -d $prefix/include/gtest ]]; then
    CMAKE_EXTRA_ARGS+=("-DCMAKE_PREFIX_PATH=$prefix")
  else
    echo "GoogleTest is not installed (brew install googletest); CMake fetches its sources." >&2
    CMAKE_EXTRA_ARGS+=(-DKIRBALUSH_FETCH_GOOGLETEST=ON)
  fi
}
