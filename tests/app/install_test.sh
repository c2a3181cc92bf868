#!/usr/bin/env bash
# Installs the game into a temporary prefix and builds its Debian package, then runs each copy
# from another folder: both must find their own data (share/arena) without --data.
set -uo pipefail
export ARENA_DISCOVERY_BROADCAST=127.255.255.255
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Runs an installed executable from an unrelated folder and checks which catalogue it loaded.
run_installed() {
    local arena="$1" data="$2" what="$3"
    mkdir -p "$work/elsewhere"
    (cd "$work/elsewhere" && "$arena" --headless --quit-after 1 --prefs "$work/prefs" --log-file "$work/$what.log") \
        >"$work/$what.out" 2>&1 || fail "$what: exited $?: $(cat "$work/$what.out")"
    grep -q "\[info\] Loaded level catalogue $data/TextData/Map.txt: 35 levels" "$work/$what.log" ||
        fail "$what: did not load its own catalogue: $(grep catalogue "$work/$what.log")"
    grep -q '\[error\]' "$work/$what.log" && fail "$what: errors: $(grep error "$work/$what.log")"
    return 0
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" 2>&1 || fail "install: $(cat "$work/install.out")"
for file in bin/arena share/arena/TextData/Map.txt share/applications/arena.desktop \
    share/icons/hicolor/scalable/apps/arena.svg; do
    [ -f "$work/prefix/$file" ] || fail "install left out $file"
done
grep -q '^Exec=arena$' "$work/prefix/share/applications/arena.desktop" || fail "desktop entry does not start arena"
run_installed "$work/prefix/bin/arena" "$work/prefix/share/arena" prefix

(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.out" 2>&1 || fail "cpack: $(cat "$work/cpack.out")"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package built: $(cat "$work/cpack.out")"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/arena ./usr/share/arena/TextData/Map.txt ./usr/share/applications/arena.desktop; do
    grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libenet libopenal libbullet fonts-wqy-microhei; do
    grep -q "$library" <<<"$depends" || fail "package does not depend on $library: $depends"
done
dpkg-deb -x "$deb" "$work/root" || fail "cannot unpack $deb"
run_installed "$work/root/usr/bin/arena" "$work/root/usr/share/arena" package
echo "install checks passed: $(basename "$deb"), depends on $depends"
