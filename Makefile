# The two commands of the README, plus benchmarks and the checks. Each does its own set-up.
JOBS ?= $(shell nproc)

.PHONY: deps test play bench fuzz format format-check lint tsan plain clang build-test build-release install-desktop

deps:
	@scripts/install-deps

build-test: deps
	cmake --preset test
	cmake --build build/test -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build build/release -j $(JOBS)

# The formatting check comes first: it takes a second and names the files to fix.
test: deps format-check build-test
	ctest --test-dir build/test -j $(JOBS) --output-on-failure

# The long fuzzing run: the backend's fuzz tests with a hundred times the cases `make test` feeds.
fuzz: build-test
	PEBBLE_FUZZ_CASES=400000 build/test/tests/backend/backend_tests --gtest_filter='FuzzTest.*'

# A build the way a user or packager makes one: the default generator and options, no preset, so
# warnings do not stop it, and no tests (the test build has them). CI builds it too; only the
# stored level runs are replayed in it, which must reach the same outcomes as in the test build.
plain: deps
	cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release -DPEBBLE_TESTS=OFF
	cmake --build build/plain -j $(JOBS)
	scripts/check-replays build/plain/backend/pebble-backend
	scripts/check-replays build/plain/backend/pebble-verify-run

# The level rules built by clang (the server's replay, optimised), held to the stored level runs.
clang: deps
	cmake -S . -B build/clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DPEBBLE_TESTS=OFF \
	  -DPEBBLE_VIEWER=OFF
	cmake --build build/clang -j $(JOBS) --target pebble-backend
	scripts/check-replays build/clang/backend/pebble-backend

# The engine, platform and backend tests under ThreadSanitizer (the code that runs threads).
tsan: deps
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS) --target engine_tests platform_tests backend_tests pebble-backend
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build/tsan -j $(JOBS) --output-on-failure

# clang-tidy with the repo's .clang-tidy over everything the test build compiles. Its compile
# commands are enough, nothing needs building: they come from a tree of their own, configured only,
# so that lint runs beside `make test` (CI) without both configuring build/test at once. A file whose
# preprocessed text, flags and checks are those of an earlier clean run is not checked again
# (scripts/lint says how).
lint: deps
	@scripts/install-deps clang-tidy
	cmake --preset test -B build/lint
	scripts/lint build/lint $(JOBS)

play: build-release
	scripts/play build/release/app/pebble

bench: build-release
	scripts/bench build/release

# Registers the game's link schemes with the desktop (a browser's redirect then reaches the game).
install-desktop: build-release
	scripts/install-desktop build/release/app/pebble

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format -i

format-check: deps
	@scripts/check-format
