#!/usr/bin/env bash
# Builds the page and serves it on http://127.0.0.1:PORT/ (default 8080; 0 picks a free port),
# on the loopback address only, until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."

port=${1:-8080}
scripts/setup.sh web
cmake --preset web >/dev/null
cmake --build --preset web
exec node web/serve.mjs build-web/web --port "$port"
