# What the package scripts share: sourced, with the script's name, its build folder (the
# argument or a default, relative to the checkout), the tools it needs and where they are.
#   . packaging/common.sh NAME DEFAULT_BUILD "ARGUMENT" "TOOL..." "DEBIAN PACKAGES"
# Leaves the checkout as the working folder; sets source, build, jobs and a fixed umask,
# locale and time zone; exports SOURCE_DATE_EPOCH (the last commit's date when unset).
name=$1
source=$PWD
build=${3:-$2}
case $build in /*) ;; *) build=$source/$build ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
umask 022
export LC_ALL=C TZ=UTC
for tool in $4; do
  command -v "$tool" >/dev/null || { echo "$name: needs $tool (Debian: $5)" >&2; exit 1; }
done
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  command -v git >/dev/null ||
    { echo "$name: needs git, to date the build by the last commit (Debian: git), or SOURCE_DATE_EPOCH" >&2; exit 1; }
  # git says why when it cannot (not a clone, or one it does not trust).
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct) ||
    { echo "$name: git gave no date of the last commit; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(velunor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
