# bash completion for pelorin-gif-cli. The commands and each command's
# options are read from the tool's own --help, so they never go stale.
_pelorin_gif_cli() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local tool=${words[0]}
  if [ "$cword" -eq 1 ]; then
    local commands
    commands=$("$tool" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p')
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  case $prev in
    -o|--output|--logo|--font)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("$tool" "${words[1]}" --help 2>/dev/null |
              grep -oE '^  (-[a-z], )?--?[a-z][a-z0-9-]*' | grep -oE -- '--?[a-z][a-z0-9-]*')
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _pelorin_gif_cli pelorin-gif-cli
