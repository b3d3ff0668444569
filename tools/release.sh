#!/usr/bin/env bash
# Makes a release: every build's packages, made and tested by its `-packages` workflow, gathered
# into build/release with one SHA256SUMS of them all, which `sha256sum -c` checks.
#
#     tools/release.sh [--untested] [PRESET ...]
#
# PRESET: the builds to package (default, linux-x86, linux-arm64, linux-armhf, windows-x64,
# windows-x86, web); all of them by default. --untested configures, builds and packages each
# without running the package tests (for a second build that is only compared with the first).
# Each cpack run leaves in its PACKAGES_DIR (build/packages unless configured otherwise) what it
# made, and only that, with its SHA256SUMS; this takes each run's files from there before the
# next run empties it. A file that two runs both made is refused.
set -euo pipefail
cd "$(dirname "$0")/.."

tested=true
if [[ ${1-} == --untested ]]; then
  tested=false
  shift
fi
presets=("$@")
if ((${#presets[@]} == 0)); then
  presets=(default linux-x86 linux-arm64 linux-armhf windows-x64 windows-x86 web)
fi

release=build/release
rm -rf "$release"
mkdir -p "$release"
: >"$release/SHA256SUMS"

# PRESET's packages folder, from its build's cache (binaryDir: build/PRESET).
packages_dir() {
  local dir
  dir=$(sed -n 's/^PACKAGES_DIR:[A-Z]*=//p' "build/$1/CMakeCache.txt")
  if [[ -z $dir ]]; then
    echo "build/$1/CMakeCache.txt names no PACKAGES_DIR" >&2
    return 1
  fi
  echo "$dir"
}

gather() { # PRESET: its packages folder's files into the release
  local made name packages
  packages=$(packages_dir "$1") || return 1
  for made in "$packages"/*; do
    name=${made##*/}
    if [[ $name == SHA256SUMS ]]; then
      continue
    fi
    if [[ -e $release/$name ]]; then
      echo "two runs made $name" >&2
      return 1
    fi
    cp -p "$made" "$release/"
  done
  sort -k 2 -o "$release/SHA256SUMS" "$release/SHA256SUMS" "$packages/SHA256SUMS"
}

for preset in "${presets[@]}"; do
  started=$SECONDS
  echo "== $preset packages"
  if $tested; then
    cmake --workflow --preset "$preset-packages"
  else
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    cpack --preset "$preset"
  fi
  gather "$preset"
  echo "== $preset packages took $((SECONDS - started)) s"
done
(cd "$release" && sha256sum --check --quiet --strict SHA256SUMS)
echo "$release: $(wc -l <"$release/SHA256SUMS") files, listed in SHA256SUMS"
