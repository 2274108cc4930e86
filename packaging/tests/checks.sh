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
