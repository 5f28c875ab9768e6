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
#
# The font set-up knows two files and nothing else: DejaVu Sans and DejaVu Sans Bold of the
# package fonts-dejavu-core, which scripts/setup.sh installs. The system's and the user's own
# font configuration is not read, and the glyphs are drawn unhinted, in grey levels.
#
# What still shapes the pictures is the versions of the Debian packages that draw them (Qt 6,
# FreeType, librsvg with cairo, pango and pixman, ImageMagick, the DejaVu fonts, zlib, Python
# 3): a machine set up from other package versions may differ in single pixels. The processor
# does not count, though Qt and pixman pick SIMD variants of their drawing code by its
# features: these pictures came out the same with Qt held to plain SSE2 and with pixman held
# to its generic code (PIXMAN_DISABLE). Qt 6.4's own switch for that, QT_NO_CPU_FEATURE,
# matches no feature name, so it cannot be pinned from here.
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
