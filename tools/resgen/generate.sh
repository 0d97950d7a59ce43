#!/usr/bin/env bash
# Regenerates the app's resource bundle (resources/) and docs/resources-contact-sheet.png from
# open-licence material in Debian packages. The results are committed, so a build never needs
# this; run it after changing anything under tools/resgen/.
#
#   tools/resgen/generate.sh            # everything (about five minutes on two cores)
#   tools/resgen/generate.sh gifs sheet # only some parts:
#       fonts icons scenes stickers captions gifs curves movies songs sheet
#
# Needs the build's packages (scripts/packages.txt) plus pngquant and optipng, installed here
# when missing and run as root. The font packages are only downloaded and unpacked into the
# cache folder, never installed, so the machine's own fonts stay as they are.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=${VF_RESGEN_CACHE:-$repo/build-resgen}
font_packages=(fonts-manrope fonts-texgyre fonts-comfortaa fonts-noto-color-emoji)

missing=()
for tool in ffmpeg pngquant optipng; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    apt-get install -y "${missing[@]}"
  else
    echo "generate.sh: please install: ${missing[*]}" >&2
    exit 1
  fi
fi

mkdir -p "$cache/debs" "$cache/fonts" "$cache/work"
for package in "${font_packages[@]}"; do
  if ! compgen -G "$cache/debs/${package}_*.deb" >/dev/null; then
    (cd "$cache/debs" && apt-get download "$package")
  fi
done
for deb in "$cache"/debs/*.deb; do
  dpkg-deb -x "$deb" "$cache/fonts"
done

cmake -S "$repo" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF >/dev/null
cmake --build "$cache/build" --target vf_resgen

QT_QPA_PLATFORM=offscreen "$cache/build/bin/vf_resgen" \
  --fonts "$cache/fonts" --resources "$repo/resources" --docs "$repo/docs" --work "$cache/work" "$@"
