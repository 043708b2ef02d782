# bash completion for razerara, razerara-index and razerara-wnndict.
_razerara() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="missing-from-wnn print sort duplicates duplicate-kana missing-kanji count-chars check lookup diff merge merge-file export serve"
  local global="-C --dict --index --wnndict -o --output --utf8 --input-encoding --line-numbers -q --quiet --trace -h --help -V --version"
  case $prev in
    -C) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --dict|--index|--wnndict|-o|--output|--pos-map) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --order) COMPREPLY=($(compgen -W "alpha kana" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "text json" -- "$cur")); return ;;
    --to) COMPREPLY=($(compgen -W "dictd mozc mozc-db anthy" -- "$cur")); return ;;
    --input-encoding) COMPREPLY=($(compgen -W "utf-8 euc-jp" -- "$cur")); return ;;
    --lines|--max) return ;;
  esac
  local i command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -C|--dict|--index|--wnndict|-o|--output|--input-encoding) ((i++)) ;;
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  local options
  case $command in
    "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
    missing-from-wnn|m|M) options="--key-bytes --full-readings" ;;
    print|p|P) options="--order --tabs" ;;
    sort|s|S) options="--lines" ;;
    check) options="--index-only --no-index --max --format" ;;
    lookup) options="--prefix --contains" ;;
    serve) options="--port --bind" ;;
    diff) options="--moves --stat --format" ;;
    merge) options="--dry-run --skip-bad" ;;
    export) options="--to --pos --pos-map" ;;
  esac
  if [[ $cur != -* && $command == @(diff|merge|merge-file) ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -W "$options -h --help" -- "$cur"))
}

_razerara_index() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $prev == --input-encoding ]]; then
    COMPREPLY=($(compgen -W "utf-8 euc-jp" -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--all-words --input-encoding -h --help -V --version" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

_razerara_wnndict() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --hinsi-data) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --input-encoding) COMPREPLY=($(compgen -W "utf-8 euc-jp" -- "$cur")); return ;;
    --hinsi|--freq) return ;;
  esac
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "from-wnn to-wnn from-skk to-skk to-mozc to-mozc-db to-anthy sort check -h --help" -- "$cur"))
  elif [[ $cur == -* ]]; then
    case ${COMP_WORDS[1]} in
      to-wnn) COMPREPLY=($(compgen -W "--input-encoding --hinsi --hinsi-data --freq" -- "$cur")) ;;
      check) COMPREPLY=($(compgen -W "--input-encoding -q" -- "$cur")) ;;
      to-mozc|to-mozc-db|to-anthy) COMPREPLY=($(compgen -W "--input-encoding --pos --pos-map" -- "$cur")) ;;
      *) COMPREPLY=($(compgen -W "--input-encoding --utf8" -- "$cur")) ;;
    esac
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _razerara razerara
complete -F _razerara_index razerara-index
complete -F _razerara_wnndict razerara-wnndict
