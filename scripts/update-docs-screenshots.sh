#!/usr/bin/env bash
# Copies the README's pictures from the GUI tests' screenshots (run `make test` first) into docs/.
set -euo pipefail
build=${1:-build}
shots="$build/screenshots"
pictures=(window-download window-search window-export window-setting window-help
          search-frame-qa comment-window export-confirm-dialog export-progress-window splash)
mkdir -p docs/screenshots/2x
for name in "${pictures[@]}"; do
    cp "$shots/$name.png" "docs/screenshots/$name.png"
    cp "$shots/2x/$name.png" "docs/screenshots/2x/$name.png"
done
echo "updated ${#pictures[@]} pictures at 1x and 2x in docs/screenshots"
