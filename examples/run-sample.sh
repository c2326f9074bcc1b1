#!/usr/bin/env bash
# Lists the sample drive through the DOS layer (the search tool takes over this job when it lands).
set -euo pipefail
bin=${1:-build/bin}
here=$(cd "$(dirname "$0")" && pwd)
TVFC_DRIVE_C="$here/drive_c" "$bin/dosdir" /S 'C:\*.*'
