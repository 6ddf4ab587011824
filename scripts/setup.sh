#!/usr/bin/env bash
# Installs what Tobrask needs on Debian 12: the packages of debian-packages.txt and the default
# database server. Idempotent and quick when everything is already present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps_dir=${1:?directory for the database server}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

mapfile -t wanted < <(grep -v '^[[:space:]]*#' "$here/debian-packages.txt" | sed '/^[[:space:]]*$/d')
missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

if ! command -v go >/dev/null 2>&1; then
    for candidate in /usr/local/go/bin /usr/lib/go/bin; do
        [ -x "$candidate/go" ] && PATH="$candidate:$PATH"
    done
fi
if ! command -v go >/dev/null 2>&1; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends golang-go
fi
"$here/install-ferretdb.sh" "$deps_dir" >/dev/null

# Debian's Chromium stands in for Chrome for Testing in the user's workspace (the one named in the
# settings file, else ~/tobrask), unless a real browser was put there.
workspace=$(/usr/bin/python3 - <<'PY' 2>/dev/null || true
import json, os
path = os.path.expanduser("~/.tobrask/setting.json")
try:
    print(json.load(open(path, encoding="utf-8"))["workspace"])
except Exception:
    print(os.path.expanduser("~/tobrask"))
PY
)
browser="${workspace:-$HOME/tobrask}/chrome-linux64/chrome"
if [ -x /usr/bin/chromium ] && { [ -L "$browser" ] || [ ! -e "$browser" ]; }; then
    mkdir -p "$(dirname "$browser")"
    ln -sfn /usr/bin/chromium "$browser"
fi
