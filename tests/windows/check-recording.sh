#!/usr/bin/env bash
# Reads a recording with FFmpeg's tools: it must have one video stream of the given picture
# size, a length within a second of the milliseconds recorded, and at least five different
# pictures.
# Usage: tests/windows/check-recording.sh <file> <width> <height> <milliseconds recorded>
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 <file> <width> <height> <milliseconds>" >&2; exit 2; }
file=$1 width=$2 height=$3 recorded=$4

size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$file")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
# framemd5 lines: stream, dts, pts, duration, size, hash; "#" lines are its header.
pictures=$(ffmpeg -v error -i "$file" -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}' | sort -u | wc -l)

failed=0
echo "check-recording: $size, ${duration}s for ${recorded}ms recorded, $pictures different pictures"
if [ "$size" != "${width}x${height}" ]; then
    echo "check-recording: the pictures are $size instead of ${width}x${height}"
    failed=1
fi
if ! awk -v d="$duration" -v r="$recorded" 'BEGIN { x = d * 1000 - r; exit !(x < 1000 && x > -1000) }'; then
    echo "check-recording: ${duration}s is not within a second of ${recorded}ms"
    failed=1
fi
if [ "$pictures" -lt 5 ]; then
    echo "check-recording: only $pictures different pictures"
    failed=1
fi
exit "$failed"
