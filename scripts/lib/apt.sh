# apt-get one at a time: setup and the Windows and web dependency builds may install side by side
# (scripts/test starts them together), and a fresh machine's own updates may hold dpkg's lock; each
# call waits for the others instead of failing on their locks.
apt_get() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  flock "${TMPDIR:-/tmp}/lantern-apt.lock" $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}
