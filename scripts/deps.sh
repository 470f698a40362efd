#!/usr/bin/env bash
# Installs every Debian package the build, tests and tools need; safe to run again.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libisal-dev libpugixml-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  desktop-file-utils
  libcurl4-openssl-dev libssl-dev openssl curl libcpp-httplib-dev
  qt6-base-dev qt6-qpa-plugins librsvg2-bin fonts-dejavu-core
  xvfb xauth xdotool openbox x11-utils
  nginx wrk apache2-utils libdeflate-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "deps.sh: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Installing a daemon (nginx, which bench/serve_bench.sh starts by itself) must not start its service: during the
# install a policy-rc.d denies every service start, so invoke-rc.d and deb-systemd-invoke skip it and no postinst
# fails on a busy port or a missing init. A policy-rc.d the system has already is left as it is.
policy_rc=/usr/sbin/policy-rc.d
if [[ ! -e $policy_rc ]]; then
  trap 'rm -f "$policy_rc"' EXIT
  trap 'exit 1' HUP INT TERM
  printf '#!/bin/sh\nexit 101\n' >"$policy_rc"
  chmod 755 "$policy_rc"
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
