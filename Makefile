# The two commands of the README, plus the benchmarks. Each does its own set-up.
JOBS ?= $(shell nproc)

.PHONY: deps test play bench format build-test build-release install-desktop

deps:
	@scripts/install-deps

build-test: deps
	cmake --preset test
	cmake --build build/test -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build build/release -j $(JOBS)

test: build-test
	ctest --test-dir build/test -j $(JOBS) --output-on-failure

play: build-release
	scripts/play build/release/app/pebble

bench: build-release
	scripts/bench build/release

# Registers the game's link schemes with the desktop (a browser's redirect then reaches the game).
install-desktop: build-release
	scripts/install-desktop build/release/app/pebble

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
