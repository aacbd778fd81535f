# bash completion for morvane                               -*- shell-script -*-

# Adds the words that `compgen "$@"` gives, one a line, so that file names keep their blanks.
_morvane_add()
{
    local word
    while IFS= read -r word; do
        COMPREPLY+=("$prefix$word")
    done < <(compgen "$@")
}

# Words that are no file names: "-o filenames" would quote them, "--to=" becoming "--to\=".
_morvane_words()
{
    compopt +o filenames 2>/dev/null || true
}

_morvane_inputs()
{
    _morvane_add -f -X '!*.[wW][fF][mM]' -- "$cur"
    _morvane_add -d -- "$cur"
    if [[ ${#COMPREPLY[@]} -eq 1 && -d ${COMPREPLY[0]} ]]; then
        compopt -o nospace 2>/dev/null || true
    fi
}

# Completes the value of an option; answers 1 for an option that takes none.
_morvane_value()
{
    case $1 in
        -t | --to) _morvane_add -W 'csv txt mcad mlab npy mat png svg' -- "$cur" ;;
        --orientation) _morvane_add -W '1 2 3 4 rows-up rows-down columns-up columns-down' -- "$cur" ;;
        --frames | --points) _morvane_add -W 'all' -- "$cur" ;;
        # A time or a step is the user's own number: nothing to offer, and no file name either.
        --time | --every) ;;
        --size) _morvane_add -W '1200x600 800x400 1920x1080' -- "$cur" ;;
        --range) ;;
        --line-ends) _morvane_add -W 'lf crlf' -- "$cur" ;;
        --nan) _morvane_add -W 'nan NaN' -- "$cur" ;;
        -j | --jobs) _morvane_add -W "$(seq 1 "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 4)")" -- "$cur" ;;
        -d | --output-dir) _morvane_add -d -- "$cur" ;;
        -o | --output | --header-file) _morvane_add -f -- "$cur" ;;
        *) return 1 ;;
    esac
}

_morvane()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev='' prefix=''
    [[ $COMP_CWORD -gt 1 ]] && prev=${COMP_WORDS[COMP_CWORD - 1]}

    # Past "--" every word is an input.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _morvane_inputs
            return
        fi
    done

    # The value of an option, given as --option=value or as the next word. Bash splits words at
    # "=" unless told otherwise, so "--to=c" may come as "--to", "=", "c".
    local option=
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    elif [[ $cur == = && $prev == --* ]]; then
        option=$prev
        cur=
    elif [[ $prev == = && $COMP_CWORD -gt 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi
    if _morvane_value "$option"; then
        case $option in
            -o | --output | --header-file | -d | --output-dir) ;;
            *) _morvane_words ;;
        esac
        return
    fi
    prefix=

    case $cur in
        --*)
            _morvane_add -W '--to= --output= --output-dir= --jobs= --frames= --points= --time= --every= --orientation=
                --table --no-header --header-file= --nan= --line-ends= --exact --fsync --info --json --progress
                --quiet --help --version' -- "$cur"
            _morvane_words
            if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
                compopt -o nospace 2>/dev/null || true
            fi
            return
            ;;
        -?*)
            _morvane_add -W '-t -o -d -j -q -h -V' -- "$cur"
            _morvane_words
            return
            ;;
        /*)
            # The first form's format switch; an absolute path begins with / too.
            _morvane_add -W '/CSV /TXT /MCAD /MLAB /?' -- "$cur"
            ;;
    esac
    _morvane_inputs
} &&
    complete -F _morvane -o filenames morvane
