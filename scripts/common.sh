# Shared by the scripts: find what a fresh Debian machine lacks and install it.
# Sourced, not run.

# ensure_packages PACKAGE:PROBE ... - a probe is a command name or an absolute
# path; the package is needed when the probe is missing.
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

# The build tools and `clear`, which the game runs before every frame.
GAME_PACKAGES=(cmake:cmake g++:g++ make:make ncurses-bin:clear)
TEST_PACKAGES=("${GAME_PACKAGES[@]}" libgtest-dev:/usr/include/gtest/gtest.h)
