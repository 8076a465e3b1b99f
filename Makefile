# Thin wrapper over CMake: `make run`, `make test`.
BUILD ?= build
PROFILE ?= samples/velunor-srgb.icc
# Handed over in the environment, so that a path with spaces or quotes arrives whole.
export PROFILE
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The check scripts build with as many jobs.
export JOBS

.PHONY: run test build clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Only the tool, quietly: the build's output shows only when it fails, and the report comes first.
run:
	@[ -x $(BUILD)/velunor ] || echo "building $(BUILD)/velunor (its output shows only if it fails)"
	@log=$$(cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release 2>&1 && \
	  cmake --build $(BUILD) -j $(JOBS) --target velunor 2>&1) || { printf '%s\n' "$$log"; exit 1; }
	@./$(BUILD)/velunor "$$PROFILE"

# Every test, then each skipped one with its reason (tests/support/run_tests.sh).
test: build
	tests/support/run_tests.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)

# The sanitizer test run, the static analysis and a bounded fuzz run; see README.
FUZZ_SECONDS ?= 120
.PHONY: check sanitize tidy cppcheck fuzz package reproducible windows windows-package cross web \
  web-test bench

check: sanitize tidy cppcheck fuzz reproducible windows cross web-test counts

# The fuzz, Windows, cross, browser and counts steps share the one native build, $(BUILD): the
# tool, its end-to-end tests and make_large, built once (as a prerequisite) and then only read,
# so that they run side by side under make -j.
NATIVE_STEPS = fuzz windows cross web-test counts
$(NATIVE_STEPS): export VELUNOR_NATIVE = $(BUILD)
$(NATIVE_STEPS): build

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELUNOR_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 tests/support/run_tests.sh build-sanitize $(JOBS)

# clang-tidy counts the warnings it found in the system headers and hid; only its findings show.
# Without the tool these say so and pass, but with CI=true they fail (tests/support/lacking.sh).
tidy: build
	@command -v clang-tidy >/dev/null || { . tests/support/lacking.sh; \
	  lacking "tidy not run" "no clang-tidy (Debian: clang-tidy)"; exit 0; }; \
	out=$$(clang-tidy -p $(BUILD) --quiet src/*/*.cpp 2>&1); status=$$?; \
	  [ -z "$$out" ] || printf '%s\n' "$$out" | grep -v 'warnings generated\.$$' || true; exit $$status

cppcheck:
	@command -v cppcheck >/dev/null || { . tests/support/lacking.sh; \
	  lacking "cppcheck not run" "no cppcheck (Debian: cppcheck)"; exit 0; }; \
	cppcheck --enable=warning,style,performance,portability --std=c++20 --error-exitcode=1 \
	  --inline-suppr --quiet -I src src

fuzz:
	tests/fuzz/run_fuzz.sh $(FUZZ_SECONDS) 1

# The Debian package, built in build-package/; and the check that two builds are the same.
package:
	packaging/build_deb.sh build-package

reproducible:
	packaging/check_reproducible.sh

# The Windows binary (MinGW-w64) and the end-to-end tests on it under wine; the Windows zip.
windows:
	tests/windows/run_wine_tests.sh

windows-package:
	packaging/build_windows_zip.sh build-windows

# s390x (big-endian), i686 (32-bit) and aarch64 builds, their end-to-end tests under qemu-user.
cross:
	tests/cross/run_cross_tests.sh

# The page that runs the examination in a browser (Emscripten), and its tests in chromium.
web:
	web/build.sh

web-test:
	tests/web/run_web_tests.sh

# Instruction counts of the Release build against bench/counts.txt.
.PHONY: counts
counts:
	JOBS=$(JOBS) bench/counts.sh --check

# Benchmarks against cat and the micro-benchmarks; see README.
bench: build
	bench/bench.sh
