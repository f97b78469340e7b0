#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from this build tree,
# installed with dpkg into a throw-away root (its own dpkg database, so the
# machine's is untouched and no root rights are needed), checked there, then
# removed again.
#
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb desktop-file-validate appstreamcli lintian ffprobe; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
[ -x "$build/pelmora" ] || fail "$build/pelmora is not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -D CPACK_OUTPUT_FILE_PREFIX="$work/out" \
   -D CPACK_PACKAGE_DIRECTORY="$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/pelmora_*.deb)
echo "package: $(basename "$deb")"

# What it needs from Debian, and what it leaves out.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libtk8.6 libtcl8.6 libcurl4 libpcre2-8-0 libutf8proc2 libssl3 zlib1g ffmpeg hicolor-icon-theme; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *nodejs* ]] || fail "Recommends lacks nodejs"
contents=$(dpkg-deb -c "$deb")
if [[ "${contents,,}" == *yt?dlp* ]]; then fail "the package carries yt-dlp"; fi

# lintian, pedantic and with its informational tags, finds nothing: the
# hardening of the build (fortified functions, BIND_NOW), the stripped
# binary, the dependencies; what does not apply outside Debian is overridden
# in the package itself, with its reason.
findings=$(lintian -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$findings" ] || fail "lintian -I --pedantic: $findings"

# A root of its own with an empty dpkg database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(env PATH="/usr/sbin:/sbin:$PATH" dpkg --root="$root" --force-not-root --force-depends
           --force-script-chrootless --log=/dev/null)
"${dpkg_root[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

[ -x "$root/usr/bin/pelmora" ] || fail "usr/bin/pelmora is missing"
missing_libs=$(ldd "$root/usr/bin/pelmora" | grep 'not found' || true)
[ -z "$missing_libs" ] || fail "unresolved libraries: $missing_libs"
desktop=$root/usr/share/applications/pelmora.desktop
# Not even a hint (one main category).
hints=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $hints"
[ -z "$hints" ] || fail "desktop-file-validate: $hints"
grep -qx 'StartupWMClass=Pelmora' "$desktop" || fail "StartupWMClass is not Pelmora"
grep -qx 'Exec=pelmora %U' "$desktop" || fail "Exec is not pelmora %U"
grep -qx 'Icon=pelmora' "$desktop" || fail "Icon is not pelmora"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
[ "$(basename "$metainfo")" = "$(basename "$metainfo" | tr A-Z a-z)" ] || fail "the AppStream id is not lower case"
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/pelmora.png
  [ -f "$icon" ] || fail "$icon is missing"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  got=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$icon")
  [ "$got" = "png,$size,$size" ] || fail "$icon: $got, expected png,$size,$size"
done
[ -f "$root/usr/share/doc/pelmora/copyright" ] || fail "no copyright file"

# Removing the package leaves none of its files behind.
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$')
"${dpkg_root[@]}" --purge pelmora >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
for f in $files; do
  [ ! -e "$root/$f" ] || fail "$f is left after removal"
done
[ ! -e "$root/usr/share/applications" ] || fail "usr/share/applications is left after removal"
echo "PASS"
