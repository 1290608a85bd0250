# The dependency folder a script's recipe builds once (scripts/windows, scripts/web), kept outside
# the repository under ${XDG_CACHE_HOME:-~/.cache}/<name>/<key>. Kept apart from deb-source.sh, which
# the web recipe's key includes, so that sharing this block changes no key.
# The caller defines say(), build_deps <work-folder> (installing into $PREFIX) and its recipe key.

# usage: use_dependency_cache <cache-name> <key> <cmake-build-folder>; sets PREFIX.
use_dependency_cache() {
  local name=$1 key=$2 tree=$3
  PREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/$name/$key"
  mkdir -p "$(dirname "$PREFIX")"
  # Two runs at once (two checkouts, a stage started early) build the folder once: the second waits.
  exec {lock}>"$PREFIX.lock"
  flock "$lock"
  if [ ! -f "$PREFIX/.complete" ]; then
    say "dependencies not cached ($key): building them from Debian sources"
    local start
    start=$(date +%s)
    rm -rf "$PREFIX" "$PREFIX.work"
    build_deps "$PREFIX.work"
    rm -rf "$PREFIX.work"
    touch "$PREFIX/.complete"
    say "dependencies built in $(( $(date +%s) - start )) s"
  else
    say "dependencies from the cache ($key)"
  fi
  flock -u "$lock"
  exec {lock}>&-
  # CMake keeps what it found in another dependency folder (pkg-config's library paths): a new
  # folder starts its cache anew, or the build would link the old libraries.
  grep -qs "^pkgcfg_lib_OPENMPT_openmpt:FILEPATH=$PREFIX/" "$tree/CMakeCache.txt" || rm -f "$tree/CMakeCache.txt"
}
