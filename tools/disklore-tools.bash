# Bash completion for the shell tools: their options, and the directories or files each takes
# after them. Installed once under each tool's name, so bash-completion loads it for any of
# them.
_disklore_tools() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} opts=
  COMPREPLY=()
  # --label-from=WHAT: bash splits the word at "=".
  if [[ $prev == --label-from && $cur == = ]]; then
    COMPREPLY=(volume name)
    return
  fi
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --label-from ]]; then
    COMPREPLY=($(compgen -W "volume name" -- "$cur"))
    return
  fi
  case $prev in
    --home)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --label | --package | --package-prefix | --category | --text | --ext | --rename | --remove)
      return  # a text of the user's
      ;;
  esac
  case ${1##*/} in
    disklore-init) opts="--help --version" ;;
    disklore-check) opts="--home --rebuild --help --version" ;;
    disklore-find)
      opts="--home --label --package --package-prefix --category --text --csv --json --help --version"
      ;;
    disklore-export) opts="--home --csv --json --help --version" ;;
    disklore-label) opts="--home --rename --remove --merge --yes --help --version" ;;
    disklore-load)
      opts="--home --label --label-from=volume --label-from=name --ext --again --replace
            --archives --no-archives --dry-run --quiet --json --help --version"
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  case ${1##*/} in
    disklore-init | disklore-check) COMPREPLY=($(compgen -d -- "$cur")) ;;
    disklore-load | disklore-export) COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -o filenames -F _disklore_tools disklore-init disklore-check disklore-find \
  disklore-export disklore-label disklore-load
