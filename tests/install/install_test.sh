#!/usr/bin/env bash
# Installs the build in $1 into a temporary prefix, moves the installed tree elsewhere (so nothing can
# come from the build or a fixed path), and starts the installed program offscreen with a fresh home
# until its main window has shown its first frame.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/moved"
prefix="$work/moved"

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/tobrask lib/tobrask/tobrask lib/tobrask/bin/mongod lib/tobrask/bin/ferretdb \
         lib/tobrask/resource/img/logo.jpg lib/tobrask/resource/font/SimSun.ttf \
         lib/tobrask/resource/manual/index.html share/applications/tobrask.desktop \
         share/icons/hicolor/512x512/apps/tobrask.png; do
    [[ -e "$prefix/$f" ]] || fail "$f is not installed"
done
[[ "$(readlink "$prefix/bin/tobrask")" == ../lib/tobrask/tobrask ]] || fail "bin/tobrask is not the relative link"
[[ "$(readlink "$prefix/lib/tobrask/bin/chromedriver")" == /usr/bin/chromedriver ]] || fail "no driver link"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/tobrask.desktop" || fail "the desktop entry is invalid"
fi

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$work/home"
HOME="$work/home" TOBRASK_DB_PORT="$port" TOBRASK_STARTUP_PROBE="$work/shown" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$prefix/bin/tobrask" >"$work/out" 2>&1 || { cat "$work/out"; fail "the installed program failed"; }
[[ -s "$work/shown" ]] || fail "the main window was never shown"
log="$work/home/tobrask/log/app.log"
grep -q "正在启动数据库" "$log" || fail "the database was not started"
grep -q "数据库已停止" "$log" || fail "the database was not stopped"
grep -q "Listening on TCP 127.0.0.1:$port" "$work/home/tobrask/log/db.log" || fail "the server did not listen on $port"
echo "installed program showed its main window after $(cat "$work/shown") ms"
