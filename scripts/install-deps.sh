#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are skipped, and the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  # libraries
  libcjson-dev libsqlite3-dev sqlite3 libzip-dev libcurl4-openssl-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev
  libleptonica-dev libtesseract-dev tesseract-ocr-osd tesseract-ocr-eng tesseract-ocr-chi-sim
  tesseract-ocr
  libpoppler-cpp-dev libpango1.0-dev libcairo2-dev fonts-noto-cjk fonts-dejavu-core
  libpugixml-dev libsane-dev libgtk-3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pytest python3-pytest-timeout python3-websockets python3-pyftpdlib python3-pil
  python3-sane xsane simple-scan dbus-daemon xvfb xdotool
  sane-utils poppler-utils libtiff-tools file procps psmisc curl unzip zip
  # the package and its check: building it, lintian, the user unit's verifier
  dpkg-dev lintian systemd
  # browser tests: Debian's chromium, driven through node (scripts/browser-deps.sh)
  chromium nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
