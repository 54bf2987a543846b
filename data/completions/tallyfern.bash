# bash completion for tallyfern(1): the commands, and the options of status.

_tallyfern()
{
    local cur prev words cword
    _init_completion || return

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W 'toggle start stop resume open panel status --help --version' -- "$cur"))
        return
    fi
    [[ ${words[1]} == status ]] || return
    local used=" ${words[*]:2:cword-2} "
    if [[ $used == "  " ]]; then
        COMPREPLY=($(compgen -W '--json --follow' -- "$cur"))
    elif [[ $used == *" --follow "* && $used != *" --raw "* ]]; then
        COMPREPLY=($(compgen -W '--raw' -- "$cur"))
    fi
} &&
    complete -F _tallyfern tallyfern
