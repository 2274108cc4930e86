#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop gets:
# the window's program and the command-line program in bin, each answering
# --version, their manual pages, kavor-cli's bash completion, the menu entry,
# icon and metainfo, each valid, the changelog and the copyright file, and a
# menu entry that starts the program in the user's data folder for it.
#   check-install.sh CMAKE BUILD_DIR APP_ID VERSION
set -euo pipefail
cmake=$1 build=$2 app_id=$3 version=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/checks.sh"

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
for f in bin/kavor-config libexec/kavor-config/menu-launcher \
         "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for f in bin/kavor-config libexec/kavor-config/menu-launcher; do
    [ -x "$prefix/$f" ] || fail "$f not executable"
done
for program in kavor-config kavor-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program not installed or not executable"
    kind=$(file -b "$prefix/bin/$program")
    [[ $kind == ELF* ]] || fail "bin/$program is no program: $kind"
done
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "kavor-cli kavor-config " ] \
    || fail "bin holds more than the two programs: $(ls "$prefix/bin" | tr '\n' ' ')"
# --version needs no display.
for program in kavor-config kavor-cli; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version) \
        || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version says: $said"
done

# The manual pages, compressed, that man shows without a warning and whose
# NAME section apropos reads.
for page in kavor-cli kavor-config; do
    check_man_page "$prefix/share/man/man1/$page.1.gz" "$page" "$version"
done

# kavor-cli's completion, where bash-completion looks for it, registered
# for kavor-cli when bash-completion loads it.
check_completion "$prefix/share/bash-completion/completions/kavor-cli"

for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$icon" ] || fail "no ${size} px icon"
    kind=$(file -b "$icon")
    [[ $kind == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "${size} px icon is $kind"
done

check_package_docs "$prefix/share/doc/kavor-config" "$version"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Pedantic: not even a hint. appstreamcli prints its findings and a
# summary; they are kept and shown when it fails.
validation=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $validation"
[[ $validation != *"pedantic:"* && $validation != *"info:"* ]] || fail "appstreamcli validate --pedantic: $validation"
# The metainfo's newest release is this version, as the changelog says.
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "the metainfo's newest release is ${release:-none}, not $version"

value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Icon)" = "$app_id" ] || fail "Icon=$(value Icon)"
[ "$(value 'Name\[cs\]')" != "" ] && [ "$(value 'Comment\[cs\]')" != "" ] || fail "no Czech name or comment"
[ "$(value TryExec)" = "$prefix/bin/kavor-config" ] || fail "TryExec=$(value TryExec)"
# Exec holds one quoted path: the launcher installed under this prefix.
launcher=$(value Exec | sed 's/^"\(.*\)"$/\1/')
[ "$launcher" = "$prefix/libexec/kavor-config/menu-launcher" ] || fail "Exec=$(value Exec)"

# Started through the menu entry, the program runs in its data folder. A
# stand-in for the program records where it was started and makes its
# Files folder there, as the program does.
cat >"$prefix/bin/kavor-config" <<'STUB'
#!/bin/sh
pwd >"$STARTED_IN"
mkdir -p Files
STUB

# name | XDG_DATA_HOME (- for unset) | data folder expected, under $work
cases='
xdg-unset          | -            | home/.local/share/kavor-config
xdg-set            | xdg          | xdg/kavor-config
xdg-relative       | relative/dir | home/.local/share/kavor-config
folder-exists      | existing     | existing/kavor-config
'
mkdir -p "$work/existing/kavor-config/Files"
echo "kept" >"$work/existing/kavor-config/Files/_config.ini"
while IFS='|' read -r name xdg expected; do
    name=$(echo $name) xdg=$(echo $xdg) expected=$(echo $expected)
    [ -n "$name" ] || continue
    home=$work/home-$name
    mkdir -p "$home" "$work/desk-$name"
    [ "$xdg" = - ] && xdg_env=(-u XDG_DATA_HOME) || {
        case $xdg in /*|relative/*) xdg_value=$xdg ;; *) xdg_value=$work/$xdg ;; esac
        xdg_env=("XDG_DATA_HOME=$xdg_value")
    }
    expected=${expected/#home/home-$name}
    # The desktop starts programs in some folder of its own.
    (cd "$work/desk-$name" && env "${xdg_env[@]}" HOME="$home" STARTED_IN="$work/started-$name" "$launcher") \
        || fail "$name: the launcher failed"
    [ "$(cat "$work/started-$name")" = "$work/$expected" ] \
        || fail "$name: started in $(cat "$work/started-$name"), not $work/$expected"
    [ -d "$work/$expected/Files" ] || fail "$name: no Files in the data folder"
    [ ! -e "$home/Files" ] && [ ! -e "$work/desk-$name/Files" ] || fail "$name: Files left outside the data folder"
done <<<"$cases"
[ "$(cat "$work/existing/kavor-config/Files/_config.ini")" = kept ] || fail "an existing data folder was not kept"

echo "installed files valid; the menu entry starts the program in its data folder"
