#!/usr/bin/env bash
# Starts a demonstration on this machine from an existing build: the server Plakatix with its
# listener started at once, and one display client registered as "Client 1", each in a
# program folder of its own with the sample media. Builds nothing.
#
#   demo/run-demo.sh BUILD_FOLDER [DEMO_FOLDER]
#
# DEMO_FOLDER (default: a new temporary folder) receives server/ and client/. The port is 5678
# unless PLAKATIX_DEMO_PORT says otherwise. Leave the full-screen player with Ctrl+Alt+E (that
# ends the client; DEMO_FOLDER/client/Client starts it again); closing the server window ends
# the server, and the script ends the programs it started.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_FOLDER [DEMO_FOLDER]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
server_program="$build/server/Plakatix"
client_program="$build/client/Client"
for program in "$server_program" "$client_program"; do
  if [ ! -x "$program" ]; then
    echo "$program is missing: build the programs first." >&2
    exit 1
  fi
done

if [ $# -ge 2 ]; then
  demo=$2
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
else
  demo=$(mktemp -d "${TMPDIR:-/tmp}/plakatix-demo.XXXXXX")
fi
port=${PLAKATIX_DEMO_PORT:-5678}
media="$top/resources/media"

# Ini files are Windows text: CR LF line ends.
crlf() { sed 's/$/\r/'; }

mkdir -p "$demo/server/data" "$demo/client/data"
cp "$server_program" "$demo/server/Plakatix"
cp "$client_program" "$demo/client/Client"
for name in 1.bmp 1.avi picture.jpg; do
  cp "$media/$name" "$demo/server/data/"
  cp "$media/$name" "$demo/client/data/"
done
# The server's help texts, where the tree has them.
for extra in "$top"/resources/Help_*.txt "$top"/resources/help/Help_*.txt; do
  if [ -e "$extra" ]; then cp "$extra" "$demo/server/"; fi
done

crlf > "$demo/server/Plakatix.ini" <<INI
[ServerParams]
ServerPort=$port
ServerAutoStart=1
[ClientDisplay_Client1]
DisplayType=3
[DisplayParams_Client1_3]
Edits_0_Text=Plakatix display network
Edits_1_Text=Sent by the server
Edits_2_Text=Edit, then send
Edits_3_Text=Rebuilt at once
Edits_4_Text=Ctrl+Alt+E: exit
MediaPlayers_0_FileName=data/1.avi
[DisplayParams_Client1_7]
Images_0_FileName=data/picture.jpg
Edits_0_Text=Display type 7: a picture in place of the video
Edits_1_Text=Picked on the server
Edits_2_Text=Sent with Send
Edits_3_Text=Rebuilt in place
Edits_4_Text=Ctrl+Alt+E: exit
INI

crlf > "$demo/client/Client.ini" <<INI
[ServerParams]
ServerName=127.0.0.1
ServerPort=$port
ClientName=Client 1
ShowClientError=1
ReconnectAttempts=3
INI

echo "Demo folder: $demo"
echo "Once Ctrl+Alt+E has ended the client, start it again with: $demo/client/Client"
pids=()
stop_all() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT INT TERM

# Each program runs from its own folder: help files are opened relative to it.
(cd "$demo/server" && exec ./Plakatix) &
pids+=($!)
# The client retries for 40 s, so the order does not matter; the server is simply first.
sleep 1
(cd "$demo/client" && exec ./Client) &
pids+=($!)

# The demonstration lasts as long as the server runs.
wait "${pids[0]}" || true
