# Thin wrapper over CMake: `make run`, `make test`.
BUILD ?= build
PROFILE ?= samples/velunor-srgb.icc
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velunor $(PROFILE)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD)

# The sanitizer test run, the static analysis and a bounded fuzz run; see README.
FUZZ_SECONDS ?= 120
.PHONY: check sanitize tidy cppcheck fuzz package windows bench

check: sanitize tidy cppcheck fuzz windows

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELUNOR_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize -j $(JOBS) --output-on-failure

tidy: build
	clang-tidy -p $(BUILD) --quiet src/*/*.cpp

cppcheck:
	cppcheck --enable=warning,style,performance,portability --std=c++20 --error-exitcode=1 \
	  --inline-suppr --quiet -I src src

fuzz:
	tests/fuzz/run_fuzz.sh $(FUZZ_SECONDS) 1

# The Debian package, in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack -G DEB

# The Windows binary (MinGW-w64) and the end-to-end tests on it under wine.
windows:
	tests/windows/run_wine_tests.sh

# Benchmarks against cat and the micro-benchmarks; see README.
bench: build
	bench/bench.sh
