#!/usr/bin/env bash
# Formats the C++ sources in the style of .clang-format, with clang-format 14
# (Debian 12's; another version formats some constructs differently):
#   scripts/format.sh           reformats every source in place
#   scripts/format.sh --check   changes nothing; lists the sources that are
#                               not formatted and fails when there is one
# The sources are the project's .cpp and .h files as git knows them: those
# it tracks and the new ones it does not ignore (build folders are ignored).
set -euo pipefail
cd "$(dirname "$0")/.."

case $#:${1:-} in
0:) check=false ;;
1:--check) check=true ;;
*)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

formatter=
for candidate in clang-format-14 clang-format; do
    command -v "$candidate" >/dev/null || continue
    version=$("$candidate" --version)
    if [[ $version =~ clang-format\ version\ 14\. ]]; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "$0: clang-format 14 is missing (scripts/deps.sh test installs clang-format-14)" >&2
    exit 2
fi

# A tracked file deleted in the working tree is not a source any more.
sources=()
while IFS= read -r -d '' f; do
    [ -f "$f" ] && sources+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | LC_ALL=C sort -zu)
style=(--style=file:.clang-format --fallback-style=none)

if ! $check; then
    "$formatter" "${style[@]}" -i "${sources[@]}"
    exit 0
fi

# The check formats copies in a scratch folder and compares them with the
# sources.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp .clang-format "$scratch"/
cp --parents "${sources[@]}" "$scratch"/
(cd "$scratch" && "$formatter" "${style[@]}" -i "${sources[@]}")
unformatted=0
for f in "${sources[@]}"; do
    if ! cmp -s "$f" "$scratch/$f"; then
        echo "$f"
        unformatted=$((unformatted + 1))
    fi
done
if [ "$unformatted" -gt 0 ]; then
    echo "$0: $unformatted of ${#sources[@]} sources are not formatted; scripts/format.sh formats them" >&2
    exit 1
fi
echo "format: all ${#sources[@]} sources formatted"
