#!/bin/sh
# Runs a test program from a copy that sits beside its own identity file:
#   run-in-edition.sh <test program> <libzorado.so> <is_sub> <app_name>
set -eu
folder=$(mktemp -d "${TMPDIR:-/tmp}/edition-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp "$1" "$folder/test"
cp "$2" "$folder/libzorado.so"
printf '[identity]\napp_name=%s\nis_sub=%s\n' "$4" "$3" > "$folder/identity.ini"
"$folder/test"
