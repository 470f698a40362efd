#!/usr/bin/env bash
# Saves a PNG of every page of the setup program and of each kind of message dialog, in English and Croatian:
# the real program on Xvfb (with openbox drawing the window frames), against a local kestrom-server over HTTPS,
# driven by the keyboard through xdotool. Nothing touches the real home: the run has a private one.
#
#   scripts/screenshots.sh [OUT_DIR]        default docs/screenshots; BUILD_DIR (default build/release) is
#                                           configured and built when needed
#
# Files: <language>-<page>.png for the pages welcome, download, components, folder, icons, start, installing,
# installing-failed and finish, and <language>-dialog-<kind>.png for the dialogs stop-download (question, Stop /
# Continue), leave-setup (warning, Resume / Exit Setup), file-exists (question, Rename / Overwrite / Cancel),
# install-error (error, OK) and download-failed (warning, OK).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/screenshots}")
build=$(realpath -m "${BUILD_DIR:-build/release}")

./scripts/deps.sh
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$(nproc)" --target kestrom kestrom-server kestrom-pack kestrom_screen_grab
kestrom=$build/src/app/kestrom
grab=$build/tests/kestrom_screen_grab

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private home, as the tests have: nothing is installed or registered outside $work.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/runtime \
  TMPDIR=$work/tmp KESTROM_REGISTRY=$work/home/registry.sqlite3 KESTROM_RUN_SCOPE=user
unset XDG_CONFIG_DIRS XDG_DATA_DIRS WAYLAND_DISPLAY http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$work/root" "$out"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=detect_leaks=0  # in case BUILD_DIR is a sanitizer build

"$build/tools/kestrom-pack" build scripts/screenshots/calendar.json -o "$work/root/calendar.pkg" >/dev/null
"$build/tools/kestrom-pack" build scripts/screenshots/failing.json -o "$work/root/failing.pkg" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
export KESTROM_CA_BUNDLE=$work/cert.pem

# wait_for TRIES COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after TRIES attempts.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "screenshots.sh: gave up waiting for: $*" >&2
  return 1
}

# start_server NAME CONFIG: starts kestrom-server with the JSON CONFIG; sets server_pid and server_base.
start_server() {
  printf '%s' "$2" >"$work/$1.json"
  rm -f "$work/$1.out"
  "$build/tools/kestrom-server" --config "$work/$1.json" --root "$work/root" --port 0 \
    --cert "$work/cert.pem" --key "$work/key.pem" >"$work/$1.out" 2>"$work/$1.log" &
  server_pid=$!
  pids+=("$server_pid")
  wait_for 100 test -s "$work/$1.out"
  server_base=$(sed -n 's/^listening on //p' "$work/$1.out")
}

start_server files '{"apps": {}}'
files_base=$server_base

# serve PACKAGE: the setup server answers with PACKAGE (a new server; the previous one is stopped).
setup_pid=
serve() {
  if [[ -n $setup_pid ]]; then kill "$setup_pid" 2>/dev/null || true; fi
  start_server setup "{\"apps\": {\"orvel\": {\"versions\": {\"5.1\": {\"fields\": {
      \"title\": {\"en\": \"Orvel Calendar 5.2\", \"hr\": \"Orvel kalendar 5.2\"},
      \"subtitle\": {\"en\": \"Thank you for choosing Orvel Calendar.\",
                     \"hr\": \"Hvala što ste odabrali Orvel kalendar.\"},
      \"files\": \"$files_base/$1\"}}}}}}"
  setup_pid=$server_pid
  export KESTROM_SETUP_SERVER=$server_base
}

# The display: Xvfb on a free display number, and a window manager for the frames and the focus.
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

# The program's visible windows other than its main window (the open dialog), one id a line.
dialogs() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$main_window" || true; }
has_dialog() { [[ -n $(dialogs) ]]; }
no_dialog() { [[ -z $(dialogs) ]]; }

# shot NAME WINDOW: the window with its frame.
shot() {
  local geometry x y w h extents left right top bottom
  geometry=$(xwininfo -id "$2")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  w=$(awk '/Width:/ {print $2}' <<<"$geometry")
  h=$(awk '/Height:/ {print $2}' <<<"$geometry")
  extents=$(xprop -id "$2" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  sleep 0.3
  "$grab" "$out/$1.png" $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
  echo "screenshots.sh: $1.png"
}
dialog_shot() {
  wait_for 100 has_dialog
  sleep 0.4
  shot "$1" "$(dialogs | head -n1)"
}

# start_program LANGUAGE: starts the program, waits for its window, picks the language (0 English, 1 Croatian)
# and leaves the keyboard focus on the start button.
start_program() {
  "$kestrom" >"$work/kestrom.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main_window=$(xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1)
  xdotool windowactivate --sync "$main_window"
  sleep 0.5
  if [[ $1 == 1 ]]; then
    key Tab Tab Tab Down               # the language box: Croatian
    key shift+Tab shift+Tab shift+Tab  # back to the start button
  fi
}
# advanced: the mode box's second entry, then back to the start button.
advanced() { key Tab Tab Down; key shift+Tab shift+Tab; }
end_program() {
  wait "$program_pid" || true
}

for language in en hr; do
  index=0
  [[ $language == hr ]] && index=1
  rm -rf "$XDG_DATA_HOME" "$HOME/Programs" "$HOME/Desktop" "$KESTROM_REGISTRY"

  # Every page of the advanced flow, the download's and the choice pages' questions, and a file that exists.
  serve calendar.pkg
  start_program $index
  shot "$language-welcome" "$main_window"
  advanced
  kill -STOP "$setup_pid"  # the answer waits: the download page shows its first step
  key Return
  sleep 1.2
  shot "$language-download" "$main_window"
  key Escape
  dialog_shot "$language-dialog-stop-download"
  key Escape  # Continue
  wait_for 50 no_dialog
  kill -CONT "$setup_pid"
  sleep 2
  shot "$language-components" "$main_window"
  key Escape
  dialog_shot "$language-dialog-leave-setup"
  key Return  # Resume
  wait_for 50 no_dialog
  key Return
  shot "$language-folder" "$main_window"
  key Return
  shot "$language-icons" "$main_window"
  key Return
  shot "$language-start" "$main_window"
  mkdir -p "$XDG_DATA_HOME/Orvel Calendar"
  printf 'My own notes\n' >"$XDG_DATA_HOME/Orvel Calendar/notes.txt"
  key Return
  dialog_shot "$language-dialog-file-exists"
  dialog=$(dialogs | head -n1)
  xdotool windowmove --sync "$dialog" 1300 900  # out of the way of the page behind it
  sleep 0.4
  shot "$language-installing" "$main_window"
  xdotool windowmove --sync "$dialog" 400 300
  xdotool windowactivate --sync "$dialog"
  key Tab Return  # Overwrite
  sleep 2
  shot "$language-finish" "$main_window"
  key Escape
  end_program

  # An installation that fails: its error, then the installing page's way out.
  rm -rf "$XDG_DATA_HOME"
  serve failing.pkg
  start_program $index
  advanced
  key Return
  sleep 2
  key Return  # folder -> start
  key Return  # install
  dialog_shot "$language-dialog-install-error"
  key Return
  wait_for 50 no_dialog
  sleep 0.5
  shot "$language-installing-failed" "$main_window"
  key Escape
  end_program

  # A setup server that is down.
  export KESTROM_SETUP_SERVER=https://127.0.0.1:1
  start_program $index
  key Return
  dialog_shot "$language-dialog-download-failed"
  key Return
  wait_for 50 no_dialog
  key Escape
  end_program
done
echo "screenshots.sh: saved in $out"
