# Shared by the scripts that build dependencies from Debian source packages (windows, web).
# The caller defines die() and has the deb-src entries scripts/setup writes.
# shellcheck source=scripts/lib/apt.sh
. "$(dirname "${BASH_SOURCE[0]}")/apt.sh"

# The version of a source package the archive offers.
dep_version() { apt-cache showsrc "$1" | awk '/^Version:/{print $2; exit}'; }

# Unpacks a Debian source package: its orig tarball (checksum from the .dsc), then its patches.
unpack_source() {
  local pkg=$1 ver=$2 dir=$3 dl=$3.dl
  mkdir -p "$dl" "$dir"
  # A mirror may lack the detached upstream signature; the .dsc checksums below vouch for the rest.
  ( cd "$dl" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1 ) || true
  local dsc
  dsc=$(ls "$dl"/*.dsc 2>/dev/null | head -n1)
  [ -n "$dsc" ] || die "no source package for $pkg $ver"
  local orig debian
  orig=$(ls "$dl"/*.orig.tar.* | grep -v '\.asc$' | head -n1)
  debian=$(ls "$dl"/*.debian.tar.* 2>/dev/null | head -n1 || true)
  for f in "$orig" $debian; do
    local want
    want=$(awk -v n="$(basename "$f")" '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s && $3==n {print $1}' "$dsc")
    [ -n "$want" ] && [ "$(sha256sum "$f" | cut -d' ' -f1)" = "$want" ] || die "checksum mismatch: $f"
  done
  tar -xf "$orig" -C "$dir" --strip-components=1
  if [ -n "$debian" ]; then
    tar -xf "$debian" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
      grep -vE '^\s*(#|$)' "$dir/debian/patches/series" | while read -r patch _; do
        patch -d "$dir" -p1 -s -N <"$dir/debian/patches/$patch" >/dev/null || die "$pkg: patch $patch failed"
      done
    fi
  fi
}

# Installs the Debian packages of the list that are missing (quietly); names them first.
# usage: install_packages <label> pkg...
install_packages() {
  local label=$1; shift
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  printf '%s: installing %s\n' "$label" "${missing[*]}"
  apt_get update -qq || die "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || die "cannot install ${missing[*]}"
}
