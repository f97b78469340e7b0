#!/usr/bin/env bash
# The portable Windows zip as a user gets it: made by CPack from this cross
# build, unpacked, checked, and Pelmora.exe started under Wine from another
# folder until its window shows; then "Установить yt-dlp" in its footer,
# against a local release server. Runs inside the Windows leg's X display and
# Wine prefix (scripts/test-windows).
#
#   windows_zip_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack python3 xdotool xprop import ffmpeg x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -n "${DISPLAY:-}" ] || fail "no X display (run through scripts/test-windows)"

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
(cd "$build" && cpack -G ZIP --config CPackConfig.cmake -D CPACK_OUTPUT_FILE_PREFIX="$work/out" \
   -D CPACK_PACKAGE_DIRECTORY="$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
zip=$(ls "$work"/out/Pelmora-*-windows-x64.zip)
echo "package: $(basename "$zip")"
mkdir "$work/unpacked"
python3 -m zipfile -e "$zip" "$work/unpacked"
folder=$(ls -d "$work"/unpacked/Pelmora-*)

for f in Pelmora.exe tcl86.dll tk86.dll lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl bin/README.txt; do
  [ -f "$folder/$f" ] || fail "$f is missing"
done
[ "$(ls "$folder/bin")" = README.txt ] || fail "bin/ holds more than README.txt: $(ls "$folder/bin")"
grep -q 'yt-dlp.exe, ffmpeg.exe и ffprobe.exe' "$folder/bin/README.txt" || fail "README.txt does not name the tools"
headers=$(x86_64-w64-mingw32-objdump -p "$folder/Pelmora.exe")
[[ "$headers" =~ Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\(Windows\ GUI\) ]] ||
  fail "Pelmora.exe is not a GUI-subsystem program"
# The painted icon at every size of the build's pelmora.ico, and the version
# information, are resources of the program.
python3 - "$folder/Pelmora.exe" "$build/icons/pelmora.ico" <<'PY' || fail "resources"
import struct, sys
exe = open(sys.argv[1], "rb").read()
ico = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    if ico[offset:offset + size] not in exe:
        sys.exit(f"icon image {i} of pelmora.ico is not in the program")
for text in ("OriginalFilename", "Pelmora.exe", "ProductVersion"):
    if text.encode("utf-16-le") not in exe:
        sys.exit(f"no version information ({text})")
PY

# Started from an unrelated folder, as a desktop shortcut or a double click may do.
mkdir "$work/elsewhere"
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=-all
(cd "$work/elsewhere" && exec wine "$folder/Pelmora.exe" >"$work/wine.log" 2>&1) &
pid=$!
# Wine gives the window the process id of the wine command, which exec keeps:
# no other test's Pelmora is taken for this one.
window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$pid" --name '^Pelmora$' | head -1) ||
  { cat "$work/wine.log"; fail "no window within 120 s"; }
read -r width height < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd' ')
if [ "$width" -lt 600 ] || [ "$height" -lt 400 ]; then fail "window of ${width}x${height}"; fi
# The window's icon, which the task bar shows too, is the painted logo: its
# 32-pixel image has exactly the pixels of the 32-pixel image in pelmora.ico.
xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon.txt"
ffmpeg -v error -i "$build/icons/pelmora.ico" -map 0:3 -f rawvideo -pix_fmt rgba "$work/logo32.rgba"
python3 - "$work/icon.txt" "$work/logo32.rgba" <<'PY' || fail "window icon"
import sys
text = open(sys.argv[1]).read()
if "=" not in text:
    sys.exit("the window has no _NET_WM_ICON")
values = [int(v) for v in text.split("=", 1)[1].replace(" ", "").split(",")]
logo = open(sys.argv[2], "rb").read()
i = 0
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    if (w, h) == (32, 32):
        argb = values[i + 2:i + 2 + w * h]
        rgba = b"".join(bytes(((c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24)) for c in argb)
        sys.exit(0 if rgba == logo else "the 32-pixel window icon is not the logo")
    i += 2 + w * h
sys.exit("no 32-pixel window icon")
PY
# A screenshot once the screen has stopped changing, kept for people to look at.
shot() {
  local previous="" current
  for _ in $(seq 50); do
    current=$(import -window root rgb:- | md5sum)
    [ "$current" = "$previous" ] && break
    previous=$current
    sleep 0.3
  done
  import -window root "$build/tests/$1" 2>/dev/null || true
}
shot windows_zip.png

# No yt-dlp comes with the zip: the footer offers "Установить yt-dlp", which
# fetches it from a local release server and checks it against the release's
# checksums. The program is the tests' stand-in, which answers --version.
[ -f "$build/tests/ytdlp_update_standin.exe" ] || fail "the stand-in yt-dlp is not built"
mkdir -p "$work/releases/latest/download"
cp "$build/tests/ytdlp_update_standin.exe" "$work/releases/latest/download/yt-dlp.exe"
(cd "$work/releases/latest/download" && sha256sum yt-dlp.exe >SHA2-256SUMS)
printf '{"root": "%s", "lifetime": 280}\n' "$work/releases" >"$work/server.json"
python3 "$(dirname "$0")/../support/http_server.py" "$work/server.json" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the release server did not start"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
(cd "$work/elsewhere" &&
  PELMORA_YTDLP_RELEASES="http://127.0.0.1:$(head -1 "$work/port")" exec wine "$folder/Pelmora.exe" \
    >"$work/wine2.log" 2>&1) &
pid=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$pid" --name '^Pelmora$' | head -1) ||
  { cat "$work/wine2.log"; fail "no window within 120 s the second time"; }
read -r width height < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd' ')
# The button sits at the right end of the footer.
installed="$folder/bin/yt-dlp.exe"
footer() { import -window "$window" -crop "${width}x45+0+$((height - 45))" rgb:- | md5sum; }
for _ in $(seq 50); do
  before=$(footer)
  sleep 0.3
  [ "$(footer)" = "$before" ] && break
done
for _ in $(seq 20); do
  xdotool mousemove --window "$window" $((width - 85)) $((height - 29)) click 1
  for _ in $(seq 50); do [ -f "$installed" ] && break; sleep 0.2; done
  [ -f "$installed" ] && break
done
kill "$server" 2>/dev/null || true
[ -f "$installed" ] || { cat "$work/wine2.log"; fail "no yt-dlp.exe in bin/ after Установить yt-dlp"; }
cmp -s "$installed" "$build/tests/ytdlp_update_standin.exe" || fail "the installed yt-dlp.exe is not the release's"
# The footer then names the version and offers the update instead.
for _ in $(seq 100); do [ "$(footer)" != "$before" ] && break; sleep 0.3; done
[ "$(footer)" != "$before" ] || fail "the footer did not change after the installation"
shot windows_zip_installed.png
echo "PASS"
