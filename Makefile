# The two commands a user needs: `make run` builds MORDAK and starts it on a local shell;
# `make test` builds everything and runs every test. Both install what is missing first.
# These builds, the sanitizer build and the fuzz build treat warnings as errors (MORDAK_WERROR);
# a plain `cmake` build, as a packager makes it, does not.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_JOBS ?= 1
BENCH_BUILD ?= build-bench
WORKLOADS ?= $(BENCH_BUILD)/workloads
PEER_WORKLOADS ?= $(BENCH_BUILD)/workloads-shared
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all run test test-sanitize deps build clean bench bench-deps bench-build bench-peers bench-pty fuzz format \
	format-check

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DMORDAK_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and tools are left for `make test`.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target mordak
	$(BUILD)/mordak $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DMORDAK_SANITIZE=ON -DMORDAK_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The benchmarks, in a release build of their own with link-time optimisation: MB/s of the
# interpretation alone and of the whole program on the six workloads that
# tools/bench/make_workloads.py writes (Google Benchmark), the whole program also with every pass
# step by step (MORDAK_FUSION=off), instructions per byte (callgrind), the workloads' --json the
# same both ways, then MB/s and peak memory of mordak-replay for 1 and 64 MiB. BENCH_ARGS goes to
# Google Benchmark.
bench-deps:
	@bash tools/bench/install-deps.sh

bench-build: deps bench-deps
	cmake -S . -B $(BENCH_BUILD) -DMORDAK_BENCH=ON -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench: bench-build
	bash tools/bench/workloads.sh $(WORKLOADS)
	$(BENCH_BUILD)/tools/bench/mordak-bench $(WORKLOADS) $(BENCH_ARGS)
	MORDAK_FUSION=off $(BENCH_BUILD)/tools/bench/mordak-bench $(WORKLOADS) \
		--benchmark_filter=program $(BENCH_ARGS)
	bash tools/bench/instructions.sh $(BENCH_BUILD)/tools/bench/mordak-feed $(WORKLOADS)
	bash tools/bench/fusion_check.sh $(BENCH_BUILD)/tools/replay/mordak-replay $(WORKLOADS)
	python3 tools/bench/linearity.py $(BENCH_BUILD)/tools/replay/mordak-replay \
		$(BENCH_BUILD)/workloads-64m

# mordak-replay --stats beside libvterm, libtsm, tmux, alacritty and xterm.js in one run of the
# shared run_peers, on the shared workloads: needs the shared benchmark folder (../shared/bench or
# MORDAK_SHARED_BENCH).
bench-peers: bench-build
	bash tools/bench/peers.sh $(BENCH_BUILD) $(PEER_WORKLOADS)

# The real program on pseudo-terminals: end-to-end rate with logging, system calls per MiB
# (strace -c), idle CPU and key-to-line latency, beside the pseudo-terminal's floor and tmux.
# PTY_WORKLOAD names the workloads.
PTY_WORKLOAD ?= plain sgr
bench-pty: bench-build
	bash tools/bench/workloads.sh $(WORKLOADS)
	python3 tools/bench/pty_bench.py $(BENCH_BUILD)/mordak $(patsubst %,$(WORKLOADS)/%.vt,$(PTY_WORKLOAD))

# Builds the fuzz targets with clang's libFuzzer and both sanitizers in $(FUZZ_BUILD) and runs
# each for FUZZ_SECONDS with FUZZ_JOBS workers (README: Fuzzing).
fuzz:
	@bash tools/install-deps.sh fuzz
	@# a build directory made from fuzz/ alone (as before MORDAK_FUZZ) is made afresh
	@if grep -qs '^CMAKE_HOME_DIRECTORY.*/fuzz$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
		rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; fi
	cmake -S . -B $(FUZZ_BUILD) -DMORDAK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TARGETS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming the places, when a source file is not as `make format` would leave it.
format-check:
	@bash tools/install-deps.sh format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
