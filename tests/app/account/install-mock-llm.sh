#!/usr/bin/env bash
# Installs the OpenAI-compatible mock server that the account tests run
# against (an npm package), once per build tree. Usage: install-mock-llm.sh PREFIX
set -euo pipefail
prefix=$1
main="$prefix/node_modules/@dwmkerr/mock-llm/dist/main.js"
[ -f "$main" ] && exit 0
mkdir -p "$prefix"
npm install --prefix "$prefix" --no-audit --no-fund --no-save --loglevel=error @dwmkerr/mock-llm@0.1.29
test -f "$main"
