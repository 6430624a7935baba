#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR under another prefix than the one configured, and
# checks that every file lands under DESTDIR/PREFIX, and that only the remote-desktop edition
# installs the elevated helper and its polkit action. The edition's program, launcher and icons
# carry its own names, so that editions can be installed side by side.
#   stays_in_its_prefix.sh BUILD_DIR EDITION_PANEL_URL EXECUTABLE IDENTIFIER
set -euo pipefail
build=$1 panel=$2 executable=$3 identifier=$4
scratch=$(mktemp -d /tmp/tovik-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
prefix=/opt/tovik-install-check
DESTDIR="$scratch/root" cmake --install "$build" --prefix "$prefix" >"$scratch/log"
status=0
outside=$(cd "$scratch/root" && find . ! -type d ! -path "./${prefix#/}/*")
if [ -n "$outside" ]; then
  echo "installed outside $prefix:"; echo "$outside"; status=1
fi
programs=$(cd "$scratch/root$prefix/bin" && find . -name 'tovik-*' ! -name tovik-remote-desktop-helper)
[ "$programs" = "./$executable" ] || { echo "programs in $prefix/bin: '$programs'"; status=1; }
entry=$scratch/root$prefix/share/applications/$identifier.desktop
grep -qx "Exec=$executable %u" "$entry" && grep -qx "Icon=$identifier" "$entry" &&
  grep -qx "StartupWMClass=$identifier" "$entry" || { echo "launcher: $(cat "$entry")"; status=1; }
[ -f "$scratch/root$prefix/share/icons/hicolor/256x256/apps/$identifier.png" ] ||
  { echo "no $identifier icon"; status=1; }
helper=$(cd "$scratch/root" && find . -name tovik-remote-desktop-helper)
action=$(cd "$scratch/root" && find . -name '*.policy')
case "$panel" in
  *app/remote-desktop*)
    [ "$helper" = "./${prefix#/}/bin/tovik-remote-desktop-helper" ] || { echo "helper at '$helper'"; status=1; }
    [ "$action" = "./${prefix#/}/share/polkit-1/actions/io.tovik.desktop.remote-desktop.policy" ] ||
      { echo "action at '$action'"; status=1; }
    # pkexec matches the helper's real installed path, the prefix named at install time.
    grep -q ">$prefix/bin/tovik-remote-desktop-helper<" "$scratch/root/${action#./}" ||
      { echo "the action names another path"; status=1; }
    grep -q "<icon_name>$identifier</icon_name>" "$scratch/root/${action#./}" ||
      { echo "the action shows another icon"; status=1; }
    ;;
  *)
    [ -z "$helper$action" ] || { echo "this edition installs '$helper' '$action'"; status=1; }
    ;;
esac
exit $status
