#!/usr/bin/env bash
# Each program's manual page names exactly the long options its --help lists, and man reads
# both pages without a warning.
#   man_pages_test.sh MAN_DIR PROGRAM...   (MAN_DIR holds PROGRAM.1 for each PROGRAM)
set -euo pipefail
man_dir=$1
shift
status=0
options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
for program in "$@"; do
  name=$(basename "$program")
  page="$man_dir/$name.1"
  from_help=$("$program" --help | options)
  # In roff a dash is written \-; the page's own text, not its markup, is compared.
  from_page=$(sed 's/\\-/-/g' "$page" | options)
  if [ "$from_help" != "$from_page" ]; then
    echo "FAIL: $name: --help and $name(1) name different options:" >&2
    diff <(echo "$from_help") <(echo "$from_page") | sed -n 's/^</  only in --help:/p; s/^>/  only in the page:/p' >&2
    status=1
  fi
  [ -n "$from_help" ] || {
    echo "FAIL: $name --help lists no option" >&2
    status=1
  }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: man warns about $name(1):" >&2
    echo "$warnings" >&2
    status=1
  fi
  version=$("$program" --version)
  grep -q "^\.TH .* \"Murvane ${version##* }\"" "$page" || {
    echo "FAIL: $name(1) is not the page of version ${version##* }" >&2
    status=1
  }
done
exit $status
