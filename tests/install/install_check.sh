#!/usr/bin/env bash
# Installs the build into a prefix of its own, as the package does, and checks what an operator's
# desktop, manual and console find there: every file and nothing else, the icon's sizes, the
# desktop entry and the AppStream data valid, the installed console naming its folders.
#   install_check.sh BUILD_FOLDER PREFIX
set -euo pipefail
build=$1
prefix=$2
id=com.example.dalmora.Dalmora

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
# Readable by the user the installed-console test may run as.
chmod -R a+rX "$prefix"

fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
  bin/dalmora
  bin/dalmora-meter-sim
  share/applications/$id.desktop
  share/dalmora/Picture/HAND-M.cur
  share/dalmora/Picture/StartGif.gif
  share/dalmora/sample-meters.json
  share/doc/dalmora/changelog.gz
  share/doc/dalmora/copyright
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/dalmora-meter-sim.1.gz
  share/man/man1/dalmora.1.gz
  share/metainfo/$id.metainfo.xml
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
diff -u <(echo "$wanted") <(echo "$actual") || fail "the installed files differ from the expected (- expected, + installed)"

# Each PNG is as large as its folder says: the width and height in its header.
for size in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
  height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$png is ${width}x${height}"
done

for page in dalmora dalmora-meter-sim; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
  if command -v man > /dev/null; then
    warnings=$(man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 > /dev/null || true)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
else
  echo "desktop-file-validate not installed: the desktop entry is not checked"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" > /dev/null \
    || { appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"; fail "AppStream data"; }
else
  echo "appstreamcli not installed: the AppStream data is not checked"
fi

# The installed console (no Picture/ beside it) keeps its files in the user's data folder and
# takes its pictures from the prefix; --help says so without a display.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
help=$(env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/dalmora" --help)
grep -qF "Program folder : $home/.local/share/Dalmora (the user's data folder)" <<< "$help" \
  || fail "--help names another program folder: $help"
grep -qF "Picture folder : $prefix/share/dalmora/Picture" <<< "$help" \
  || fail "--help names another picture folder: $help"
[ ! -e "$home/.local/share/Dalmora" ] || fail "--help made the program folder"
version=$("$prefix/bin/dalmora" --version)
[[ "$version" == "Dalmora "* ]] || fail "--version says: $version"
echo "installed into $prefix: ${#expected[@]} files as expected"
