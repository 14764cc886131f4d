# bash completion for travik: subcommands, their options, file names.
# Installed as share/bash-completion/completions/travik.
_travik() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local commands="info dump stats types cut split merge export import verify repair attr meta demo"
    local filter="--type --channel --id --from --to"
    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$current"))
        return
    fi
    case $previous in
        --format) COMPREPLY=($(compgen -W "csv jsonl candump pcap" -- "$current")); return ;;
        --type) COMPREPLY=($(compgen -W "$(travik types 2>/dev/null | awk '{print $2}' | sort -u)" -- "$current")); return ;;
        --channel|--id|--from|--to|--limit|--every|--size|--objects|--bitrate|--data-bitrate|--gap|--seconds|--seed|--channel-offset|--channel-map|--threads) return ;;
    esac
    local options
    case ${COMP_WORDS[1]} in
        info) options="--types --json" ;;
        dump) options="$filter --limit --absolute --json" ;;
        stats) options="$filter --bitrate --data-bitrate --gap --json" ;;
        cut) options="$filter -o --threads" ;;
        split) options="$filter --every --size --objects -o --threads" ;;
        merge) options="--channel-offset --channel-map -o --threads" ;;
        export) options="$filter --format -o" ;;
        import) options="-o --channel --threads"
                [[ $COMP_CWORD -eq 2 ]] && { COMPREPLY=($(compgen -W "candump pcap" -- "$current")); return; } ;;
        repair) options="--json" ;;
        meta) options="--extract" ;;
        demo) options="--seconds --seed" ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$current"))
    else
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _travik travik
