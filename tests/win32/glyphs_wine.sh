#!/usr/bin/env bash
# Chinese captions drawn with glyphs under Wine: in a prefix of its own, first without the
# font links (stock Wine: the window's faces have no Chinese glyphs; the result is shown, as
# proof that the check sees boxes), then with wine_font_link as the test prefixes have it,
# where every face must draw every Chinese character of the window's texts as its own glyph.
#   glyphs_wine.sh GLYPH_TEST_EXE OUTDIR
set -euo pipefail
test_exe=$1
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
command -v "$WINE" >/dev/null || { echo "SKIP: Wine is not installed"; exit 77; }
[ -f "$WINE_CJK_FONT" ] || { echo "SKIP: $WINE_CJK_FONT (fonts-noto-cjk) is not installed"; exit 77; }
export LC_ALL=C.UTF-8
prefix="$out/wineprefix-glyphs"
rm -rf "$prefix"
wine_setup "$prefix"
trap wine_teardown EXIT

echo "--- without font links"
if "$WINE" "$test_exe" > "$out/glyphs-unlinked.txt" 2>&1; then
  echo "(stock Wine drew every character with a glyph)"
else
  grep -E "box|nothing|pictures" "$out/glyphs-unlinked.txt" | sed 's/^/  /' | head -8 || true
fi
echo "--- with the font links of the test prefixes"
wine_font_link
wineserver -w 2>/dev/null || true
"$WINE" "$test_exe"
