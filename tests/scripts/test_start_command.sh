#!/usr/bin/env bash
# The start command builds only the two programs it starts, then starts each from a program
# folder of its own with its ini file and the sample media. The tools it calls (cmake, the
# package query) and the programs are stand-ins that note how they were called.
#
#   test_start_command.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/start-command.XXXXXX")
trap 'rm -rf "$work"' EXIT
calls="$work/calls.log"
fail() { echo "FAILED: $*" >&2; echo "--- calls:" >&2; cat "$calls" >&2; exit 1; }

mkdir -p "$work/bin" "$work/build/server" "$work/build/client" "$work/tmp"
cat > "$work/bin/cmake" <<TOOL
#!/usr/bin/env bash
echo "cmake \$*" >> "$calls"
TOOL
cat > "$work/bin/dpkg-query" <<'TOOL'
#!/usr/bin/env bash
printf 'install ok installed'
TOOL
for tool in apt-get sudo; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s"\n' "$tool" "$calls" > "$work/bin/$tool"
done
for program in server/Plakatix client/Client; do
  cat > "$work/build/$program" <<PROGRAM
#!/usr/bin/env bash
echo "started \$0 in \$PWD" >> "$calls"
for f in *.ini data/*; do echo "  has \$f" >> "$calls"; done
PROGRAM
done
# The demo lasts as long as the server runs: this one waits (60 s at most) for the client.
cat >> "$work/build/server/Plakatix" <<PROGRAM
for i in \$(seq 600); do grep -q '^started .*/Client in' "$calls" && break; sleep 0.1; done
PROGRAM
chmod +x "$work"/bin/* "$work/build/server/Plakatix" "$work/build/client/Client"

PATH="$work/bin:$PATH" TMPDIR="$work/tmp" PLAKATIX_DEMO_PORT=1 \
  "$source_folder/scripts/start.sh" "$work/build" > "$work/start.out" 2>&1 \
  || fail "scripts/start.sh ended with an error: $(cat "$work/start.out")"

builds=$(grep -c '^cmake --build' "$calls" || true)
[ "$builds" -eq 1 ] || fail "expected one build, saw $builds"
grep -Eq "^cmake --build $work/build( .*)? --target Plakatix Client$" "$calls" \
  || fail "the build is not limited to the targets Plakatix and Client"
grep -q '^apt-get\|^sudo' "$calls" && fail "installed packages although all were there"

demo=$(sed -n 's/^Demo folder: //p' "$work/start.out")
[ -n "$demo" ] || fail "no demo folder announced: $(cat "$work/start.out")"
grep -q "start it again with: $demo/client/Client" "$work/start.out" \
  || fail "the command that starts the client again is not shown"
for program in server/Plakatix client/Client; do
  folder=$(dirname "$demo/$program")
  grep -q "^started $demo/$program in $folder$" "$calls" || fail "$program was not started from its folder"
done
for file in Plakatix.ini Client.ini data/1.bmp data/1.avi data/picture.jpg; do
  grep -q "^  has $file$" "$calls" || fail "a program folder lacks $file"
done
grep -q $'^ServerPort=1\r$' "$demo/client/Client.ini" || fail "the client is not told the demo's port"
grep -q $'^\\[DisplayParams_Client1_7\\]\r$' "$demo/server/Plakatix.ini" \
  || fail "the server has no layout of display type 7 to send"
