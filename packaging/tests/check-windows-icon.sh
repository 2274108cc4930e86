#!/usr/bin/env bash
# Draws the Windows programs' icon file with the icon renderer, as the
# Windows build does, and checks it: an icon file with one image of each
# size, 32 bits a pixel, the small ones as bitmaps and the 256-pixel one as
# PNG, its directory matching its images byte for byte; and the programs'
# resource script, written by CMake from the same template as the Windows
# build's, compiles with MinGW-w64's resource compiler into a resource that
# holds the icon, which a Windows program linked with it then carries.
#   check-windows-icon.sh RENDERER DIR SIZE...
# DIR holds the resource script kavor-config.rc, which names DIR/kavor-config.ico.
set -euo pipefail
renderer=$1 dir=$2
shift 2
sizes=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

ico=$dir/kavor-config.ico
rm -f "$ico"
QT_QPA_PLATFORM=offscreen "$renderer" --ico "$ico" "${sizes[@]}" || fail "the renderer failed"
[ -s "$ico" ] || fail "no $ico"

# What file(1) makes of it: an icon with as many images as sizes (it
# describes only the first ones).
kind=$(file -b "$ico")
[[ $kind == "MS Windows icon resource - ${#sizes[@]} icons, ${sizes[0]}x${sizes[0]}, 32 bits/pixel"* ]] \
    || fail "file says: $kind"

# The directory, read byte by byte: each entry's size, and its image lying
# right after the one before, the last ending with the file.
u16() { od -An -tu2 -j "$1" -N2 "$ico" | tr -d ' '; }
u32() { od -An -tu4 -j "$1" -N4 "$ico" | tr -d ' '; }
u8() { od -An -tu1 -j "$1" -N1 "$ico" | tr -d ' '; }
[ "$(u16 0)" = 0 ] && [ "$(u16 2)" = 1 ] || fail "no icon header"
[ "$(u16 4)" = ${#sizes[@]} ] || fail "the header counts $(u16 4) images"
next=$((6 + 16 * ${#sizes[@]}))
for i in "${!sizes[@]}"; do
    entry=$((6 + 16 * i)) size=${sizes[$i]}
    [ "$(u8 "$entry")" = $((size % 256)) ] || fail "entry $i is $(u8 "$entry") px wide, not $size"
    [ "$(u16 $((entry + 6)))" = 32 ] || fail "entry $i has $(u16 $((entry + 6))) bits a pixel"
    [ "$(u32 $((entry + 12)))" = "$next" ] || fail "entry $i starts at $(u32 $((entry + 12))), not $next"
    bytes=$(u32 $((entry + 8)))
    if [ "$size" -lt 256 ]; then
        # A bitmap: its header, the colours and the mask, one bit a pixel in
        # rows of whole 32-bit words.
        [ "$bytes" = $((40 + size * size * 4 + (size + 31) / 32 * 4 * size)) ] \
            || fail "the ${size} px bitmap has $bytes bytes"
        [ "$(u32 $((next + 4)))" = "$size" ] && [ "$(u32 $((next + 8)))" = $((2 * size)) ] \
            || fail "the ${size} px bitmap's header says another size"
    else
        png=$(dd if="$ico" bs=1 skip="$next" count="$bytes" status=none | file -b -)
        [[ $png == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "the ${size} px image is $png"
    fi
    next=$((next + bytes))
done
[ "$(stat -c %s "$ico")" = "$next" ] || fail "the file has $(stat -c %s "$ico") bytes, its directory $next"

# The resource script compiles, and its resource holds an icon group and
# an icon image for each size.
windres=x86_64-w64-mingw32-windres
command -v "$windres" >/dev/null || fail "$windres is missing (binutils-mingw-w64-x86-64)"
"$windres" "$dir/kavor-config.rc" -O res -o "$dir/kavor-config.res" || fail "windres cannot compile the resource script"
"$windres" "$dir/kavor-config.res" -O rc -o "$dir/kavor-config.res.rc" || fail "windres cannot read back the resource"
listing=$(cat "$dir/kavor-config.res.rc")
groups=$(grep -c '^"IDI_ICON1" 14 /\* RT_GROUP_ICON \*/' <<<"$listing" || true)
[ "$groups" = 1 ] || fail "the resource holds $groups icon groups named IDI_ICON1"
images=$(grep -Ec '^[0-9]+ 3 /\* RT_ICON \*/' <<<"$listing" || true)
[ "$images" = ${#sizes[@]} ] || fail "the resource holds $images icon images"
grep -q 'VALUE "ProductName", "Kavor Config"' <<<"$listing" || fail "the version resource is missing"

# A program linked with it carries in its resource section the icon images
# (type 3), the icon group IDI_ICON1 (type 14) and the version (type 16).
cxx=x86_64-w64-mingw32-g++
command -v "$cxx" >/dev/null || fail "$cxx is missing (g++-mingw-w64-x86-64-posix)"
"$windres" "$dir/kavor-config.rc" -O coff -o "$dir/kavor-config.res.o" || fail "windres cannot make an object"
echo 'int main() { return 0; }' >"$dir/main.cpp"
"$cxx" "$dir/main.cpp" "$dir/kavor-config.res.o" -o "$dir/program.exe" || fail "a program cannot be linked with it"
sections=$(x86_64-w64-mingw32-objdump -p "$dir/program.exe")
# The types are the entries of the directory's first level: after their
# offset, three spaces.
types=$(sed -n 's/^[0-9a-f]*   Entry: ID: 0x\([0-9a-f]*\), Value: .*/\1/p' <<<"$sections" | tr '\n' ' ')
[ "$types" = "000003 00000e 000010 " ] || fail "the program's resource types are: $types"
[[ $sections == *"]: IDI_ICON1, Value:"* ]] || fail "the program's resources hold no icon group IDI_ICON1"

echo "$(basename "$ico"): $kind; the resource script compiles"
