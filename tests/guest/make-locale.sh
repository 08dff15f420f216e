#!/usr/bin/env bash
# Compiles the comma-decimal locale de_DE.UTF-8 into a private folder for the guest tests, which run with
# LOCPATH set to it: Debian installs the locale sources (package locales), not the compiled locale.
set -euo pipefail
folder=$1
if ! command -v localedef >/dev/null || [ ! -e /usr/share/i18n/locales/de_DE ]; then
  echo "cannot compile de_DE.UTF-8: localedef or the locale sources are missing (Debian package locales)" >&2
  exit 1
fi
mkdir -p "$folder"
localedef -i de_DE -f UTF-8 "$folder/de_DE.UTF-8"
