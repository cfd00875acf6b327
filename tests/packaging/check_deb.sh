#!/usr/bin/env bash
# Checks the Debian package that tools/package built: its file list and control fields, lintian,
# the desktop entry and metainfo validators, the man pages, the bash completion, the programs run
# from the unpacked package, and (as root) an installation into a throwaway root folder with dpkg:
# the postinst grants the capability, a purge leaves nothing behind.
# Usage: check_deb.sh DEB
set -uo pipefail
deb=$(realpath "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $*"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -n 's/^project(vyrconfig VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
id=org.vyrconfig.vyrconfig
# Wireshark's global Lua plugins lie in the multiarch library folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

step "file list (dpkg-deb -c)"
expected=(
    ./usr/bin/vyrconfig
    ./usr/bin/vyrctl
    ./usr/lib/vyrconfig/vyrsim
    ./usr/lib/$multiarch/wireshark/plugins/vyr.lua
    ./usr/share/applications/$id.desktop
    ./usr/share/bash-completion/completions/vyrctl
    ./usr/share/doc/vyrconfig/changelog.gz
    ./usr/share/doc/vyrconfig/copyright
    ./usr/share/doc/vyrconfig/json.md
    ./usr/share/icons/hicolor/scalable/apps/$id.svg
    ./usr/share/man/man1/vyrconfig.1.gz
    ./usr/share/man/man1/vyrctl.1.gz
    ./usr/share/man/man1/vyrsim.1.gz
    ./usr/share/metainfo/$id.metainfo.xml
)
for size in 16 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
echo "$listing"
# Files (no directories): path, mode and owner.
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files") >"$tmp/diff" ||
    fail "file list differs from the expected one (< expected, > packaged):"$'\n'"$(cat "$tmp/diff")"
[ -z "$(awk '$2 != "root/root" { print }' <<<"$listing")" ] || fail "files not owned by root/root"
for program in ./usr/bin/vyrconfig ./usr/bin/vyrctl ./usr/lib/vyrconfig/vyrsim; do
    grep -qE "^-rwxr-xr-x .* $program$" <<<"$listing" || fail "$program is not mode 0755"
done
[ -z "$(awk '$1 !~ /^d/ && $6 !~ /vyr(config|ctl|sim)$/ && $1 != "-rw-r--r--" { print }' <<<"$listing")" ] ||
    fail "data files not mode 0644"

step "control fields"
[ "$(dpkg-deb -f "$deb" Package)" = vyrconfig ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), expected $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6widgets6 libsodium23; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The programs have their own UDP socket and address type: Qt Network (and its Kerberos and proxy
# libraries) is not loaded at start.
! grep -qE "(^|, )libqt6network6( |,|$)" <<<"$depends" || fail "Depends names libqt6network6: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = libcap2-bin ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
dpkg-deb -e "$deb" "$tmp/control"
[ -x "$tmp/control/postinst" ] || fail "postinst is not executable"
sh -n "$tmp/control/postinst" || fail "postinst is no valid shell script"

step "lintian (no error)"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports an error"

step "unpacked (dpkg-deb -x)"
root="$tmp/unpacked"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"

step "desktop entry and metainfo validators"
desktop="$root/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not in the package"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, which is not in /usr/bin"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release note for $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo names another desktop entry"
for shot in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$src/docs/screenshots/$shot" ] || fail "the metainfo shows $shot, which docs/screenshots lacks"
done
changelog=$(zcat "$root/usr/share/doc/vyrconfig/changelog.gz")
[[ ${changelog%%$'\n'*} == "vyrconfig ($version) "* ]] ||
    fail "the changelog's newest entry is not $version"

step "programs run from the unpacked package"
export QT_QPA_PLATFORM=offscreen
for program in usr/bin/vyrctl usr/bin/vyrconfig usr/lib/vyrconfig/vyrsim; do
    name=$(basename "$program")
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$program" --version 2>&1)
    echo "$program --version: $out"
    [ "$out" = "$name $version" ] || fail "$program --version says '$out', expected '$name $version'"
done

step "Wireshark plugin"
if command -v tshark >/dev/null; then
    plugin=$root/usr/lib/$multiarch/wireshark/plugins/vyr.lua
    decoded=$(HOME=$tmp tshark -X "lua_script:$plugin" -r "$src/tests/wireshark/captures/config-3port.pcap" \
        -Y vyr.ports -T fields -e vyr.ports -e vyr.ModName 2>/dev/null | head -1)
    echo "the packaged plugin decodes a settings reply: $decoded"
    [ "$decoded" = $'3\tGate-3P' ] || fail "tshark with the packaged plugin: '$decoded', expected 3 ports of Gate-3P"
else
    echo "skipped: no tshark"
fi

step "man pages (man -l)"
for program in vyrctl vyrconfig vyrsim; do
    page="$root/usr/share/man/man1/$program.1.gz"
    text=$(MANWIDTH=100 man -l "$page" 2>"$tmp/man-err" | col -b)
    [ -s "$tmp/man-err" ] && fail "man -l $page warns: $(cat "$tmp/man-err")"
    grep -qE "^ +$program +- " <<<"$text" || fail "man -l $page: no NAME line for $program"
    echo "$program.1: $(wc -l <<<"$text") lines"
done
mkdir -p "$tmp/bin"
ln -s "$root/usr/bin/vyrctl" "$root/usr/bin/vyrconfig" "$root/usr/lib/vyrconfig/vyrsim" "$tmp/bin/"
bash "$src/tests/packaging/man_pages.sh" "$root/usr/share/man/man1" "$tmp/bin/vyrctl" "$tmp/bin/vyrconfig" \
    "$tmp/bin/vyrsim" || fail "the man pages do not match the programs' --help"

step "bash completion"
bash "$src/tests/packaging/completion.sh" "$root/usr/share/bash-completion/completions/vyrctl" "$root/usr/bin/vyrctl" ||
    fail "completion of the packaged vyrctl"

step "postinst without setcap"
out=$(PATH=/nonexistent /bin/sh "$tmp/control/postinst" configure 2>&1) || fail "postinst failed without setcap"
grep -qF "setcap cap_net_bind_service=+ep /usr/bin/vyrconfig /usr/bin/vyrctl" <<<"$out" ||
    fail "postinst without setcap does not say how to grant the capability: $out"

step "install, capability, purge (dpkg --root)"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root"
else
    instroot="$tmp/root"
    mkdir -p "$instroot/var/lib/dpkg/info" "$instroot/var/lib/dpkg/updates" "$instroot/var/log"
    touch "$instroot/var/lib/dpkg/status"
    dpkg=(dpkg --root="$instroot" --force-script-chrootless --force-depends --log=/dev/null)
    "${dpkg[@]}" --install "$deb" >"$tmp/install.log" 2>&1 || fail "dpkg --install: $(cat "$tmp/install.log")"
    if command -v getcap >/dev/null; then
        for program in vyrconfig vyrctl; do
            caps=$(getcap "$instroot/usr/bin/$program")
            echo "${caps#"$instroot"}"
            [[ $caps == *cap_net_bind_service* ]] ||
                fail "postinst did not grant cap_net_bind_service to $program: $(cat "$tmp/install.log")"
        done
        [ -z "$(getcap "$instroot/usr/lib/vyrconfig/vyrsim")" ] || fail "vyrsim got a capability"
    fi
    "${dpkg[@]}" --purge vyrconfig >"$tmp/purge.log" 2>&1 || fail "dpkg --purge: $(cat "$tmp/purge.log")"
    left=$(find "$instroot" -path "$instroot/var/lib/dpkg" -prune -o -mindepth 1 -not -type d -print)
    [ -z "$left" ] || fail "files left after the purge: $left"
    left=$(find "$instroot/usr" -mindepth 1 2>/dev/null)
    [ -z "$left" ] || fail "folders left after the purge: $left"
    echo "installed, then purged: nothing left"
fi

[ "$failures" -eq 0 ] || { echo "package check: $failures failure(s)" >&2; exit 1; }
echo "package check: ok"
