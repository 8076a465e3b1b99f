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
