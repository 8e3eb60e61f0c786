# The two set-up commands: `make run` and `make test`. Both install what is missing first: `make run`
# what the application needs, `make test` also what the tests, benchmarks and fuzzers need.
BUILD ?= build
# The C++ tests run a second time from this build, under the address and undefined-behaviour sanitizers.
SANITIZE_BUILD ?= build-asan
JOBS ?= $(shell nproc)
APP_TARGETS = quorvane quorvane-daemon quorvane-agent
# ccache, once set-up has installed it, keeps compiled objects between builds and between fresh
# clones: its cache is ~/.cache/ccache unless CCACHE_DIR names another, a folder CI can keep. The
# launcher is looked up when cmake runs, after set-up, and cleared again where ccache is missing.
export CCACHE_DIR ?= $(HOME)/.cache/ccache
export CCACHE_BASEDIR ?= $(CURDIR)
# Objects with debug information would otherwise be keyed by the build folder too.
export CCACHE_NOHASHDIR ?= 1
# A fresh clone's headers are newer than the objects cached from an earlier one.
export CCACHE_SLOPPINESS ?= include_file_mtime,include_file_ctime
LAUNCHER = -DCMAKE_CXX_COMPILER_LAUNCHER=$$(command -v ccache || true)

.PHONY: setup setup-tests configure-app build-app configure build configure-sanitized build-sanitized run test clean command-table

setup:
	bash scripts/setup

setup-tests:
	bash scripts/setup --tests

# The application alone: a build that `make test` has configured with its tests keeps them.
configure-app: setup
	if [ -f $(BUILD)/CMakeCache.txt ]; then cmake $(LAUNCHER) $(BUILD); \
	else cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF; fi

build-app: configure-app
	cmake --build $(BUILD) -j $(JOBS) --target $(APP_TARGETS)

configure: setup-tests
	cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=ON -DQUORVANE_BENCH=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Less debug information and light optimisation keep this second build short; reports still name lines.
configure-sanitized: setup-tests
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
	  -DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF

build-sanitized: configure-sanitized
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

run: build-app
	$(BUILD)/quorvane

# Every suite, with the C++ tests run a second time under the sanitizers.
test: build build-sanitized
	bash scripts/test $(BUILD) $(SANITIZE_BUILD)

# The page's typed command table, written again from the back end's after a row has changed.
command-table: configure-app
	cmake --build $(BUILD) -j $(JOBS) --target quorvane-command-table
	$(BUILD)/quorvane-command-table > ui/src/bridge/commandTable.ts

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) ui/dist
