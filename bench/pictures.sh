# The benchmark pictures, made once per build tree: sourced by the benchmark scripts.
#   make_bench_pictures BUILD_DIR   sets magick, data, width, height, photo_jpg, photo_png,
#                                   photo_tif, photo_webp, small_png and palette, and makes what is
#                                   missing
make_bench_pictures() {
  # Debian's ImageMagick 6 by its own name: a "convert" earlier on PATH may be something else.
  magick=/usr/bin/convert-im6.q16
  [[ -x "$magick" ]] || { echo "ImageMagick 6 ($magick) is missing: scripts/install-deps.sh --bench" >&2; exit 2; }
  command -v vips >/dev/null || { echo "libvips' vips is missing: scripts/install-deps.sh --bench" >&2; exit 2; }
  width=6000
  height=4000
  data=$1/bench-data
  mkdir -p "$data"
  photo_jpg=$data/photo-${width}x${height}.jpg
  photo_png=$data/photo-${width}x${height}.png
  photo_tif=$data/photo-${width}x${height}.tif
  photo_webp=$data/photo-${width}x${height}.webp
  small_png=$data/photo-320x144.png
  palette=$data/palette.ppm
  if [[ ! -f "$photo_jpg" || ! -f "$photo_png" || ! -f "$small_png" ]]; then
    echo "Making the test pictures in $data (a minute or two) ..."
    # A fractal plasma with a fixed seed: smooth regions and fine detail, like a photo.
    "$magick" -seed 1 -size ${width}x${height} plasma:fractal -depth 8 "$data/photo.ppm"
    "$magick" "$data/photo.ppm" -quality 90 "$photo_jpg"
    "$magick" "$data/photo.ppm" "$photo_png"
    "$magick" "$data/photo.ppm" -gravity center -crop 20:9 +repage -resize '320x144!' "$small_png"
    rm -f "$data/photo.ppm"
  fi
  # The same photo as an uncompressed TIFF in strips and as a lossy WebP.
  [[ -f "$photo_tif" ]] || vips copy "$photo_png" "$photo_tif"
  [[ -f "$photo_webp" ]] || vips copy "$photo_png" "$photo_webp[Q=90]"
}
