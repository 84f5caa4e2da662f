#!/usr/bin/env bash
# Starts or stops the download tests' HTTP server for a test program run
# under Wine: `start DIR` runs tools/http-test-server.py in the background
# with its port in DIR/http-test-server.port and its process number in
# DIR/http-test-server.pid; `stop DIR` ends that process. `unused DIR` writes
# a port of 127.0.0.1 on which nothing listens into the port file, for the
# runs that must meet no server (its connections are refused at once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1
dir=$2
port_file=$dir/http-test-server.port
pid_file=$dir/http-test-server.pid
case $action in
  start)
    mkdir -p "$dir"
    rm -f "$port_file"
    # A server left by an interrupted run stops by itself after two hours.
    nohup python3 "$here/http-test-server.py" --port-file "$port_file" --stop-after 7200 \
      >/dev/null 2>&1 &
    echo $! > "$pid_file"
    for _ in $(seq 500); do
      [ -s "$port_file" ] && exit 0
      sleep 0.02
    done
    echo "http-test-server did not start" >&2
    exit 1
    ;;
  stop)
    if [ -f "$pid_file" ]; then
      kill "$(cat "$pid_file")" 2>/dev/null || true
      rm -f "$pid_file" "$port_file"
    fi
    ;;
  unused)
    mkdir -p "$dir"
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' \
      > "$port_file.part"
    mv "$port_file.part" "$port_file"
    ;;
  *)
    echo "usage: $0 start|stop|unused DIR" >&2
    exit 2
    ;;
esac
