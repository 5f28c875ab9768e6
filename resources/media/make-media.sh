#!/usr/bin/env bash
# Makes the sample media that a new layout finds by default (data/1.bmp, data/1.avi), a
# JPEG picture, all showing the program's name on a colour gradient, and short videos in
# the other containers the player plays.
# Needs ImageMagick (convert) and ffmpeg with its freetype text filter.
set -euo pipefail
cd "$(dirname "$0")"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Still pictures: a diagonal blue-to-orange gradient with large white lettering.
picture() {  # output size pointsize
    convert -size "$2" -define gradient:direction=southeast gradient:'#1e5aa8-#f0a030' \
        -font "$font" -pointsize "$3" -fill white -stroke '#00000080' -strokewidth 2 \
        -gravity center -annotate +0+0 'Plakatix' "$1"
}
picture BMP3:1.bmp 320x240 56
picture picture.jpg 640x480 110
convert picture.jpg -quality 85 -interlace none -sampling-factor 2x2 picture.jpg

# One second of video, 320x240 at 25 frames per second, Motion-JPEG in AVI: a moving
# gradient, the name, and the frame number, so that every pass of a loop can be seen.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "gradients=s=320x240:r=25:d=1:c0=0x1e5aa8:c1=0xf0a030:speed=0.05:seed=7" \
    -vf "drawtext=fontfile=$font:text=Plakatix:fontsize=52:fontcolor=white:borderw=2:x=(w-tw)/2:y=(h-th)/2-20,\
drawtext=fontfile=$font:text='%{frame_num}':start_number=1:fontsize=28:fontcolor=white:x=(w-tw)/2:y=h-50,format=yuvj420p" \
    -frames:v 25 -c:v mjpeg -q:v 6 -an 1.avi

# The same second in the other containers a layout may name, each in a size of its own
# that none of them declares where the AVI header would: H.264 in MP4 at 256x144 and
# MPEG-4 in Matroska at 200x150.
clip() {  # output size codec options...
    local out=$1 size=$2
    shift 2
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "gradients=s=$size:r=25:d=1:c0=0x1e5aa8:c1=0xf0a030:speed=0.05:seed=7" \
        -vf "drawtext=fontfile=$font:text='%{frame_num}':start_number=1:fontsize=28:fontcolor=white:x=(w-tw)/2:y=(h-th)/2,format=yuv420p" \
        -frames:v 25 -an "$@" "$out"
}
clip sample-h264.mp4 256x144 -c:v libx264 -profile:v baseline -preset veryslow -crf 30 -movflags +faststart
clip sample-mpeg4.mkv 200x150 -c:v mpeg4 -q:v 8

ls -l 1.bmp picture.jpg 1.avi sample-h264.mp4 sample-mpeg4.mkv
