#!/usr/bin/env bash
# Builds the page, runs its bundled worker and module in node (module_test.mjs), then tests
# the page in Debian's chromium, headless, through puppeteer-core: the sample, every profile
# the end-to-end tests make, the large benchmark profile and a damaged one, then the page as a
# user meets it (page_test.mjs), its views (inspector_test.mjs), the 3D gamut view drawn with
# WebGL2 (gamut3d_test.mjs), two profiles compared (compare_test.mjs) and their colour,
# contrast and phone layout (colour_test.mjs). Says plainly what it lacks, and exits 0, without Emscripten,
# esbuild, node, chromium or npm (with CI=true it fails). The native tool and tests it compares with are those of the one native build
# (tests/support/native.sh), which this only reads.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/support/lacking.sh
. tests/support/native.sh
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
for need in emcmake:emscripten esbuild:esbuild node:nodejs; do
  command -v "${need%%:*}" >/dev/null ||
    { lacking "web tests not run" "no ${need%%:*} (Debian: ${need#*:})"; exit 0; }
done
web/build.sh
native_tree "web tests" velunor velunor-check e2e_tests make_large
# The bundle and the module, without a browser; its verdicts against velunor-check's.
VELUNOR_CHECK=$native/velunor-check node --test tests/web/module_test.mjs
# The core's image reading with the worker's inflation, in node.
node --test tests/web/images_test.mjs

command -v npm >/dev/null || { lacking "browser tests not run" "no npm (Debian: npm)"; exit 0; }
[ -n "$chromium" ] || { lacking "browser tests not run" "no chromium (Debian: chromium)"; exit 0; }
test=build-web/test
# puppeteer-core drives the system's browser and downloads none. npm's own words say why it
# could not install it (a proxy, a certificate, no network).
if [ ! -d "$test/node_modules/puppeteer-core" ]; then
  mkdir -p "$test"
  if ! said=$(cd "$test" && npm install --no-audit --no-fund --no-save puppeteer-core@24 2>&1); then
    printf '%s\n' "$said" >&2
    lacking "browser tests not run" "npm could not install puppeteer-core (npm's message above)"
    exit 0
  fi
fi
cp tests/web/browser.mjs tests/web/web_test.mjs tests/web/page_test.mjs tests/web/inspector_test.mjs tests/web/colour_test.mjs \
  tests/web/gamut3d_test.mjs tests/web/compare_test.mjs tests/web/transforms_test.mjs "$test/"

profiles=$test/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
VELUNOR_CORPUS_DIR=$PWD/$profiles "$native/tests/e2e_tests" --gtest_brief=1 >/dev/null
# One test profile has 20 000 entries sharing an 8 MiB text: a 160 GB report, for no page.
for big in $(find "$profiles" -name '*.icc' -size +2M); do
  echo "left out: $(basename "$big") ($(stat -c %s "$big") bytes: its report is too long to make)"
  rm "$big"
done
cp samples/velunor-srgb.icc "$profiles/"
"$native/bench/make_large" "$profiles/large.icc"
python3 tests/web/damaged_profile.py "$profiles/damaged.icc"
python3 tests/web/cli_reports.py "$native/velunor" "$profiles"
node "$test/web_test.mjs" build-web/index.html "$profiles" "$chromium" build-web/screenshot.png
node "$test/page_test.mjs" build-web/index.html "$profiles" "$chromium" "$native/velunor"
node "$test/inspector_test.mjs" build-web/index.html "$chromium" "$native/velunor" tests/web/unit
node "$test/transforms_test.mjs" build-web/index.html "$chromium" "$native/velunor-check" tests/web/unit
node "$test/gamut3d_test.mjs" build-web/index.html "$chromium" tests/web/unit "$native/velunor-check" samples/velunor-srgb.icc
node "$test/compare_test.mjs" build-web/index.html "$chromium" "$native/velunor-check" tests/web/unit
# The colour views over every profile of Debian's colour packages too, where they are installed.
packages=(icc-profiles-free colord-data argyll-ref libgs-common)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  for package in "${packages[@]}"; do
    dpkg-query -L "$package" | { grep -iE '\.(icc|icm)$' || true; } | LC_ALL=C sort
  done >"$test/debian-profiles.txt"
  node "$test/colour_test.mjs" build-web/index.html "$chromium" tests/web/unit "$native/velunor-check" \
    "$test/debian-profiles.txt"
else
  node "$test/colour_test.mjs" build-web/index.html "$chromium" tests/web/unit
  lacking "colour views of Debian's profiles not tested" \
    "not installed: ${missing[*]} (Debian: apt-get install ${missing[*]})"
fi
