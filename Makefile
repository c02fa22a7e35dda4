# The two commands a station or a developer needs: `make demo` and `make test`.
# Both install what is missing (Debian packages, as root), configure and build first.

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DKAVRO_WERROR=ON
endif

.PHONY: all deps configure build test unit-test test-stress fuzz fuzz-long bench sweep-asan demo format clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The fuzz targets' short runs (ASan+UBSan under clang) first, then the unit and scenario tests,
# whose CTest summary ends the output.
test: fuzz unit-test

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The scenario tests, three rounds (ROUNDS=n) in a row, with every core kept busy by other
# processes: a result that depends on the machine's load fails here. Not part of `make test`.
test-stress: build
	@bash scripts/test-stress.sh $(BUILD)

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKAVRO_FUZZ=ON -DKAVRO_BENCH=OFF -DKAVRO_FUZZ_SECONDS=$(or $(FUZZ_SECONDS),15) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

# A longer fuzz run by hand: make fuzz-long FUZZ_SECONDS=600
fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=$(or $(FUZZ_SECONDS),600)

bench: BUILD_TYPE = Release
bench: BUILD = build-bench
bench: build
	@bash scripts/run-benchmarks.sh $(BUILD)/bin

# The corrupt-media sweep under AddressSanitizer and UBSan, in build-sweep-asan (SWEEP_FILES=n,
# 10,000 by default). Not part of `make test`.
sweep-asan: deps
	@bash scripts/sweep-asan.sh build-sweep-asan $(or $(SWEEP_FILES),10000) $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)/bin

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) build-bench build-sweep-asan
