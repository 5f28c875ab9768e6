# shellcheck shell=bash
# Sourced by the render scripts of resources/: a clean environment of their own, so that the
# rendered pictures come out the same, byte for byte, on every machine that scripts/setup.sh
# has set up, whatever its fonts, font settings, locale, scaling or other variables.
#
#   render_prepare      makes a temporary folder, removed when the script ends, and the clean
#                       environment in it (render_env)
#   render_run CMD ...  runs a command in that environment
#   render_out DIR      makes the folder and prints its absolute name
#   render_env DIR      writes DIR/fonts.conf and fills the array render_env_vars, for
#                       env -i "${render_env_vars[@]}" COMMAND ...
#   render_check RENDERED COMMITTED FILE...
#                       compares FILE... of two folders byte for byte, prints each that differs
#                       (with how many pixels, by ImageMagick's compare) and fails when any does:
#                       the render scripts' --check renders into the temporary folder and calls it
#
# The font set-up knows two files and nothing else: DejaVu Sans and DejaVu Sans Bold of the
# package fonts-dejavu-core, which scripts/setup.sh installs. The system's and the user's own
# font configuration is not read, and the glyphs are drawn unhinted, in grey levels.
#
# What still shapes the pictures is the versions of the Debian packages that draw them (Qt 6,
# FreeType, librsvg with cairo, pango and pixman, ImageMagick, the DejaVu fonts, zlib, Python
# 3): a machine set up from other package versions may differ in single pixels.
#
# The processor does not count, though Qt and pixman pick SIMD variants of their drawing code
# by its features:
# - Qt 6.4 draws these pictures the same with each of its variants (SSE2, SSSE3, SSE4.1,
#   AVX2; it has none for AVX-512) but for one step: turning premultiplied colours back into
#   straight ones, which with SSE4.1 divides by the alpha through the processor's approximate
#   reciprocal. A colour exactly halfway between two levels (42.5 for 42 at alpha 252) then
#   comes out one level apart on processors of different makes, so the server's renderer does
#   that step itself, in integers. Qt's own switch for its variants, QT_NO_CPU_FEATURE,
#   changes nothing in Qt 6.4.2: it matches no feature name.
# - pixman is held to its plain C code (PIXMAN_DISABLE, which it reports on stderr); its
#   SIMD variants give the same pictures.
render_env_fonts=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
)

render_env() {
  local dir=$1 font
  mkdir -p "$dir/fonts" "$dir/fontcache" "$dir/home"
  mkdir -m 700 "$dir/runtime"
  for font in "${render_env_fonts[@]}"; do
    [ -f "$font" ] || { echo "missing $font: run scripts/setup.sh (fonts-dejavu-core)" >&2; return 1; }
    ln -sf "$font" "$dir/fonts/"
  done
  cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir/fonts</dir>
  <cachedir>$dir/fontcache</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
CONF
  # shellcheck disable=SC2034 # read by the scripts that source this file
  render_env_vars=(
    PATH=/usr/bin:/bin
    HOME="$dir/home"
    XDG_RUNTIME_DIR="$dir/runtime"
    LC_ALL=C.UTF-8
    PYTHONDONTWRITEBYTECODE=1
    FONTCONFIG_FILE="$dir/fonts.conf"
    QT_QPA_PLATFORM=offscreen
    PIXMAN_DISABLE="mmx sse2 ssse3"
  )
}

render_prepare() {
  render_tmp=$(mktemp -d)
  trap 'rm -rf "$render_tmp"' EXIT
  render_env "$render_tmp"
}

render_run() { env -i "${render_env_vars[@]}" "$@"; }

render_out() {
  mkdir -p "$1"
  (cd "$1" && pwd)
}

render_check() {
  local rendered=$1 committed=$2 file pixels differ=0
  shift 2
  for file in "$@"; do
    if [ ! -f "$rendered/$file" ]; then
      echo "not rendered: $file"
      differ=1
    elif [ ! -f "$committed/$file" ]; then
      echo "not committed: $file"
      differ=1
    elif ! cmp -s "$rendered/$file" "$committed/$file"; then
      # compare prints the count of differing pixels on stderr and fails when there are any.
      pixels=$(compare -metric AE "$committed/$file" "$rendered/$file" null: 2>&1) || true
      echo "differs: $file (pixels apart: $pixels)"
      differ=1
    fi
  done
  if [ "$differ" -eq 0 ]; then
    echo "as committed: all $# files in $committed"
  fi
  return "$differ"
}
