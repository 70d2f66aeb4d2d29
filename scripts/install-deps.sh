#!/usr/bin/env bash
# Installs the Debian 12 packages Tolvan builds, runs and tests with.
# Idempotent: packages that are already installed are left alone, and apt is
# only touched when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev qt6-image-formats-plugins
  # Qt's SVG icon engine: many programs' icons exist only as SVG (xterm's).
  libqt6svg6
  libsqlite3-dev libicu-dev nlohmann-json3-dev
  libminizip-dev zlib1g-dev libxxhash-dev libsystemd-dev libplist-dev
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxkbcommon-dev libxkbcommon-x11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcanberra-dev libcanberra-pulse xdg-utils
  libpq-dev libsecret-1-dev
  # The Wayland back ends: libwayland-client, wayland-scanner and the wlr protocol definitions it reads.
  libwayland-dev libwayland-bin librust-wayland-protocols-dev
)
TEST_PACKAGES=(xvfb xclip xdotool x11-utils x11-xkb-utils openbox dbus sqlite3 xauth trayer imagemagick python3
  postgresql-15 openssl gnome-keyring libsecret-tools
  # Qt's Wayland platform, for the Wayland tests' window of a native Qt program.
  qt6-wayland
  # Programs people copy from, for the tests that copy from them.
  mousepad pcmanfm keepassxc xterm gimp
  # A headless Wayland desktop and its clients, for the Wayland tests; xhost lets the tests into its XWayland.
  sway xwayland foot wl-clipboard wtype x11-xserver-utils
  # KDE Plasma's compositor, headless, for the capture tests under KWin.
  kwin-wayland)

wanted=("${PACKAGES[@]}")
if [[ "${1:-}" == "--with-tests" ]]; then
  wanted+=("${TEST_PACKAGES[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#wanted[@]} packages present"
  exit 0
fi

# Only the package install needs root: a user runs the set-up commands as
# themselves and is asked for their password here, once, when something is missing.
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: install them as root with apt-get (sudo is not available) and try again" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
# The tests start PostgreSQL clusters of their own: the server package must
# not make and start a system cluster. A drop-in, not the conffile itself,
# which dpkg would then ask about.
if [[ " ${missing[*]} " == *" postgresql-15 "* ]]; then
  "${as_root[@]}" mkdir -p /etc/postgresql-common/createcluster.d
  echo "create_main_cluster = false" | "${as_root[@]}" tee /etc/postgresql-common/createcluster.d/tolvan-no-main-cluster.conf >/dev/null
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
