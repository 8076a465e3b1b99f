# The one native build the checks share: the tool, its end-to-end tests and the benchmark's
# profile maker, built once and then only read, so that the checks run side by side. Sourced
# by the check scripts (bash), after tests/support/lacking.sh, from the checkout.
#   native_tree WHAT TARGET...   sets `native` to the tree's absolute folder; WHAT names the
#                                check for its message, e.g. native_tree "Windows tests" e2e_tests
# VELUNOR_NATIVE names a tree already built (make's checks give it `make build`'s own,
# build/): it is only read. Without it build/ is configured and built here as `make build`
# does, which no other check may be doing at the same time.
# shellcheck shell=bash
native_tree() {
  local what=$1 target path
  shift
  if [ -z "${VELUNOR_NATIVE:-}" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    local targets=(velunor) # without the tests there is no more to build
    [ ! -d build/tests ] || targets=("$@")
    cmake --build build -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}" >/dev/null
  fi
  native=$(cd "${VELUNOR_NATIVE:-build}" 2>/dev/null && pwd) ||
    { echo "$what: no native build in ${VELUNOR_NATIVE:-build}; make one first (make build)" >&2; exit 1; }
  for target in "$@"; do
    case $target in
    e2e_tests) path=$native/tests/e2e_tests ;;
    make_large) path=$native/bench/make_large ;;
    *) path=$native/$target ;;
    esac
    [ -x "$path" ] && continue
    # The tests and make_large are there only where the tests are on, as GoogleTest makes them.
    if [ "$target" != velunor ] && [ ! -d "$native/tests" ]; then
      lacking "$what not run" "$native has no tests (they need GoogleTest; Debian: libgtest-dev)"
      exit 0
    fi
    echo "$what: no $path; make it first (make build)" >&2
    exit 1
  done
}
