#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent and quick when everything is present: dpkg is asked first and
# apt-get only runs for what is missing.
set -euo pipefail

PACKAGES=(
    # build tools
    cmake ninja-build ccache g++ pkg-config clang-format
    # libraries
    qt6-base-dev qt6-svg-dev libgl-dev
    libopen-trace-format2-dev libopen-trace-format-dev
    libmsgpack-cxx-dev libboost-dev liblz4-dev zlib1g-dev
    libcpp-httplib-dev libssl-dev rapidjson-dev
    llvm-14-dev libcrypt-dev
    # the icons of the program's actions
    adwaita-icon-theme
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev valgrind
    otf2-tools
    xvfb xauth dbus fonts-dejavu-core
    # drives the program under the X server with the pointer and keys
    xdotool
    # gdbus, the independent client of the remote-control tests
    libglib2.0-bin
    python3 python3-msgpack python3-lz4
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
else
    echo "error: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
