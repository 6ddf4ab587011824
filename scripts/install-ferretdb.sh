#!/usr/bin/env bash
# Builds FerretDB, the default database server, from the Go module proxy into $1 (a directory).
# Its published module lacks the generated version file that the program insists on at start, so it is
# built from a copy of the module with that file written in.
set -euo pipefail
version=v1.24.2
dest=${1:?destination directory}
[ -x "$dest/ferretdb" ] && "$dest/ferretdb" --version 2>/dev/null | grep -qx "version: $version" && exit 0

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
src=$(GOFLAGS=-mod=mod go mod download -json "github.com/FerretDB/FerretDB@$version" |
      sed -n 's/^[[:space:]]*"Dir": "\(.*\)",$/\1/p')
[ -d "$src" ] || { echo "FerretDB $version could not be downloaded" >&2; exit 1; }
cp -r "$src" build && chmod -R u+w build
echo "$version" > build/build/version/version.txt
cd build
mkdir -p "$dest"
if ! GOFLAGS=-mod=mod go build -o "$dest/ferretdb" ./cmd/ferretdb 2>"$work/err"; then
    # Newer Go refuses some old dependencies' go:linkname uses unless told not to check them.
    GOFLAGS=-mod=mod go build -ldflags=-checklinkname=0 -o "$dest/ferretdb" ./cmd/ferretdb
fi
"$dest/ferretdb" --version | head -1
