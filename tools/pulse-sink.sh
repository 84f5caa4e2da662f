#!/usr/bin/env bash
# A private PulseAudio server with one null sink (44.1 kHz, s16, stereo) as its
# default, so that Wine's audio plays into it and parec records its monitor.
#
#   tools/pulse-sink.sh start <dir>    starts the server; its socket is <dir>/pulse/native
#   tools/pulse-sink.sh stop <dir>     stops it
#   tools/pulse-sink.sh env <dir>      prints the exports a client needs
#
# A Wine prefix plays into it only once its audio driver is set to PulseAudio
# (tools/sound-output-check.sh does that for its own prefix).
set -euo pipefail
command=${1:?usage: pulse-sink.sh start|stop|env <dir>}
dir=${2:?usage: pulse-sink.sh start|stop|env <dir>}
sink=tovix_null

case "$command" in
  start)
    mkdir -p "$dir"
    chmod 700 "$dir"
    export XDG_RUNTIME_DIR=$dir
    # Running as root makes the server warn; the warning is harmless here.
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=$sink rate=44100 channels=2 format=s16le" \
      --load="module-native-protocol-unix" >/dev/null 2>&1
    for _ in $(seq 50); do
      [ -S "$dir/pulse/native" ] && break
      sleep 0.1
    done
    [ -S "$dir/pulse/native" ] || { echo "pulse-sink.sh: the server did not start" >&2; exit 1; }
    PULSE_SERVER=unix:$dir/pulse/native pactl set-default-sink "$sink"
    ;;
  stop)
    XDG_RUNTIME_DIR=$dir pulseaudio --kill >/dev/null 2>&1 || true
    ;;
  env)
    echo "export XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/pulse/native TOVIX_PULSE_SINK=$sink"
    ;;
  *)
    echo "pulse-sink.sh: unknown command $command" >&2
    exit 2
    ;;
esac
