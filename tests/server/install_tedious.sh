#!/bin/sh
# Fetches tedious, pinned, into the build tree for the test clients that log in with it; does
# nothing when that version is already there. Usage: install_tedious.sh NPM DIR VERSION
set -eu
npm=$1 dir=$2 version=$3
if grep -q "\"version\": \"$version\"" "$dir/node_modules/tedious/package.json" 2>/dev/null; then
  echo "tedious $version is in $dir"
  exit 0
fi
if ! "$npm" install --prefix "$dir" --no-audit --no-fund --silent "tedious@$version"; then
  echo "install_tedious: npm could not fetch tedious $version (no network or no registry?);" \
       "the cases that log in with tedious fail until it is there" >&2
  exit 1
fi
echo "tedious $version installed in $dir"
