# Checks that check-install.sh and check-deb.sh share; sourced by both, after
# they define fail.

# check_man_page FILE PROGRAM VERSION: a page compressed with gzip, which man
# shows without a warning, whose NAME section apropos reads, and whose header
# names the program's version.
check_man_page() {
    local file=$1 program=$2 version=$3 warnings text
    [ -f "$file" ] || fail "$file not there"
    gzip -t "$file" || fail "$file is not compressed with gzip"
    # man says its warnings on standard error: they are kept in a variable
    # and must be none.
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man cannot show $file: $warnings"
    [ -z "$warnings" ] || fail "man warns about $file: $warnings"
    lexgrog "$file" >/dev/null || fail "apropos cannot read the NAME section of $file"
    text=$(gzip -dc "$file")
    [[ $text == *$'\n'".TH ${program^^} 1 "*"\"$program $version\""* ]] || fail "$file does not name $program $version"
}

# check_completion FILE: valid bash that, loaded as bash-completion loads it,
# registers its function for kavor-cli.
check_completion() {
    local file=$1 registered
    [ -f "$file" ] || fail "$file not there"
    bash -n "$file" || fail "$file is no valid bash"
    registered=$(bash -c '. /usr/share/bash-completion/bash_completion && . "$1" && complete -p kavor-cli' _ "$file") \
        || fail "$file does not register a completion for kavor-cli"
    [ "$registered" = "complete -F _kavor_cli kavor-cli" ] || fail "$file registers: $registered"
}

# check_package_docs DIR VERSION: Debian's changelog, compressed with gzip
# without a name or time, whose newest entry is this version's first
# package; and the copyright file in Debian's machine-readable form, naming
# the project.
check_package_docs() {
    local dir=$1 version=$2 newest copyright
    [ -f "$dir/changelog.gz" ] || fail "no $dir/changelog.gz"
    gzip -t "$dir/changelog.gz" || fail "$dir/changelog.gz is not compressed with gzip"
    # No time stamp (bytes 4 to 7) and no file name (flag 8 in byte 3): the
    # same bytes every build.
    [ "$(od -An -tu4 -j4 -N4 "$dir/changelog.gz" | tr -d ' ')" = 0 ] || fail "$dir/changelog.gz keeps a time stamp"
    [ $(($(od -An -tu1 -j3 -N1 "$dir/changelog.gz") & 8)) = 0 ] || fail "$dir/changelog.gz keeps a file name"
    gzip -dc "$dir/changelog.gz" >"$work/changelog"
    newest=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || fail "dpkg-parsechangelog cannot read the changelog"
    [ "$newest" = "${version}-1" ] || fail "the changelog's newest entry is $newest, not ${version}-1"
    [ -f "$dir/copyright" ] || fail "no $dir/copyright"
    copyright=$(cat "$dir/copyright")
    [[ $copyright == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"$'\n'* ]] \
        || fail "the copyright file is not in the machine-readable form"
    [[ $copyright == *$'\n'"Upstream-Name: Kavor Config"$'\n'* ]] || fail "the copyright file does not name the project"
    [[ $copyright == *$'\n'"Files: *"$'\n'"Copyright: "* && $copyright == *$'\n'"License: "* ]] \
        || fail "the copyright file has no Files paragraph with Copyright and License"
}
