#!/usr/bin/env bash
# The man page must render without a single warning: mandoc's lint where it is installed, else groff's
# strictest warnings.
set -euo pipefail
page=$1
if command -v mandoc >/dev/null; then
    mandoc -Tlint -W warning "$page"
else
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || { echo "$warnings" >&2; exit 1; }
fi
