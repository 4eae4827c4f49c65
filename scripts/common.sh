# Shared by the scripts: find what the machine lacks, and install it (Debian
# and Ubuntu, as root) or say how to. Sourced, not run.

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

KIRBALUSH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_build_dependencies [nocheck] - on Debian, what debian/control's
# Build-Depends names, with build-essential, which Debian takes for granted:
# what the Debian package's build needs. Installed when run as root;
# otherwise the apt-get line that installs it is printed. nocheck leaves out
# what only the tests need.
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


# What scripts/play and scripts/test need, found the way CMake finds it and
# not through a package database, so that the two work on any Unix where the
# tools are installed. Each need has a name:
#   cmake       CMake 3.25 or newer, the presets' version
#   compiler    the C++ compiler CMake takes, building C++20
#   make        the build tool of CMake's default generator
#   googletest  GoogleTest, as find_package(GTest) finds it (the tests)
#   locales     localedef making ru_RU in KOI8-R and CP1251 (the
#               pseudo-terminal tests, which make their locales in the build
#               tree; not on macOS, which comes with them)
#   iconv       conversions to KOI8-R and CP1251 (the encoding tests)
# What is missing is installed on Debian and Ubuntu when run as root; every
# other system is told the command of its package manager, and the script
# stops with MISSING_TOOLS_STATUS.

# EX_UNAVAILABLE of sysexits.h: apart from every status the game itself ends
# with, which scripts/play hands on.
MISSING_TOOLS_STATUS=69

# Extra CMake arguments the tools found call for (Homebrew's GoogleTest).
CMAKE_EXTRA_ARGS=()

# The compiler CMake takes for a new build folder: CXX, else the first of
# c++, g++ and clang++ on the PATH, in CMake's own order.
cmake_cxx() {
  if [[ -n ${CXX:-} ]]; then
    echo "$CXX"
    return
  fi
  local name
  for name in c++ g++ clang++; do
    if command -v "$name" >/dev/null 2>&1; then
      echo "$name"
      return
    fi
  done
}

# Each lacks_NEED prints why the need is not met and succeeds when it is
# not; it fails, printing nothing, when the need is met.
lacks_cmake() {
  if ! command -v cmake >/dev/null 2>&1; then
    echo "CMake 3.25 or newer: no cmake is on the PATH"
    return 0
  fi
  local version major minor
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  if [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] && ((major > 3 || (major == 3 && minor >= 25))); then
    return 1
  fi
  echo "CMake 3.25 or newer: $(command -v cmake) is ${version:-of no version it tells}"
}

lacks_compiler() {
  local cxx scratch built=0
  cxx=$(cmake_cxx)
  if [[ -z $cxx ]]; then
    echo "a C++20 compiler: none of c++, g++ and clang++ is on the PATH, and CXX is not set"
    return 0
  fi
  if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "a C++20 compiler: CXX names $cxx, which is not found"
    return 0
  fi
  scratch=$(mktemp -d)
  printf '#include <version>\nint main() { return __cplusplus >= 202002L ? 0 : 1; }\n' >"$scratch/probe.cpp"
  if "$cxx" -std=c++20 "$scratch/probe.cpp" -o "$scratch/probe" >/dev/null 2>&1 && "$scratch/probe"; then
    built=1
  fi
  rm -rf "$scratch"
  [[ $built -eq 1 ]] && return 1
  echo "a C++20 compiler: $cxx does not build a C++20 program"
}

lacks_make() {
  # Another generator, chosen through CMAKE_GENERATOR, brings its own tool.
  [[ -n ${CMAKE_GENERATOR:-} && $CMAKE_GENERATOR != "Unix Makefiles" ]] && return 1
  command -v gmake >/dev/null 2>&1 && return 1
  command -v make >/dev/null 2>&1 && return 1
  echo "make, which CMake's Unix Makefiles generator runs: none is on the PATH"
}

# Homebrew keeps GoogleTest where CMake does not look unless told.
find_homebrew_googletest() {
  local prefix
  if is_macos && prefix=$(brew --prefix googletest 2>/dev/null) && [[ -d $prefix/include/gtest ]]; then
    CMAKE_EXTRA_ARGS=("-DCMAKE_PREFIX_PATH=$prefix")
  fi
}

lacks_googletest() {
  # Without CMake and a compiler, find_package cannot be asked: the usual
  # folders are looked in instead.
  if [[ -n $(lacks_cmake) || -n $(lacks_compiler) ]]; then
    local folder
    for folder in /usr/include /usr/local/include /opt/homebrew/include; do
      [[ -f $folder/gtest/gtest.h ]] && return 1
    done
    echo "GoogleTest: no gtest/gtest.h under /usr/include, /usr/local/include or /opt/homebrew/include"
    return 0
  fi
  local scratch found=0
  scratch=$(mktemp -d)
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(probe LANGUAGES CXX)' \
    'find_package(GTest REQUIRED)' >"$scratch/CMakeLists.txt"
  if cmake -S "$scratch" -B "$scratch/build" ${CMAKE_EXTRA_ARGS[@]+"${CMAKE_EXTRA_ARGS[@]}"} \
    >/dev/null 2>&1; then
    found=1
  fi
  rm -rf "$scratch"
  [[ $found -eq 1 ]] && return 1
  echo "GoogleTest: CMake's find_package(GTest) finds none"
}

lacks_locales() {
  is_macos && return 1
  if ! command -v localedef >/dev/null 2>&1; then
    echo "localedef, the C library's tool the tests make their Russian locales with: none is on the PATH"
    return 0
  fi
  local scratch codeset made=1
  scratch=$(mktemp -d)
  for codeset in KOI8-R CP1251; do
    localedef -i ru_RU -c -f "$codeset" "$scratch/ru_RU.$codeset" >/dev/null 2>&1 &
  done
  wait
  for codeset in KOI8-R CP1251; do
    [[ -f $scratch/ru_RU.$codeset/LC_CTYPE ]] || made=0
  done
  rm -rf "$scratch"
  [[ $made -eq 1 ]] && return 1
  echo "the locale sources localedef makes the tests' ru_RU.KOI8-R and ru_RU.CP1251 from"
}

lacks_iconv() {
  # Without the iconv command there is nothing to ask; the tests will tell.
  command -v iconv >/dev/null 2>&1 || return 1
  local codeset
  for codeset in KOI8-R CP1251; do
    if ! printf '\320\231' | iconv -f UTF-8 -t "$codeset" >/dev/null 2>&1; then
      echo "iconv's conversion to $codeset, in which the tests check the game's texts"
      return 0
    fi
  done
  return 1
}

# The package manager, by the name its command goes by: apt, dnf, zypper,
# pacman, apk, brew (macOS) or pkg (FreeBSD); nothing where none is found.
package_manager() {
  local system tool
  system=$(uname -s)
  if [[ $system == Darwin ]]; then
    command -v brew >/dev/null 2>&1 && echo brew
    return 0
  fi
  if [[ $system == FreeBSD ]]; then
    command -v pkg >/dev/null 2>&1 && echo pkg
    return 0
  fi
  for tool in apt-get dnf zypper pacman apk; do
    if command -v "$tool" >/dev/null 2>&1; then
      echo "${tool%-get}"
      return 0
    fi
  done
}

# package_for MANAGER NEED - the package that brings the need; nothing where
# the manager has none (a macOS compiler comes with Apple's tools, not brew).
package_for() {
  case $1:$2 in
    brew:compiler | brew:make | pkg:compiler) ;;
    pkg:make) echo gmake ;;
    *:cmake | *:make) echo "$2" ;;
    apt:compiler | apk:compiler) echo g++ ;;
    dnf:compiler | zypper:compiler) echo gcc-c++ ;;
    pacman:compiler) echo gcc ;;
    apt:googletest) echo libgtest-dev ;;
    dnf:googletest | zypper:googletest) echo "pkgconfig(gtest)" ;;
    pacman:googletest) echo gtest ;;
    apk:googletest) echo gtest-dev ;;
    brew:googletest | pkg:googletest) echo googletest ;;
    apt:locales) echo locales ;;
    dnf:locales) echo glibc-locale-source ;;
    zypper:locales) echo glibc-i18ndata ;;
    dnf:iconv) echo glibc-gconv-extra ;;
  esac
}

# install_line MANAGER PACKAGE... - the command that installs the packages,
# as the user who runs the script types it.
install_line() {
  local manager=$1 sudo= word words=()
  shift
  [[ $manager != brew && $(id -u) -ne 0 ]] && sudo="sudo "
  for word in "$@"; do
    [[ $word == *"("* ]] && word="'$word'"
    words+=("$word")
  done
  case $manager in
    apt) echo "${sudo}apt-get install --no-install-recommends ${words[*]}" ;;
    dnf) echo "${sudo}dnf install ${words[*]}" ;;
    zypper) echo "${sudo}zypper install ${words[*]}" ;;
    pacman) echo "${sudo}pacman -S --needed ${words[*]}" ;;
    apk) echo "${sudo}apk add ${words[*]}" ;;
    brew) echo "brew install ${words[*]}" ;;
    pkg) echo "${sudo}pkg install ${words[*]}" ;;
  esac
}

# Debian, Ubuntu, and the systems built on either.
is_debian_family() {
  [[ -r /etc/os-release ]] || return 1
  local family
  family=$(. /etc/os-release && echo " ${ID:-} ${ID_LIKE:-} ")
  [[ $family == *" debian "* || $family == *" ubuntu "* ]]
}

# find_missing NEED... - sets MISSING to the needs that are not met and
# MISSING_WHY to why, one line each.
find_missing() {
  MISSING=()
  MISSING_WHY=()
  local need why
  for need in "$@"; do
    if why=$("lacks_$need"); then
      MISSING+=("$need")
      MISSING_WHY+=("$why")
    fi
  done
}

# ensure_tools WHAT NEED... - meets the needs, or says what to install and
# stops. WHAT names what they are for, in the messages.
ensure_tools() {
  local what=$1 manager need package packages=() unpackaged=() i told_xcode=
  shift
  find_missing "$@"
  [[ ${#MISSING[@]} -eq 0 ]] && return 0
  manager=$(package_manager)
  for need in "${MISSING[@]}"; do
    package=$(package_for "$manager" "$need")
    if [[ -n $package ]]; then
      packages+=("$package")
    else
      unpackaged+=("$need")
    fi
  done
  if [[ $manager == apt && $(id -u) -eq 0 && ${#packages[@]} -gt 0 ]] && is_debian_family; then
    echo "Installing what $what needs: ${packages[*]}" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >&2
    find_missing "$@"
    [[ ${#MISSING[@]} -eq 0 ]] && return 0
    {
      echo "$what still lacks, with ${packages[*]} installed:"
      for i in "${!MISSING[@]}"; do
        echo "  - ${MISSING_WHY[$i]}"
      done
    } >&2
    exit "$MISSING_TOOLS_STATUS"
  fi
  {
    echo "$what needs what this machine lacks:"
    for i in "${!MISSING[@]}"; do
      echo "  - ${MISSING_WHY[$i]}"
    done
    if [[ -z $manager ]]; then
      echo "No package manager this script knows (apt, dnf, zypper, pacman, apk, brew, pkg) is here:"
      echo "install what is missing with the system's own tools."
    fi
    if [[ ${#packages[@]} -gt 0 ]]; then
      echo "Install with:"
      echo "  $(install_line "$manager" "${packages[@]}")"
    fi
    for need in ${unpackaged[@]+"${unpackaged[@]}"}; do
      case $manager:$need in
        :*) ;;
        brew:compiler | brew:make)
          # One line for the two: the same tools bring both.
          [[ -n ${told_xcode:-} ]] && continue
          told_xcode=1
          echo "Apple's compiler and make come with its command line tools: xcode-select --install" ;;
        pkg:compiler) echo "FreeBSD's compiler, c++, comes with its base system." ;;
        apk:locales)
          echo "Alpine's C library, musl, has no localedef: the pseudo-terminal tests need the GNU C library's." ;;
        *) echo "No package this script knows of brings $need here: install it as the system does." ;;
      esac
    done
  } >&2
  exit "$MISSING_TOOLS_STATUS"
}

# The running script as the tree names it: scripts/play.
script_name() {
  local script
  script=$(cd "$(dirname "$0")" && pwd)/${0##*/}
  echo "${script#"$KIRBALUSH_ROOT/"}"
}

ensure_game_tools() {
  ensure_tools "$(script_name)" cmake compiler make
}

ensure_test_tools() {
  find_homebrew_googletest
  ensure_tools "$(script_name)" cmake compiler make googletest locales iconv
}
