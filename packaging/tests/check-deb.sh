#!/usr/bin/env bash
# Builds the Debian package from the build and checks it: its dependencies
# name the Qt 6 runtime libraries and no development package, and it holds
# both programs, their compressed manual pages, kavor-cli's bash completion,
# the menu entry, launcher, icons and metainfo, the changelog and the
# copyright file for /usr, with no trace of the folder it was put together
# in.
#   check-deb.sh CPACK BUILD_DIR APP_ID VERSION
set -euo pipefail
cpack=$1 build=$2 app_id=$3 version=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/checks.sh"

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/kavor-config_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one kavor-config_*.deb, found: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "kavor-config_${version}-1_$(dpkg --print-architecture).deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kavor-config ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
# Each field is read into a variable before it is matched: a producer piped
# into grep -q can die of SIGPIPE when grep stops early, failing the check.
maintainer=$(field Maintainer)
[[ $maintainer == *"<"*@*">"* ]] || fail "Maintainer: $maintainer"
description=$(field Description)
[[ $description == *dialout* ]] || fail "the description does not mention the dialout group"

# Dependencies, one package name each.
depends=$(field Depends)
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sort -u)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 fonts-liberation; do
    grep -qx "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
if grep -E -- '-dev$' <<<"$names"; then fail "Depends names a development package: $depends"; fi
# Every dependency is a real package: the build machine has each of them
# installed, since the libraries were found there.
for name in $names; do
    dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which is no installed package"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kavor-config usr/libexec/kavor-config/menu-launcher \
         "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
         "usr/share/icons/hicolor/16x16/apps/$app_id.png" "usr/share/icons/hicolor/256x256/apps/$app_id.png"; do
    [ -f "$root/$f" ] || fail "$f not in the package"
done
[ "$(ls "$root/usr/bin" | tr '\n' ' ')" = "kavor-cli kavor-config " ] \
    || fail "usr/bin holds more than the two programs: $(ls "$root/usr/bin" | tr '\n' ' ')"
# The manual pages compressed, as Debian keeps them, and kavor-cli's
# completion where bash-completion finds it.
[ "$(ls "$root/usr/share/man/man1" | tr '\n' ' ')" = "kavor-cli.1.gz kavor-config.1.gz " ] \
    || fail "usr/share/man/man1 holds: $(ls "$root/usr/share/man/man1" | tr '\n' ' ')"
for page in kavor-cli kavor-config; do
    check_man_page "$root/usr/share/man/man1/$page.1.gz" "$page" "$version"
done
check_completion "$root/usr/share/bash-completion/completions/kavor-cli"
check_package_docs "$root/usr/share/doc/kavor-config" "$version"
[ "$(ls "$root/usr/share/doc/kavor-config" | tr '\n' ' ')" = "changelog.gz copyright " ] \
    || fail "usr/share/doc/kavor-config holds: $(ls "$root/usr/share/doc/kavor-config" | tr '\n' ' ')"
for program in kavor-config kavor-cli; do
    kind=$(file -b "$root/usr/bin/$program")
    [[ $kind == ELF*stripped* && $kind != *"not stripped"* ]] || fail "$program is not stripped: $kind"
done

# The entry and the launcher name the installed places, not the build's.
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec="/usr/libexec/kavor-config/menu-launcher"' "$desktop" || fail "$(grep ^Exec= "$desktop")"
grep -qx 'exec "/usr/bin/kavor-config"' "$root/usr/libexec/kavor-config/menu-launcher" \
    || fail "the launcher does not start /usr/bin/kavor-config"
if grep -rlF -e "$work" -e "$build" -e _CPack_Packages "$root"; then fail "files name the build or staging folder"; fi

echo "$(basename "$deb"): Depends: $depends"
