#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: apt-get
# only installs what is missing. Needs root (or sudo) on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  libmagickwand-6.q16-dev imagemagick
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  qt6-base-dev libfontconfig-dev zlib1g-dev
  libx11-dev libxext-dev libxfixes-dev libxcb1-dev libx11-xcb-dev libxcb-xfixes0-dev libxcb-shape0-dev libxcb-shm0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales chromium xdotool openbox x11-utils
  libsystemd-dev libpipewire-0.3-dev xwayland
  sway xdg-desktop-portal xdg-desktop-portal-wlr pipewire wireplumber dbus-user-session qt6-wayland grim wtype libwayland-dev
  mutter xdg-desktop-portal-gnome
  kwin-wayland xdg-desktop-portal-kde qtwayland5
  fonts-wqy-zenhei fonts-wqy-microhei fonts-arphic-ukai fonts-arphic-uming
  gettext qt6-translations-l10n
  qt6-qpa-plugins xdg-utils desktop-file-utils man-db bash-completion file dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
